// CDump: the converter's outer COM object. It owns the filter, the input pin
// and, once asked for a position interface, the position pass-through; it
// implements the file sink and the control interface itself and routes every
// other interface to the inner object that supplies it.
#pragma once

#include <qbase/crit_sec.h>
#include <qbase/pos_pass_thru.h>
#include <quarnel/quarnelconv.h>

class CDumpFilter;
class CDumpInputPin;

class CDump : public CUnknown, public IFileSinkFilter, public IQuarnelConv10 {
public:
    CDump(LPUNKNOWN pUnk, HRESULT *phr);
    ~CDump() override;

    CDump(const CDump &) = delete;
    CDump &operator=(const CDump &) = delete;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override;

    CDumpInputPin *InputPin() const { return m_pInputPin; }

    // IFileSinkFilter
    STDMETHODIMP SetFileName(LPCOLESTR pszFileName, const AM_MEDIA_TYPE *pmt) override;
    STDMETHODIMP GetCurFile(LPOLESTR *ppszFileName, AM_MEDIA_TYPE *pmt) override;

    // IQuarnelConv2 .. IQuarnelConv10
    STDMETHODIMP SetBitRateLevel(DWORD dwLevel) override;
    STDMETHODIMP SetOutputPath(LPCWSTR pszPath) override;
    STDMETHODIMP ReservedMethod(DWORD dwValue) override;
    STDMETHODIMP GetFileId(BYTE *pbFileIdText) override;
    STDMETHODIMP GetSamplesWritten(DWORD *pdwSamples) override;
    STDMETHODIMP GetInputFormat(DWORD *pdwSampleRate, BYTE *pbChannels, BYTE *pbBitsPerSample) override;
    STDMETHODIMP SetStreamParam(DWORD dwValue) override;
    STDMETHODIMP GetWriterStatus(DWORD *pdwStatus) override;
    STDMETHODIMP EndWriting() override;
    STDMETHODIMP SetOutputFormatValue(DWORD dwValue) override;
    STDMETHODIMP GetOutputFormatValue(DWORD *pdwValue) override;
    STDMETHODIMP SetBitRate(DWORD dwBitRate) override;
    STDMETHODIMP SetFileId(const BYTE *pbFileId) override;
    STDMETHODIMP SetFinishMode(LONG lMode) override;
    STDMETHODIMP SetEncoderObject(REFIID riid, IUnknown *pUnk) override;
    STDMETHODIMP GetSamplesWritten64(ULONGLONG *pullSamples) override;
    STDMETHODIMP SetCodecVariant(LONG lValue) override;
    STDMETHODIMP SetOutputSampleRate(DWORD dwRate) override;
    STDMETHODIMP SetOutputChannels(DWORD dwChannels) override;
    STDMETHODIMP GetDurationMs(LONGLONG *pllMilliseconds) override;
    STDMETHODIMP SetHostEncoderFactory(IUnknown *pUnk) override;
    STDMETHODIMP SetTagPropertySource(IUnknown *pUnk) override;
    STDMETHODIMP SetTagParam(LONG lValue) override;
    STDMETHODIMP SetOutputGain(BOOL bEnable, double dGainDb) override;

private:
    static BOOL IsControlInterface(REFIID riid);
    HRESULT GetPassThruInterface(REFIID riid, void **ppv);
    HRESULT CreateOutputFile();
    void CloseOutputFile();

    CDumpFilter *m_pFilterObj;
    CDumpInputPin *m_pInputPin;
    // The filter lock: the object lock of the filter and the pin, held by the
    // base classes during connection and state changes and by the interface
    // routing (the pass-through is created under it).
    CCritSec m_csFilter;
    // The receive lock: held by the pin for the whole of Receive and
    // EndOfStream, including every call into the resampler and the writer, and
    // by EndWriting, so the writer is never finished or destroyed mid-sample.
    CCritSec m_csReceive;
    CPosPassThru *m_pPassThru;
    // Two file names. These are the sink's: the name SetFileName gives, which
    // is created empty at once and reported by GetCurFile. The writers open the
    // pin's m_bstrFileName, set by SetOutputPath; a host names the same path
    // in both when it wants the sink's empty file to be the output.
    HANDLE m_hOutFile;
    WCHAR *m_pszOutFileName;
};

// The template's creation routine: a new CDump, or NULL with E_OUTOFMEMORY in *phr.
CUnknown *CALLBACK CreateDumpObject(LPUNKNOWN pUnkOuter, HRESULT *phr);
