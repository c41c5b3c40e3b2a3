// CWaveTagWriter (CLSID_TagWriter1002): the skeleton of a WAVE file that the
// WAVE writer completes: RIFF/WAVE, a 16-byte "fmt " chunk (rewritten with the
// real format at the end), LIST/INFO with the text tags (NUL-terminated UTF-8,
// each sub-chunk of even size), a JUNK reserve and an empty "data" chunk last.
// Without text tags the file is left empty, and the WAVE writer writes its own header.
#pragma once

#include "bundled/tag_writer_base.h"

class CWaveTagWriter final : public CTagWriterBase {
public:
    static IUnknown *Create();

private:
    CWaveTagWriter() = default;
    HRESULT WriteTagFile(COutputFile &file) override;
    std::vector<BYTE> InfoChunks() const;
};
