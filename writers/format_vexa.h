// CFormatVexa: writes output format code 1, the Vexa container, through the
// Vexa writer component or a Vexa writer that the host handed over. The
// component is initialised from the bit rate or the bit-rate level, creates
// the container file with a given or a generated file identifier, and encodes
// the PCM blocks.
#pragma once

#include "writers/component_writer.h"

class CFormatVexa : public CComponentWriter<IVexaWriter> {
public:
    CFormatVexa() = default;
    ~CFormatVexa() override = default;

    HRESULT StartWriting(CWriterContext *pContext) override;

private:
    // Obtains the component: the host's one as it is, or a new, initialised one.
    HRESULT OpenEncoder();
    HRESULT CreateEncoder();
    // Has the component create the container file and records the identifier it used.
    HRESULT OpenOutputFile();
};
