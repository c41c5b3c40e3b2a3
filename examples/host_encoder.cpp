// A small host that brings its own encoder: it hands the converter an encoder
// factory for a format of its own (raw PCM behind a small header) and a
// metadata property source with a title, and converts a generated one-second
// 48000 Hz mono tone to 44100 Hz stereo in that format.
//
//     host_encoder OUTPUT.raw [TITLE]
//
// The output file: "QRAW", then little-endian u32 header size, u32 sample rate,
// u16 channels, u16 bits, u64 PCM byte count, u32 title byte count, the title
// (UTF-8), then the PCM data.
//
// The converter module is looked for in the registry and then in the folder
// QUARNEL_EXAMPLE_MODULE_DIR (the installed <prefix>/lib/quarnel), which this
// host adds to the runtime's module search path.
#include <qbase/source.h>
#include <qds/errors.h>
#include <qds/uuids.h>
#include <qrt/strings.h>
#include <quarnel/components.h>
#include <quarnel/quarnelconv.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// {8E4B1D27-5C3A-4B90-A6F2-19D07E8C4A65}
QRT_DEFINE_GUID(CLSID_ExampleToneSource, 0x8E4B1D27, 0x5C3A, 0x4B90, 0xA6, 0xF2, 0x19, 0xD0, 0x7E, 0x8C, 0x4A, 0x65);

// Our format code 0x7001 with codec code 0x0100: neither has a writer of the
// converter's own, so the converter asks the host's encoder factory for it.
constexpr DWORD kRawFormat = QCONV_FORMAT_VALUE(0x7001, 0x0100);
constexpr DWORD kInputRate = 48000;
constexpr DWORD kOutputRate = 44100;
constexpr DWORD kOutputChannels = 2;
constexpr LONG kFramesPerSample = 4800;
constexpr LONG kTotalFrames = 48000;
constexpr size_t kDataSizeOffset = 16;

bool Succeeded(HRESULT hr, const char *pszWhat)
{
    if (FAILED(hr)) {
        std::fprintf(stderr, "host_encoder: %s failed (0x%08X)\n", pszWhat, static_cast<unsigned>(hr));
        return false;
    }
    return true;
}

// Reference counting shared by the host objects; QueryInterface is each object's own.
template <class... TInterfaces>
class CHostObject : public TInterfaces... {
public:
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_cRef; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG cRef = --m_cRef;
        if (cRef == 0) {
            delete this;
        }
        return cRef;
    }

protected:
    virtual ~CHostObject() = default;
    template <class T>
    HRESULT Give(T *p, void **ppv)
    {
        *ppv = p;
        AddRef();
        return S_OK;
    }

private:
    std::atomic<ULONG> m_cRef{1};
};

void AppendLittleEndian(std::vector<BYTE> &bytes, uint64_t value, int cb)
{
    for (int i = 0; i < cb; ++i) {
        bytes.push_back(static_cast<BYTE>(value >> (8 * i)));
    }
}

// The encoder the factory makes. OpenFile runs when the converter's input is
// connected, Write on the streaming thread for each full block, WriteLast and
// End from EndWriting.
class CRawEncoder final : public CHostObject<IHostEncoder> {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        if (ppv == nullptr) {
            return E_POINTER;
        }
        *ppv = nullptr;
        return riid == IID_IUnknown || riid == IID_IHostEncoder ? Give(static_cast<IHostEncoder *>(this), ppv)
                                                                : E_NOINTERFACE;
    }
    STDMETHODIMP InitEncoder(DWORD) override { return S_OK; }
    STDMETHODIMP Reserved4() override { return E_NOTIMPL; }

    STDMETHODIMP OpenFile(BSTR bstrPath, const ENCODER_PARAMS *, DWORD cProperties, const TAG_PROPERTY *pProperties,
                          DWORD *pdwResult1, DWORD *pdwResult2, BYTE **ppBlock) override
    {
        *pdwResult1 = 0;
        *pdwResult2 = 0;
        *ppBlock = nullptr;
        m_pFile = std::fopen(qrt::ToUtf8(qrt::View(bstrPath)).c_str(), "wb");
        if (m_pFile == nullptr) {
            return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
        }
        const std::string title = FindTitle(cProperties, pProperties);
        std::vector<BYTE> header{'Q', 'R', 'A', 'W'};
        AppendLittleEndian(header, 28 + title.size(), 4);
        AppendLittleEndian(header, kOutputRate, 4);
        AppendLittleEndian(header, kOutputChannels, 2);
        AppendLittleEndian(header, 16, 2);
        AppendLittleEndian(header, 0, 8); // the PCM byte count, written by End
        AppendLittleEndian(header, title.size(), 4);
        header.insert(header.end(), title.begin(), title.end());
        return Put(header.data(), static_cast<DWORD>(header.size()));
    }

    STDMETHODIMP Write(DWORD cbData, const BYTE *pbData) override { return Count(Put(pbData, cbData), cbData); }
    STDMETHODIMP WriteLast(DWORD cbData, const BYTE *pbData, DWORD) override
    {
        return Count(Put(pbData, cbData), cbData);
    }

    // S_OK: the stream is complete; any failure code: writing ended early.
    STDMETHODIMP End(HRESULT hrEnd) override
    {
        if (m_pFile == nullptr) {
            return E_UNEXPECTED;
        }
        std::vector<BYTE> size;
        AppendLittleEndian(size, m_cbData, 8);
        bool bOk = std::fseek(m_pFile, kDataSizeOffset, SEEK_SET) == 0 && std::fwrite(size.data(), 8, 1, m_pFile) == 1;
        bOk = std::fclose(m_pFile) == 0 && bOk;
        m_pFile = nullptr;
        return !bOk ? HRESULT_FROM_WIN32(ERROR_WRITE_FAULT) : (SUCCEEDED(hrEnd) ? S_OK : S_FALSE);
    }

