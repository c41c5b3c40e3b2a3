// CComponentWriter: the block write and the finish shared by the writers whose
// encoder component encodes the PCM blocks and writes the output file itself
// (Tamo, MPEG-4 and Vexa). TEncoder is the component's interface; its Encode
// method takes the data, the byte count and a flag word (0 for a full block,
// the finish mode for the last call). The class adds no virtual
// operation, so each writer keeps the virtual table of CEncoderBase.
#pragma once

#include <quarnel/quarnelconv.h>

#include "writers/encoder_base.h"
#include "writers/output_formats.h"

template <class TEncoder>
class CComponentWriter : public CEncoderBase {
public:
    CComponentWriter() : m_pEncoder(nullptr) {}
    ~CComponentWriter() override { ReleaseEncoder(); }

    // Encodes the whole block buffer; a refused block sets the writer status.
    HRESULT WriteBlock() override
    {
        if (m_pContext == nullptr || m_pEncoder == nullptr) {
            return E_FAIL;
        }
        const HRESULT hr = m_pEncoder->Encode(BlockData(), BlockSize(), 0);
        if (FAILED(hr)) {
            SetErrorStatus(hr);
            return hr;
        }
        AddSamplesWritten(BlockSize());
        return hr;
    }

    // TRUE: the pending bytes go to the encoder with the finish mode. The
    // encoder is released in every case.
    HRESULT FinishWriting(BOOL bComplete) override
    {
        if (m_pEncoder == nullptr || m_pContext == nullptr) {
            return E_FAIL;
        }
        if (bComplete) {
            const HRESULT hr = m_pEncoder->Encode(BlockData(), PendingBytes(), m_pContext->GetFinishMode());
            if (FAILED(hr)) {
                ReleaseEncoder();
                SetErrorStatus(hr);
                return hr;
            }
            AddSamplesWritten(PendingBytes());
        }
        ReleaseEncoder();
        return S_OK;
    }

    TEncoder *m_pEncoder;

protected:
    // First steps of StartWriting: attach the context and check the output
    // against the rate and channel count that the format's component takes.
    HRESULT AttachContext(CWriterContext *pContext)
    {
        if (pContext == nullptr) {
            return E_POINTER;
        }
        const HRESULT hr = SetContext(pContext);
        if (FAILED(hr)) {
            return hr;
        }
        if (!Format().AcceptsOutput(pContext->m_nOutSampleRate, pContext->m_nOutChannels)) {
            return QCONV_E_FORMAT_NOT_SUPPORTED;
        }
        return S_OK;
    }

    // The row of the output format being written.
    const OutputFormatEntry &Format() const { return FindOutputFormat(m_pContext->m_wFormatCode); }

    // Creates the writer's own component into m_pEncoder; a success without an
    // object is a failure. A new component starts a new block.
    HRESULT CreateComponent(REFCLSID rclsid, DWORD dwClsContext, REFIID riid)
    {
        const HRESULT hr =
            CoCreateInstance(rclsid, nullptr, dwClsContext, riid, reinterpret_cast<void **>(&m_pEncoder));
        if (FAILED(hr)) {
            return hr;
        }
        if (m_pEncoder == nullptr) {
            return E_FAIL;
        }
        ClearBlockPartial();
        return TellInputFormat();
    }

    // A component that takes the optional IPcmInputFormat learns the PCM width
    // it is fed; one that does not is left as it is.
    HRESULT TellInputFormat()
    {
        IPcmInputFormat *pFormat = nullptr;
        if (FAILED(m_pEncoder->QueryInterface(IID_IPcmInputFormat, reinterpret_cast<void **>(&pFormat)))) {
            return S_OK;
        }
        const CWriterContext &context = *m_pContext;
        const HRESULT hr =
            pFormat->SetInputFormat(context.m_nOutSampleRate, context.m_nOutChannels, context.m_wBitsPerSample);
        pFormat->Release();
        return hr;
    }

    // pTarget's OpenOutput on a fresh copy of the output path, with the
    // format's option word: creates the file and fills the 20 identifier bytes at pbFileId.
    template <class TTarget>
    HRESULT OpenOutputOn(TTarget *pTarget, BYTE *pbFileId)
    {
        return CallWithPathCopy([&](BSTR bstrPath) {
            DWORD dwResult = 0;
            return pTarget->OpenOutput(bstrPath, Format().dwOpenOption, 0, 0, &dwResult, pbFileId);
        });
    }

    // pTarget's OpenOutputWithId on a fresh copy of the output path, with the identifier at pbFileId.
    template <class TTarget>
    HRESULT OpenOutputWithIdOn(TTarget *pTarget, BYTE *pbFileId)
    {
        return CallWithPathCopy([&](BSTR bstrPath) {
            DWORD dwResult = 0;
            return pTarget->OpenOutputWithId(bstrPath, Format().dwOpenOption, 0, 0, &dwResult, pbFileId);
        });
    }

    // Opens the output with the given identifier through the encoder's file-id
    // interface TFileId (riid), released again after the call.
    template <class TFileId>
    HRESULT OpenOutputThroughFileId(REFIID riid, BYTE *pbFileId)
    {
        TFileId *pFileId = nullptr;
        HRESULT hr = m_pEncoder->QueryInterface(riid, reinterpret_cast<void **>(&pFileId));
        if (FAILED(hr)) {
            return hr;
        }
        hr = OpenOutputWithIdOn(pFileId, pbFileId);
        pFileId->Release();
        return hr;
    }

    void ReleaseEncoder() { ReleaseAndClear(&m_pEncoder); }

private:
    // Runs openCall (BSTR) -> HRESULT with a fresh copy of the output path, freed right after.
    template <class TCall>
    HRESULT CallWithPathCopy(TCall openCall)
    {
        BSTR bstrCopy = nullptr;
        HRESULT hr = CopyPath(m_pContext->m_bstrFileName, &bstrCopy);
        if (FAILED(hr)) {
            return hr;
        }
        hr = openCall(bstrCopy);
        SysFreeString(bstrCopy);
        return hr;
    }
};
