// CId3TagWriter (CLSID_TagWriter1001): an ID3v2.4 tag, the whole content of
// the output file, which the MP3 encoder then appends its stream to. Text
// frames are UTF-8; the comment is a COMM frame, the picture an APIC front
// cover; the tag value is the padding. Without tags the file is left empty.
#pragma once

#include "bundled/tag_writer_base.h"

class CId3TagWriter final : public CTagWriterBase {
public:
    static IUnknown *Create();

private:
    CId3TagWriter() = default;
    HRESULT WriteTagFile(COutputFile &file) override;
    void AppendTextFrames(std::vector<BYTE> &frames) const;
    void AppendComment(std::vector<BYTE> &frames) const;
    void AppendPicture(std::vector<BYTE> &frames) const;
};