private:
    ~CRawEncoder() override
    {
        if (m_pFile != nullptr) {
            std::fclose(m_pFile);
        }
    }

    static std::string FindTitle(DWORD cProperties, const TAG_PROPERTY *pProperties)
    {
        for (DWORD i = 0; i < cProperties; ++i) {
            const VARIANT &value = pProperties[i].pValues[0];
            if (pProperties[i].dwId == QTAG_TITLE && value.vt == VT_BSTR) {
                return qrt::ToUtf8(qrt::View(value.bstrVal));
            }
        }
        return {};
    }

    HRESULT Put(const BYTE *pbData, DWORD cbData)
    {
        if (m_pFile == nullptr) {
            return E_UNEXPECTED;
        }
        return cbData == 0 || std::fwrite(pbData, cbData, 1, m_pFile) == 1 ? S_OK
                                                                           : HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
    }
    HRESULT Count(HRESULT hr, DWORD cbData)
    {
        m_cbData += SUCCEEDED(hr) ? cbData : 0;
        return hr;
    }

    FILE *m_pFile = nullptr;
    uint64_t m_cbData = 0;
};

// The encoder factory: lists the one format value it encodes and creates its
// encoder, handed back marshalled into a stream.
class CRawEncoderFactory final : public CHostObject<IEncoderFactory, IEncoderCreator> {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        if (ppv == nullptr) {
            return E_POINTER;
        }
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IEncoderFactory) {
            return Give(static_cast<IEncoderFactory *>(this), ppv);
        }
        return riid == IID_IEncoderCreator ? Give(static_cast<IEncoderCreator *>(this), ppv) : E_NOINTERFACE;
    }
    STDMETHODIMP Reserved3() override { return E_NOTIMPL; }

    STDMETHODIMP GetSupportedFormats(DWORD *pcFormats, DWORD **ppFormats) override
    {
        *ppFormats = static_cast<DWORD *>(CoTaskMemAlloc(sizeof(DWORD)));
        *pcFormats = *ppFormats != nullptr ? 1 : 0;
        if (*ppFormats == nullptr) {
            return E_OUTOFMEMORY;
        }
        **ppFormats = kRawFormat;
        return S_OK;
    }

    STDMETHODIMP CreateEncoder(DWORD dwFormat, DWORD, REFIID riid, IStream **ppStream) override
    {
        if (dwFormat != kRawFormat) {
            return E_INVALIDARG;
        }
        IHostEncoder *pEncoder = new CRawEncoder();
        const HRESULT hr = CoMarshalInterThreadInterfaceInStream(riid, pEncoder, ppStream);
        pEncoder->Release();
        return hr;
    }
};

