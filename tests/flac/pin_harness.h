// A real CDumpInputPin outside the module, set up the way a connection leaves
// it for the FLAC output format, so that tests can drive CFormatFLAC directly.
#pragma once

#include <qbase/base_filter.h>
#include <qbase/crit_sec.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pin/dump_input_pin.h"

class CFormatFLAC;

class CPinHarness {
public:
    CPinHarness();
    ~CPinHarness();
    CPinHarness(const CPinHarness &) = delete;
    CPinHarness &operator=(const CPinHarness &) = delete;

    // Output format 0x100C/29 (its 73728-byte block buffer), width, channels, rate and path.
    void Configure(unsigned nChannels, unsigned nBits, unsigned nRate, const std::string &path);
    // Hands the pin a new writer, which the pin owns from then on.
    CFormatFLAC *AttachWriter();
    // Feeds bytes through the pin's block protocol, in pieces of cbPiece bytes.
    HRESULT Feed(std::vector<uint8_t> pcm, size_t cbPiece);
    // Finishes the writer as EndWriting does, then destroys it.
    HRESULT EndWriting();

    CDumpInputPin &Pin() { return *m_pPin; }

private:
    class CHolderFilter;

    CCritSec m_csFilter;
    CCritSec m_csReceive;
    std::unique_ptr<CHolderFilter> m_pFilter;
    std::unique_ptr<CDumpInputPin> m_pPin;
};
