/*
 * Builds the filter together with its single pin, which does the streaming. The constructor
 * reports failure through phr, so Create checks that value before handing out the filter, and
 * drops its own reference if it failed.
 */
#include "host/source/sound_source_filter.h"

#include <new>

CSoundSourceFilter *CSoundSourceFilter::Create(CPcmPipeline *pStream, HRESULT *phr)
{
    auto *pFilter = new (std::nothrow) CSoundSourceFilter(pStream, phr);
    if (pFilter == nullptr) {
        *phr = E_OUTOFMEMORY;
        return nullptr;
    }
    pFilter->NonDelegatingAddRef();
    if (FAILED(*phr)) {
        pFilter->NonDelegatingRelease();
        return nullptr;
    }
    return pFilter;
}

CSoundSourceFilter::CSoundSourceFilter(CPcmPipeline *pStream, HRESULT *phr)
    : CBaseFilter(NAME("Sound source"), nullptr, &m_csFilter, CLSID_QuarnelSoundSource, phr)
{
    m_pPin = new (std::nothrow) CSoundSourcePin(this, &m_csFilter, pStream, phr);
    if (m_pPin == nullptr) {
        *phr = E_OUTOFMEMORY;
    }
}

// The pin goes first, while the m_csFilter it was given still exists.
CSoundSourceFilter::~CSoundSourceFilter() { delete m_pPin; }

CBasePin *CSoundSourceFilter::GetPin(int n) { return n == 0 ? m_pPin : nullptr; }
