// The host's source filter: one output pin that streams the processing stage's PCM.
#pragma once

#include <qbase/base_filter.h>

#include "host/source/sound_source_pin.h"

// {6A1B0C52-3E7D-4C1F-9B2A-5D84E0F3C719}
QRT_DEFINE_GUID(CLSID_QuarnelSoundSource, 0x6A1B0C52, 0x3E7D, 0x4C1F, 0x9B, 0x2A, 0x5D, 0x84, 0xE0, 0xF3, 0xC7, 0x19);

class CSoundSourceFilter final : public CBaseFilter {
public:
    // A new filter holding one reference; the stream must outlive it. NULL when
    // it cannot be built (*phr says why).
    static CSoundSourceFilter *Create(CPcmPipeline *pStream, HRESULT *phr);

    int GetPinCount() override { return 1; }
    CBasePin *GetPin(int n) override;

    CSoundSourcePin *SourcePin() { return m_pPin; }

private:
    CSoundSourceFilter(CPcmPipeline *pStream, HRESULT *phr);
    ~CSoundSourceFilter() override;

    CCritSec m_csFilter;
    CSoundSourcePin *m_pPin = nullptr;
};
