// A real input pin on a bare filter, without the outer object, for tests of
// the pin's routines and of the WAVE writer on their own.
#pragma once

#include <qbase/base_filter.h>

#include <string>
#include <vector>

#include "pin/dump_input_pin.h"
#include "tests/support/test_source.h"

class CPinHarness {
public:
    CPinHarness();
    ~CPinHarness();
    CPinHarness(const CPinHarness &) = delete;
    CPinHarness &operator=(const CPinHarness &) = delete;

    CDumpInputPin &Pin() { return *m_pPin; }
    // Records the connected format as the base classes would (SetMediaType).
    HRESULT Connect(const PcmFormat &format);
    // WAVE output at the path: a WAVE writer created and started.
    HRESULT StartWave(const std::string &path);
    HRESULT Finish();

private:
    CCritSec m_csFilter;
    CCritSec m_csReceive;
    CBaseFilter *m_pFilter;
    CDumpInputPin *m_pPin;
};
