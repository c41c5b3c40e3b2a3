// CFormatMp4: writes output format code 0x1004 through the MPEG-4 audio encoder
// component, which creates the output file with a given or a generated file
// identifier and encodes the PCM blocks. An identifier of 20 zero bytes counts
// as none, so the component generates one.
#pragma once

#include "writers/component_writer.h"

class CFormatMp4 : public CComponentWriter<IMp4Encoder> {
public:
    CFormatMp4() = default;
    ~CFormatMp4() override = default;

    HRESULT StartWriting(CWriterContext *pContext) override;

private:
    // Creates and initialises the component and has it create the output file.
    HRESULT OpenEncoder();
    HRESULT CreateEncoder();
    HRESULT OpenOutput(BYTE *pbFileId);
};
