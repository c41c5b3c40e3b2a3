// A small host: converts a sound file (WAV, or anything libsndfile reads) to
// FLAC through the converter module.
//
//     wav_to_flac INPUT.wav OUTPUT.flac [RATE]
//
// The source filter is built on the base classes' CSource and CSourceStream: its
// pin reads 16-bit frames with libsndfile on its own worker thread and delivers
// them to the converter's input pin. The converter is created by class id; the
// module is found through the registry or through QUARNEL_MODULE_PATH (set it
// to the installed module folder, <prefix>/lib/quarnel).
#include <qbase/source.h>
#include <qds/errors.h>
#include <qds/uuids.h>
#include <qrt/strings.h>
#include <quarnel/quarnelconv.h>
#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// {3C7A52E1-9B0D-4F6E-8A41-D2E95C07B3A8}
QRT_DEFINE_GUID(CLSID_ExampleWavSource, 0x3C7A52E1, 0x9B0D, 0x4F6E, 0x8A, 0x41, 0xD2, 0xE9, 0x5C, 0x07, 0xB3, 0xA8);

constexpr LONG kFramesPerSample = 4096;

// One reference on a COM interface, released at the end of the scope.
template <class T>
struct CRef {
    T *p = nullptr;
    CRef() = default;
    CRef(const CRef &) = delete;
    CRef &operator=(const CRef &) = delete;
    ~CRef()
    {
        if (p != nullptr) {
            p->Release();
        }
    }
    void **Out() { return reinterpret_cast<void **>(&p); }
    T *operator->() const { return p; }
};

bool Succeeded(HRESULT hr, const char *pszWhat)
{
    if (FAILED(hr)) {
        std::fprintf(stderr, "wav_to_flac: %s failed (0x%08X)\n", pszWhat, static_cast<unsigned>(hr));
        return false;
    }
    return true;
}

// The output pin: one PCM type (the file's rate and channels, 16 bits).
class CWavStream final : public CSourceStream {
public:
    CWavStream(CSource *pFilter, SNDFILE *pFile, const SF_INFO &info, HRESULT *phr)
        : CSourceStream(nullptr, phr, pFilter, u"Output"), m_pFile(pFile), m_info(info)
    {}

    HRESULT GetMediaType(int iPosition, CMediaType *pMediaType) override
    {
        if (iPosition != 0) {
            return iPosition < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
        }
        WAVEFORMATEX wfx{};
        wfx.wFormatTag = WAVE_FORMAT_PCM;
        wfx.nChannels = static_cast<WORD>(m_info.channels);
        wfx.nSamplesPerSec = static_cast<DWORD>(m_info.samplerate);
        wfx.wBitsPerSample = 16;
        wfx.nBlockAlign = static_cast<WORD>(FrameBytes());
        wfx.nAvgBytesPerSec = wfx.nSamplesPerSec * wfx.nBlockAlign;
        pMediaType->SetType(&MEDIATYPE_Audio);
        pMediaType->SetSubtype(&MEDIASUBTYPE_PCM);
        pMediaType->SetFormatType(&FORMAT_WaveFormatEx);
        return pMediaType->SetFormat(reinterpret_cast<const BYTE *>(&wfx), sizeof wfx) ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pRequest) override
    {
        pRequest->cBuffers = 4;
        pRequest->cbBuffer = kFramesPerSample * FrameBytes();
        ALLOCATOR_PROPERTIES actual{};
        const HRESULT hr = pAlloc->SetProperties(pRequest, &actual);
        return FAILED(hr) ? hr : (actual.cbBuffer < pRequest->cbBuffer ? E_FAIL : S_OK);
    }

    // Runs on the pin's worker thread. sf_readf_short gives host-order samples,
    // which on a little-endian machine are the little-endian PCM the converter takes.
    HRESULT FillBuffer(IMediaSample *pSample) override
    {
        BYTE *pData = nullptr;
        pSample->GetPointer(&pData);
        const sf_count_t nFrames = sf_readf_short(m_pFile, reinterpret_cast<short *>(pData), kFramesPerSample);
        if (nFrames <= 0) {
            return sf_error(m_pFile) == SF_ERR_NO_ERROR ? S_FALSE : E_FAIL;
        }
        pSample->SetActualDataLength(static_cast<LONG>(nFrames) * FrameBytes());
        return S_OK;
    }

private:
    LONG FrameBytes() const { return m_info.channels * 2; }

    SNDFILE *m_pFile;
    SF_INFO m_info;
};

// The converter's settings: FLAC at the chosen rate, the input's channel
// count, and the output path (both file names: SetFileName creates the file
// empty and checks the name at once, SetOutputPath is where the writer writes).
bool Configure(IUnknown *pConverter, const std::u16string &output, DWORD dwRate, DWORD dwChannels)
{
    CRef<IQuarnelConv10> pControl;
    CRef<IFileSinkFilter> pSink;
    return Succeeded(pConverter->QueryInterface(IID_IQuarnelConv10, pControl.Out()), "IQuarnelConv10") &&
           Succeeded(pConverter->QueryInterface(IID_IFileSinkFilter, pSink.Out()), "IFileSinkFilter") &&
           Succeeded(pControl->SetOutputFormatValue(QCONV_FORMAT_FLAC), "SetOutputFormatValue") &&
           Succeeded(pControl->SetOutputSampleRate(dwRate), "SetOutputSampleRate (the rate must be supported)") &&
           Succeeded(pControl->SetOutputChannels(dwChannels), "SetOutputChannels (FLAC takes 1, 2 or 6)") &&
           Succeeded(pSink->SetFileName(output.c_str(), nullptr), "SetFileName") &&
           Succeeded(pControl->SetOutputPath(output.c_str()), "SetOutputPath");
}

