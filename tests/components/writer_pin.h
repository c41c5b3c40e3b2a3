// CWriterPin: a real CDumpInputPin outside the module, in the state that a
// 44100 Hz stereo 16-bit connection leaves, so that tests can drive the
// component writers directly (FinishWriting(FALSE) is reachable only so).
#pragma once

#include <qbase/base_filter.h>
#include <qbase/crit_sec.h>

#include <memory>
#include <string>
#include <vector>

#include "pin/dump_input_pin.h"

class CWriterPin {
public:
    CWriterPin();
    ~CWriterPin();
    CWriterPin(const CWriterPin &) = delete;
    CWriterPin &operator=(const CWriterPin &) = delete;

    // Output format code and codec code (through the pin's own SetOutputFormat) and the output path.
    HRESULT Configure(WORD wFormatCode, WORD wCodecCode, const std::string &path);
    // Creates the writer for the format code as the connection does, and starts it.
    HRESULT Start();
    // Feeds bytes through the pin's block protocol in pieces of cbPiece bytes; stops at the first failure.
    HRESULT Feed(const std::vector<BYTE> &pcm, size_t cbPiece);
    HRESULT Finish(BOOL bComplete);
    void DestroyWriter();

    CDumpInputPin &Pin() { return *m_pPin; }

private:
    class CHolderFilter;

    CCritSec m_csFilter;
    CCritSec m_csReceive;
    std::unique_ptr<CHolderFilter> m_pFilter;
    std::unique_ptr<CDumpInputPin> m_pPin;
};