// The metadata property source: one title. The converter reads it when writing
// starts and calls Close when it has passed the properties on.
class CTitleProperties final : public CHostObject<ITagProperties> {
public:
    explicit CTitleProperties(std::u16string title) : m_title(std::move(title)) {}

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        if (ppv == nullptr) {
            return E_POINTER;
        }
        *ppv = nullptr;
        return riid == IID_IUnknown || riid == IID_ITagProperties ? Give(static_cast<ITagProperties *>(this), ppv)
                                                                  : E_NOINTERFACE;
    }
    STDMETHODIMP Open(BSTR, DWORD) override { return S_OK; }
    STDMETHODIMP Close() override { return S_OK; }
    STDMETHODIMP GetProperty(DWORD, DWORD *, VARIANT **) override { return E_NOTIMPL; }
    STDMETHODIMP SetProperty(DWORD, DWORD, VARIANT *) override { return E_NOTIMPL; }
    STDMETHODIMP GetCount(LONG *plCount) override
    {
        *plCount = 1;
        return S_OK;
    }

    // The values are task memory that the caller owns (and clears) afterwards.
    STDMETHODIMP GetAt(LONG lIndex, DWORD *pdwId, DWORD *pcValues, VARIANT **ppValues) override
    {
        *pcValues = 0;
        *ppValues = nullptr;
        if (lIndex != 0) {
            return E_INVALIDARG;
        }
        auto *pValue = static_cast<VARIANT *>(CoTaskMemAlloc(sizeof(VARIANT)));
        if (pValue == nullptr) {
            return E_OUTOFMEMORY;
        }
        VariantInit(pValue);
        pValue->vt = VT_BSTR;
        pValue->bstrVal = SysAllocString(m_title.c_str());
        *pdwId = QTAG_TITLE;
        *pcValues = 1;
        *ppValues = pValue;
        return S_OK;
    }

private:
    std::u16string m_title;
};

// The source's output pin: a 440 Hz tone, 48000 Hz mono 16-bit.
class CToneStream final : public CSourceStream {
public:
    CToneStream(CSource *pFilter, HRESULT *phr) : CSourceStream(nullptr, phr, pFilter, u"Output") {}

    HRESULT GetMediaType(int iPosition, CMediaType *pMediaType) override
    {
        if (iPosition != 0) {
            return iPosition < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
        }
        const WAVEFORMATEX wfx{WAVE_FORMAT_PCM, 1, kInputRate, kInputRate * 2, 2, 16, 0};
        pMediaType->SetType(&MEDIATYPE_Audio);
        pMediaType->SetSubtype(&MEDIASUBTYPE_PCM);
        pMediaType->SetFormatType(&FORMAT_WaveFormatEx);
        return pMediaType->SetFormat(reinterpret_cast<const BYTE *>(&wfx), sizeof wfx) ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pRequest) override
    {
        pRequest->cBuffers = 2;
        pRequest->cbBuffer = kFramesPerSample * 2;
        ALLOCATOR_PROPERTIES actual{};
        return pAlloc->SetProperties(pRequest, &actual);
    }

    HRESULT FillBuffer(IMediaSample *pSample) override
    {
        if (m_nFrame >= kTotalFrames) {
            return S_FALSE;
        }
        BYTE *pData = nullptr;
        pSample->GetPointer(&pData);
        for (LONG i = 0; i < kFramesPerSample; ++i, ++m_nFrame) {
            const auto value =
                static_cast<int16_t>(8000.0 * std::sin(2.0 * std::numbers::pi * 440.0 * m_nFrame / kInputRate));
            pData[2 * i] = static_cast<BYTE>(value & 0xFF);
            pData[2 * i + 1] = static_cast<BYTE>((value >> 8) & 0xFF);
        }
        pSample->SetActualDataLength(kFramesPerSample * 2);
        return S_OK;
    }

private:
    LONG m_nFrame = 0;
};

// The converter's settings. The factory comes before the format value: a codec
// code that the converter has no table row for is checked against the factory's list.
bool Configure(IQuarnelConv10 *pControl, IFileSinkFilter *pSink, const std::u16string &output,
               const std::u16string &title)
{
    auto *pFactory = new CRawEncoderFactory();
    HRESULT hrFactory = pControl->SetHostEncoderFactory(static_cast<IEncoderFactory *>(pFactory));
    pFactory->Release(); // the converter holds its own reference now
    auto *pTags = new CTitleProperties(title);
    HRESULT hrTags = pControl->SetTagPropertySource(pTags);
    pTags->Release();
    return Succeeded(hrFactory, "SetHostEncoderFactory") && Succeeded(hrTags, "SetTagPropertySource") &&
           Succeeded(pControl->SetOutputFormatValue(kRawFormat), "SetOutputFormatValue") &&
           Succeeded(pControl->SetOutputSampleRate(kOutputRate), "SetOutputSampleRate") &&
           Succeeded(pControl->SetOutputChannels(kOutputChannels), "SetOutputChannels") &&
           Succeeded(pControl->SetStreamParam(0), "SetStreamParam") &&
           Succeeded(pSink->SetFileName(output.c_str(), nullptr), "SetFileName") &&
           Succeeded(pControl->SetOutputPath(output.c_str()), "SetOutputPath");
}