// Runs the graph to the end of the stream, printing progress, then completes the file.
bool RunToEnd(IGraphBuilder *pGraph, IQuarnelConv10 *pControl)
{
    CRef<IMediaControl> pMediaControl;
    CRef<IMediaEvent> pEvent;
    if (!Succeeded(pGraph->QueryInterface(IID_IMediaControl, pMediaControl.Out()), "IMediaControl") ||
        !Succeeded(pGraph->QueryInterface(IID_IMediaEvent, pEvent.Out()), "IMediaEvent") ||
        !Succeeded(pMediaControl->Run(), "Run")) {
        return false;
    }
    LONG evCode = 0;
    DWORD dwStatus = QCONV_STATUS_OK;
    while (pEvent->WaitForCompletion(100, &evCode) == E_ABORT && dwStatus == QCONV_STATUS_OK) {
        LONGLONG llMs = 0;
        pControl->GetDurationMs(&llMs);
        pControl->GetWriterStatus(&dwStatus);
        std::fprintf(stderr, "\r%lld ms written", static_cast<long long>(llMs));
    }
    // Stopped, no sample is on its way: EndWriting may now complete the file.
    pMediaControl->Stop();
    const HRESULT hrEnd = pControl->EndWriting();
    pControl->GetWriterStatus(&dwStatus);
    ULONGLONG ullSamples = 0;
    pControl->GetSamplesWritten64(&ullSamples);
    std::fprintf(stderr, "\rwrote %llu samples, writer status %u\n", static_cast<unsigned long long>(ullSamples),
                 static_cast<unsigned>(dwStatus));
    return evCode == EC_COMPLETE && dwStatus == QCONV_STATUS_OK && Succeeded(hrEnd, "EndWriting");
}

bool Convert(SNDFILE *pFile, const SF_INFO &info, const std::u16string &output, DWORD dwRate)
{
    HRESULT hr = S_OK;
    auto *pSource = new CSource(nullptr, nullptr, CLSID_ExampleWavSource, &hr);
    CRef<IBaseFilter> pSourceFilter;
    pSource->NonDelegatingQueryInterface(IID_IBaseFilter, pSourceFilter.Out());
    auto *pStream = new CWavStream(pSource, pFile, info, &hr); // owned by the filter from here on
    if (!Succeeded(hr, "creating the source filter")) {
        return false;
    }

    CRef<IBaseFilter> pConverter;
    CRef<IQuarnelConv10> pControl;
    CRef<IGraphBuilder> pGraph;
    CRef<IPin> pInput;
    if (!Succeeded(
            CoCreateInstance(CLSID_QuarnelConverter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, pConverter.Out()),
            "creating the converter (is the module registered or on QUARNEL_MODULE_PATH?)") ||
        !Configure(pConverter.p, output, dwRate, static_cast<DWORD>(info.channels)) ||
        !Succeeded(pConverter->QueryInterface(IID_IQuarnelConv10, pControl.Out()), "IQuarnelConv10") ||
        !Succeeded(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, pGraph.Out()),
                   "creating the filter graph") ||
        !Succeeded(pGraph->AddFilter(pSourceFilter.p, u"Source"), "adding the source") ||
        !Succeeded(pGraph->AddFilter(pConverter.p, u"Converter"), "adding the converter") ||
        !Succeeded(pConverter->FindPin(u"Input", &pInput.p), "finding the converter's input pin")) {
        return false;
    }
    // Connecting starts writing: the converter checks the input type, creates
    // the FLAC writer and opens the output file. Given the type itself, the
    // graph passes on the converter's own result when it refuses.
    CMediaType mt;
    if (!Succeeded(pStream->GetMediaType(0, &mt), "the source's media type") ||
        !Succeeded(pGraph->ConnectDirect(pStream, pInput.p, &mt), "connecting the source to the converter")) {
        return false;
    }
    const bool bDone = RunToEnd(pGraph.p, pControl.p);
    pGraph->RemoveFilter(pSourceFilter.p);
    pGraph->RemoveFilter(pConverter.p);
    return bDone;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: wav_to_flac INPUT.wav OUTPUT.flac [RATE]\n");
        return 2;
    }
    SF_INFO info{};
    SNDFILE *pFile = sf_open(argv[1], SFM_READ, &info);
    if (pFile == nullptr) {
        std::fprintf(stderr, "wav_to_flac: %s: %s\n", argv[1], sf_strerror(nullptr));
        return 1;
    }
    const DWORD dwRate =
        argc == 4 ? static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10)) : static_cast<DWORD>(info.samplerate);
    CoInitialize(nullptr);
    const bool bDone = Convert(pFile, info, qrt::ToUtf16(argv[2]), dwRate);
    CoUninitialize();
    sf_close(pFile);
    if (!bDone) {
        std::remove(argv[2]); // SetFileName created it; what is there is not a complete file
    }
    return bDone ? 0 : 1;
}
