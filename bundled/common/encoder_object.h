// TEncoderObject: the COM face shared by the three encoders. TPrimary is the
// encoder's interface; OpenOutput, OpenOutputWithId, Encode and the optional
// IPcmInputFormat have the same form in all of them and go to CEncoderComponent.
#pragma once

#include <quarnel/components.h>
#include <qrt/com_object.h>

#include <initializer_list>

#include "bundled/common/module_state.h"
#include "bundled/common/encoder_component.h"

template <class TPrimary, const IID &kPrimaryIid>
class TEncoderObject : public TComObject<TIid<TPrimary, kPrimaryIid>, TIid<IPcmInputFormat, IID_IPcmInputFormat>>,
                       protected CEncoderComponent {
public:
    STDMETHODIMP OpenOutput(BSTR bstrPath, DWORD, DWORD, DWORD, DWORD *pdwResult, BYTE *pbFileId) override
    {
        ClearResult(pdwResult);
        return Open(bstrPath, pbFileId, TRUE);
    }
    STDMETHODIMP OpenOutputWithId(BSTR bstrPath, DWORD, DWORD, DWORD, DWORD *pdwResult, const BYTE *pbFileId) override
    {
        ClearResult(pdwResult);
        return Open(bstrPath, const_cast<BYTE *>(pbFileId), FALSE);
    }
    STDMETHODIMP Encode(const BYTE *pbData, DWORD cbData, DWORD dwFlags) override
    {
        return CEncoderComponent::Encode(pbData, cbData, dwFlags);
    }
    STDMETHODIMP SetInputFormat(DWORD nSampleRate, DWORD nChannels, DWORD nBitsPerSample) override
    {
        return SetFormat(nSampleRate, nChannels, nBitsPerSample);
    }

protected:
    TEncoderObject() : TEncoderObject::TComObject(CModuleState::LiveObjects()) {}

    // Answers IUnknown and the given interface ids with TPrimary, and IPcmInputFormat.
    HRESULT QueryEncoder(REFIID riid, std::initializer_list<const IID *> primaryIids, void **ppv)
    {
        if (ppv == nullptr) {
            return E_POINTER;
        }
        *ppv = nullptr;
        if (riid == IID_IPcmInputFormat) {
            return this->Hand(static_cast<IPcmInputFormat *>(this), ppv);
        }
        for (const IID *pIid : primaryIids) {
            if (riid == *pIid) {
                return this->Hand(static_cast<TPrimary *>(this), ppv);
            }
        }
        return riid == IID_IUnknown ? this->Hand(static_cast<TPrimary *>(this), ppv) : E_NOINTERFACE;
    }

private:
    static void ClearResult(DWORD *pdwResult)
    {
        if (pdwResult != nullptr) {
            *pdwResult = 0;
        }
    }
};