// Connects, runs to the end of the stream and completes the file.
bool Run(IGraphBuilder *pGraph, CToneStream *pStream, IBaseFilter *pConverter, IQuarnelConv10 *pControl)
{
    CMediaType mt;
    IPin *pInput = nullptr;
    HRESULT hr = pStream->GetMediaType(0, &mt);
    if (SUCCEEDED(hr) && SUCCEEDED(hr = pConverter->FindPin(u"Input", &pInput))) {
        hr = pGraph->ConnectDirect(pStream, pInput, &mt);
        pInput->Release();
    }
    IMediaControl *pMediaControl = nullptr;
    IMediaEvent *pEvent = nullptr;
    if (!Succeeded(hr, "connecting (the encoder's OpenFile runs here)") ||
        !Succeeded(pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void **>(&pMediaControl)),
                   "IMediaControl")) {
        return false;
    }
    LONG evCode = 0;
    hr = pGraph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void **>(&pEvent));
    if (SUCCEEDED(hr) && SUCCEEDED(hr = pMediaControl->Run())) {
        hr = pEvent->WaitForCompletion(10000, &evCode);
    }
    pMediaControl->Stop();
    pMediaControl->Release();
    if (pEvent != nullptr) {
        pEvent->Release();
    }
    DWORD dwStatus = QCONV_STATUS_FAILED;
    const HRESULT hrEnd = pControl->EndWriting(); // WriteLast and End of our encoder
    pControl->GetWriterStatus(&dwStatus);
    return Succeeded(hr, "running the graph") && evCode == EC_COMPLETE && dwStatus == QCONV_STATUS_OK &&
           Succeeded(hrEnd, "EndWriting");
}

bool Convert(const std::u16string &output, const std::u16string &title)
{
    HRESULT hr = S_OK;
    auto *pSource = new CSource(nullptr, nullptr, CLSID_ExampleToneSource, &hr);
    pSource->NonDelegatingAddRef();
    auto *pStream = new CToneStream(pSource, &hr);
    IBaseFilter *pConverter = nullptr;
    IQuarnelConv10 *pControl = nullptr;
    IFileSinkFilter *pSink = nullptr;
    IGraphBuilder *pGraph = nullptr;
    bool bDone = Succeeded(hr, "creating the source") &&
                 Succeeded(CoCreateInstance(CLSID_QuarnelConverter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                            reinterpret_cast<void **>(&pConverter)),
                           "creating the converter") &&
                 Succeeded(pConverter->QueryInterface(IID_IQuarnelConv10, reinterpret_cast<void **>(&pControl)),
                           "IQuarnelConv10") &&
                 Succeeded(pConverter->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void **>(&pSink)),
                           "IFileSinkFilter") &&
                 Configure(pControl, pSink, output, title) &&
                 Succeeded(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                            reinterpret_cast<void **>(&pGraph)),
                           "creating the filter graph") &&
                 Succeeded(pGraph->AddFilter(pSource, u"Source"), "adding the source") &&
                 Succeeded(pGraph->AddFilter(pConverter, u"Converter"), "adding the converter") &&
                 Run(pGraph, pStream, pConverter, pControl);
    for (IUnknown *pUnk : std::initializer_list<IUnknown *>{pGraph, pSink, pControl, pConverter}) {
        if (pUnk != nullptr) {
            pUnk->Release();
        }
    }
    pSource->NonDelegatingRelease();
    return bDone;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: host_encoder OUTPUT.raw [TITLE]\n");
        return 2;
    }
    CoInitialize(nullptr);
    // Searched after the registry: the installed modules' folder.
    HRESULT hr = QrtAddModuleSearchPath(QUARNEL_EXAMPLE_MODULE_DIR);
    if (!Succeeded(hr, "QrtAddModuleSearchPath")) {
        CoUninitialize();
        return 1;
    }
    const bool bDone = Convert(qrt::ToUtf16(argv[1]), qrt::ToUtf16(argc == 3 ? argv[2] : "Example tone"));
    CoUninitialize();
    if (!bDone) {
        std::remove(argv[1]);
    }
    return bDone ? 0 : 1;
}
