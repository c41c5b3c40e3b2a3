// CFormatTamo: writes output format codes 4, 6 and 9 through the Tamo encoder
// component, or through a Tamo encoder that the host handed over. The
// component creates the output file with a given or a generated file
// identifier and encodes the PCM blocks.
#pragma once

#include "writers/component_writer.h"

class CFormatTamo : public CComponentWriter<ITamoEncoder> {
public:
    CFormatTamo() = default;
    ~CFormatTamo() override = default;

    HRESULT StartWriting(CWriterContext *pContext) override;

private:
    // Obtains the encoder: the host's one as it is, or a new component,
    // initialised without a mode (bWithMode FALSE) or with dwMode.
    HRESULT OpenEncoder(BOOL bWithMode, DWORD dwMode);
    HRESULT CreateEncoder(BOOL bWithMode, DWORD dwMode);
    // Has the encoder create the output file.
    HRESULT OpenOutputFile();
    HRESULT OpenOutputWithGivenId();
    HRESULT OpenOutputWithNewId();
    // Initialisation mode of the formats initialised with a mode.
    DWORD GetEncoderMode() const;
};
