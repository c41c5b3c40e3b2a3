// CStandalonePin: a real CDumpInputPin outside the module, on a filter that
// only holds it, so that tests can put the pin in the state a connection
// leaves and drive its routines and the writers directly.
#pragma once

#include <qbase/crit_sec.h>

#include <string>
#include <vector>

#include "pin/dump_input_pin.h"
#include "tests/support/test_source.h"

class CStandalonePin {
public:
    CStandalonePin();
    ~CStandalonePin();
    CStandalonePin(const CStandalonePin &) = delete;
    CStandalonePin &operator=(const CStandalonePin &) = delete;

    CDumpInputPin &Pin() { return *m_pPin; }

    // Records the connected format through the pin's own CheckMediaType and SetMediaType.
    HRESULT Connect(const PcmFormat &format);
    // The input set directly, so that formats a connection refuses go too: channels, width
    // and rate. The output takes the same channels and rate, and the writer status is OK.
    void SetStream(unsigned nChannels, unsigned nBits, unsigned nRate);
    // Output format code and codec code (through the pin's own SetOutputFormat) and the output path.
    HRESULT SetOutput(WORD wFormatCode, WORD wCodecCode, const std::string &path);

    // Creates the writer for the format code as the connection does, and starts it.
    HRESULT StartWriter();
    // WAVE output at the path, its writer created and started.
    HRESULT StartWave(const std::string &path);
    // Hands the pin a new writer of the given class, in place of the one it has; the pin owns it.
    template <class TWriter>
    TWriter *AttachWriter()
    {
        DestroyWriter();
        auto *pWriter = new TWriter();
        m_pPin->m_pWriter = pWriter;
        return pWriter;
    }

    // Feeds bytes through the pin's block protocol in pieces of cbPiece bytes, each copied out
    // of pcm first; stops at the first failure.
    HRESULT Feed(const std::vector<BYTE> &pcm, size_t cbPiece);
    // The writer's FinishWriting; E_FAIL without a writer.
    HRESULT Finish(BOOL bComplete);
    // Finishes the writer as EndWriting does, then destroys it.
    HRESULT EndWriting();
    void DestroyWriter();

private:
    class CHolderFilter;

    CCritSec m_csFilter;
    CCritSec m_csReceive;
    CHolderFilter *m_pFilter;
    CDumpInputPin *m_pPin;
};
