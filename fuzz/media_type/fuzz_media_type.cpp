// The input pin's format checks on arbitrary format blocks: CheckMediaType
// and SetMediaType must read only the cbFormat bytes they are given, and a
// block that CheckMediaType accepts must not be recorded as rejected.
#include <cstdlib>
#include <cstring>

#include <qds/uuids.h>

#include "pin/dump_input_pin.h"

namespace {

class CBareFilter : public CBaseFilter {
public:
    explicit CBareFilter(CCritSec *pLock) : CBaseFilter(nullptr, nullptr, pLock, GUID_NULL) {}
    int GetPinCount() override { return 0; }
    CBasePin *GetPin(int) override { return nullptr; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    CCritSec csFilter;
    CCritSec csReceive;
    auto *pFilter = new CBareFilter(&csFilter);
    pFilter->NonDelegatingAddRef();
    HRESULT hr = S_OK;
    auto *pPin = new CDumpInputPin(nullptr, nullptr, pFilter, &csFilter, &csReceive, &hr);

    // The format block is copied into task memory of exactly its own size, so
    // that a read past cbFormat is caught.
    CMediaType mt(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_PCM);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    if (size > 0 && !mt.SetFormat(data, static_cast<ULONG>(size))) {
        std::abort();
    }
    const HRESULT hrCheck = pPin->CheckMediaType(&mt);
    if (hrCheck != S_OK && hrCheck != E_FAIL) {
        std::abort();
    }
    pPin->SetMediaType(&mt);
    if (hrCheck == S_OK && pPin->m_bInputRejected) {
        std::abort();
    }
    delete pPin;
    pFilter->NonDelegatingRelease();
    return 0;
}
