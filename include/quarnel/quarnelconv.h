// The converter's public identifiers and its control interface, for hosts.
// docs/embedding.md walks through one conversion from a host's side.
//
// Settings are stored at once and take effect where the converter reads them:
// most when the input pin's connection completes and writing starts (so set
// them before connecting), the gain on every sample, the finish mode at
// EndWriting. No method takes a lock; a host configures one converter from one
// thread at a time, and calls EndWriting only while no sample is delivered.
// The queries (counters, duration, writer status) may be polled from any thread.
//
// The control interface exists in nine versions, IQuarnelConv2 to IQuarnelConv10;
// each derives from the one before and adds its methods after its predecessor's,
// so IQuarnelConv10 carries all 24 methods in their fixed order. The converter
// answers all nine identifiers with the same interface pointer.
#pragma once

#include <qrt/com.h>

// The converter class (the filter object).
QRT_DEFINE_GUID(CLSID_QuarnelConverter, 0x50DB0C9D, 0xC506, 0x4F10, 0xB8, 0x75, 0xFA, 0x85, 0x8B, 0x52, 0x95, 0x43);

QRT_DEFINE_GUID(IID_IQuarnelConv2, 0x285F0708, 0x6D4E, 0x455F, 0x83, 0x16, 0xCF, 0x0A, 0xBB, 0x0D, 0x27, 0x84);
QRT_DEFINE_GUID(IID_IQuarnelConv3, 0x3AD27456, 0x1908, 0x4320, 0xA9, 0xA8, 0x04, 0xAF, 0x97, 0x11, 0x53, 0x90);
QRT_DEFINE_GUID(IID_IQuarnelConv4, 0x11119DDB, 0x365C, 0x40C3, 0x8F, 0x1D, 0xBD, 0x03, 0xBF, 0x9F, 0xF9, 0x0B);
QRT_DEFINE_GUID(IID_IQuarnelConv5, 0xEF37B55C, 0x507B, 0x4639, 0x92, 0xF6, 0x50, 0x36, 0xA8, 0x91, 0x3E, 0x4C);
QRT_DEFINE_GUID(IID_IQuarnelConv6, 0xD719454B, 0x2D08, 0x4F61, 0xA7, 0x9C, 0xD1, 0xDE, 0x4B, 0x0C, 0x87, 0x7C);
QRT_DEFINE_GUID(IID_IQuarnelConv7, 0xCC0B71D5, 0xE992, 0x4960, 0xB9, 0x7C, 0x42, 0xB9, 0xE6, 0xBF, 0x99, 0xFE);
QRT_DEFINE_GUID(IID_IQuarnelConv8, 0x4CAF21B5, 0x73BE, 0x48AA, 0xBF, 0x59, 0x14, 0xB6, 0x4C, 0xEF, 0x70, 0xEE);
QRT_DEFINE_GUID(IID_IQuarnelConv9, 0x4706B01D, 0xBC06, 0x47B5, 0x89, 0x22, 0xB9, 0xC4, 0x49, 0x5B, 0x58, 0x9B);
QRT_DEFINE_GUID(IID_IQuarnelConv10, 0xC92D7B00, 0x861D, 0x4B17, 0x8D, 0x35, 0xE4, 0xC1, 0x46, 0x30, 0x6C, 0x16);

// The file identifier: 20 bytes, reported as 40 upper-case hexadecimal digits and a zero.
#define QCONV_FILE_ID_BYTES 20
#define QCONV_FILE_ID_TEXT_BYTES 41

// Output format codes with a writer of the converter's own; every other code
// goes to the host's encoder factory. Codes 0x1001 and 0x2001 are such
// host-encoded formats that have a tag component; 0x1001 also takes a gain.
#define QCONV_FORMAT_CODE_VEXA 0x0001u
#define QCONV_FORMAT_CODE_TAMO 0x0004u
#define QCONV_FORMAT_CODE_TAMO_MODE 0x0006u
#define QCONV_FORMAT_CODE_TAMO_MODE2 0x0009u
#define QCONV_FORMAT_CODE_HOST_PCM 0x1001u
#define QCONV_FORMAT_CODE_WAVE 0x1002u
#define QCONV_FORMAT_CODE_MP4 0x1004u
#define QCONV_FORMAT_CODE_FLAC 0x100Cu
#define QCONV_FORMAT_CODE_HOST_TAGGED 0x2001u

// Output format value: format code in the high 16 bits, codec code in the low 16 bits.
#define QCONV_FORMAT_VALUE(format, codec) ((static_cast<DWORD>(format) << 16) | static_cast<DWORD>(codec))
#define QCONV_FORMAT_WAVE QCONV_FORMAT_VALUE(QCONV_FORMAT_CODE_WAVE, 1)
#define QCONV_FORMAT_FLAC QCONV_FORMAT_VALUE(QCONV_FORMAT_CODE_FLAC, 29)

// The 13 sample rates, in Hz, that the converter accepts at its input and writes.
inline constexpr DWORD QCONV_SAMPLE_RATES[] = {8000,  11025, 12000, 16000, 22050,  24000, 32000,
                                               44100, 48000, 88200, 96000, 176400, 192000};

// The output channel counts the writers take: 1 to QCONV_MAX_CHANNELS for codec
// code 1 (WAVE), 1, 2 or QCONV_SURROUND_CHANNELS for codec code 29 (FLAC), 1 or
// 2 for the other codec codes.
#define QCONV_MAX_CHANNELS 8u
#define QCONV_SURROUND_CHANNELS 6u

// The one rate and channel count that the encoder components of format codes
// 1, 4, 6, 9 and 0x1004 take; the converter refuses any other output.
#define QCONV_COMPONENT_SAMPLE_RATE 44100u
#define QCONV_COMPONENT_CHANNELS 2u

// The bit-rate levels of format code 1 (SetBitRateLevel): 0 to the highest,
// and the level a converter starts with.
#define QCONV_MAX_BIT_RATE_LEVEL 7u
#define QCONV_DEFAULT_BIT_RATE_LEVEL 4u

// The largest WAVE file the converter completes (its RIFF sizes are 32-bit; the
// writer stops before passing it), and the largest header it writes.
#define QCONV_WAVE_MAX_FILE_BYTES 0xFFFFFFD3ull
#define QCONV_WAVE_MAX_HEADER_BYTES 68u
// The channel mask the WAVE writer stores, by channel count 0 to 8 (the first
// for any count outside 1 to 8); its PCM header, without a mask, means the
// same for mono and stereo.
#define QCONV_WAVE_CHANNEL_MASKS                                                                                       \
    {                                                                                                                  \
        0x3u, 0x4u, 0x3u, 0xBu, 0x33u, 0x37u, 0x3Fu, 0xF7u, 0xFFu                                                      \
    }

// Result codes of the converter.
// The output rate, channel count or sample width is not supported by the writer.
#define QCONV_E_FORMAT_NOT_SUPPORTED QRT_HR(0x80040815)
// A gain was requested for an output format that cannot apply it.
#define QCONV_E_GAIN_NOT_SUPPORTED QRT_HR(0x80040A0A)
// Handed to the host encoder's End call when writing ends without completion.
#define QCONV_E_NOT_COMPLETED QRT_HR(0x80040B09)

// Writer status reported by GetWriterStatus.
#define QCONV_STATUS_OK 0u
#define QCONV_STATUS_COMPONENT1 1u
#define QCONV_STATUS_COMPONENT2 2u
#define QCONV_STATUS_FAILED 3u

struct IQuarnelConv2 : public IUnknown {
    // The bit-rate level 0 to 7 handed to the container component (format code
    // 1); also clears the bit rate set with SetBitRate. Read when writing starts;
    // a mono input makes it 2 then. S_OK; E_FAIL for any other value (nothing changes).
    virtual HRESULT STDMETHODCALLTYPE SetBitRateLevel(DWORD dwLevel) = 0; // 1: 0 to 7, clears the bit rate
    // The path the writers create and write (copied; NULL clears it). Without
    // it no writer can open its output and the connection fails. Read when
    // writing starts. S_OK; E_OUTOFMEMORY (the path is then cleared).
    virtual HRESULT STDMETHODCALLTYPE SetOutputPath(LPCWSTR pszPath) = 0; // 2: path the writers use
    // Holds its place in the interface. E_NOTIMPL always.
    virtual HRESULT STDMETHODCALLTYPE ReservedMethod(DWORD dwValue) = 0; // 3: E_NOTIMPL

protected:
    ~IQuarnelConv2() = default;
};

struct IQuarnelConv3 : public IQuarnelConv2 {
    // Copies the file identifier as 40 upper-case hexadecimal digits and a zero
    // into 41 bytes: the one set with SetFileId, or the one the encoder
    // component generated when writing started; 41 zero bytes before either. S_OK.
    virtual HRESULT STDMETHODCALLTYPE GetFileId(BYTE *pbFileIdText) = 0; // 4: 41 bytes
    // Samples of all channels written so far (32 bits, wraps), halved for a mono
    // input. Zeroed when writing starts; any thread may poll it. S_OK.
    virtual HRESULT STDMETHODCALLTYPE GetSamplesWritten(DWORD *pdwSamples) = 0; // 5
    // The connected input's rate, and its channel count in both bytes (the
    // second byte does not receive the sample width). Zero before a connection. S_OK.
    virtual HRESULT STDMETHODCALLTYPE GetInputFormat(DWORD *pdwSampleRate, BYTE *pbChannels,
                                                     BYTE *pbBitsPerSample) = 0; // 6

protected:
    ~IQuarnelConv3() = default;
};

struct IQuarnelConv4 : public IQuarnelConv3 {
    // A value handed to a host encoder in ENCODER_PARAMS::dwStreamParam when
    // writing starts (0 by default). S_OK.
    virtual HRESULT STDMETHODCALLTYPE SetStreamParam(DWORD dwValue) = 0; // 7
    // The writer status: QCONV_STATUS_OK (0) or, after a failure of writing, 1
    // or 2 (the component reported QCOMP_E_COMPONENT_STATUS1 / 2) or 3 (any other
    // failure). Once it is not 0, every later sample is dropped. S_OK.
    virtual HRESULT STDMETHODCALLTYPE GetWriterStatus(DWORD *pdwStatus) = 0; // 8: 0 to 3
    // Writes the pending bytes, completes the file (WAVE sizes, FLAC finish,
    // the component's or host encoder's last call) and destroys the writer,
    // also when completing fails. Call it only when no sample is being
    // delivered (after end of stream, or with the graph stopped). S_OK; E_FAIL
    // when there is no writer (never connected, or already ended); the writer's failure.
    virtual HRESULT STDMETHODCALLTYPE EndWriting() = 0; // 9: completes the file

protected:
    ~IQuarnelConv4() = default;
};

struct IQuarnelConv5 : public IQuarnelConv4 {
    // The output format value: format code (high 16 bits, selects the writer)
    // and codec code (low 16 bits). Takes effect at once; refused once writing
    // has started. A codec code outside the converter's table needs the host
    // encoder factory set first. S_OK; E_FAIL after the start of writing;
    // E_INVALIDARG for a codec code nobody lists (the format code is stored
    // all the same, the codec code is kept); the factory's failure.
    virtual HRESULT STDMETHODCALLTYPE SetOutputFormatValue(DWORD dwValue) = 0; // 10
    // The output format value in use (0x00010010 until set). S_OK.
    virtual HRESULT STDMETHODCALLTYPE GetOutputFormatValue(DWORD *pdwValue) = 0; // 11
    // The bit rate handed to the encoder components and the host encoder
    // factory (0: none given). Read when writing starts. S_OK.
    virtual HRESULT STDMETHODCALLTYPE SetBitRate(DWORD dwBitRate) = 0; // 12

protected:
    ~IQuarnelConv5() = default;
};

struct IQuarnelConv6 : public IQuarnelConv5 {
    // The 20-byte file identifier that the encoder components write instead
    // of generating one. Read when writing starts. S_OK.
    virtual HRESULT STDMETHODCALLTYPE SetFileId(const BYTE *pbFileId) = 0; // 13: 20 bytes
    // The flag word (1 or 2) of the component encoders' last Encode call. Read
    // by EndWriting. S_OK; E_INVALIDARG for any other value (nothing changes).
    virtual HRESULT STDMETHODCALLTYPE SetFinishMode(LONG lMode) = 0; // 14: 1 or 2

protected:
    ~IQuarnelConv6() = default;
};

struct IQuarnelConv7 : public IQuarnelConv6 {
    // Hands over an encoder object the writers use instead of creating their
    // own: IID_ITamoEncoder (format codes 4, 6, 9) or IID_IVexaWriterEx
    // (format code 1). The converter queries pUnk and keeps that reference.
    // Read when writing starts. The query's result; E_POINTER for NULL
    // (tested first); E_INVALIDARG for any other identifier.
    virtual HRESULT STDMETHODCALLTYPE SetEncoderObject(REFIID riid, IUnknown *pUnk) = 0; // 15
    // Samples of all channels written so far (64 bits), halved for a mono
    // input. Zeroed when writing starts; any thread may poll it. S_OK; E_POINTER.
    virtual HRESULT STDMETHODCALLTYPE GetSamplesWritten64(ULONGLONG *pullSamples) = 0; // 16

protected:
    ~IQuarnelConv7() = default;
};

struct IQuarnelConv8 : public IQuarnelConv7 {
    // A variant value the Tamo writer hands to its encoder (-1 by default).
    // Read when writing starts. S_OK.
    virtual HRESULT STDMETHODCALLTYPE SetCodecVariant(LONG lValue) = 0; // 17
    // The output rate: one of 8000, 11025, 12000, 16000, 22050, 24000, 32000,
    // 44100, 48000, 88200, 96000, 176400, 192000 Hz (default 44100). An input
    // at another rate is resampled. Read when the input is connected; set it
    // before. S_OK; E_INVALIDARG otherwise (nothing changes).
    virtual HRESULT STDMETHODCALLTYPE SetOutputSampleRate(DWORD dwRate) = 0; // 18
    // The output channel count (default 2), checked against the current codec
    // code: 1 to 8 for codec code 1, 1, 2 or 6 for codec code 29, else 1 or 2;
    // so set the output format value first. The input's count must equal it,
    // or be 1 for 2 (mono doubled), or be 2 or more for 1 (first channel kept).
    // Read when the input is connected. S_OK; E_INVALIDARG (nothing changes).
    virtual HRESULT STDMETHODCALLTYPE SetOutputChannels(DWORD dwChannels) = 0; // 19

protected:
    ~IQuarnelConv8() = default;
};

struct IQuarnelConv9 : public IQuarnelConv8 {
    // The written duration in milliseconds (64-bit count / output channels /
    // output rate, truncated; not halved for mono input). S_OK; E_POINTER.
    virtual HRESULT STDMETHODCALLTYPE GetDurationMs(LONGLONG *pllMilliseconds) = 0; // 20
    // Keeps the host's encoder factory (queried for IID_IEncoderFactory), used
    // for every format code without a writer of the converter's own; NULL
    // drops it. Consulted by SetOutputFormatValue and when writing starts.
    // S_OK; the query's failure (the factory held before is kept).
    virtual HRESULT STDMETHODCALLTYPE SetHostEncoderFactory(IUnknown *pUnk) = 0; // 21: NULL drops it

protected:
    ~IQuarnelConv9() = default;
};

struct IQuarnelConv10 : public IQuarnelConv9 {
    // Keeps the host's metadata property source (queried for
    // IID_ITagProperties), read when writing starts. S_OK; E_POINTER for NULL;
    // the query's failure.
    virtual HRESULT STDMETHODCALLTYPE SetTagPropertySource(IUnknown *pUnk) = 0; // 22
    // A value handed to the tag component (ApplyTagValue; -1 by default). Read
    // when writing starts. S_OK.
    virtual HRESULT STDMETHODCALLTYPE SetTagParam(LONG lValue) = 0; // 23
    // Gain in dB applied to every sample (clipped), for format codes 0x1002 and
    // 0x1001 only; FALSE turns it off. Set the output format value first. Takes
    // effect with the next delivered sample. S_OK; QCONV_E_GAIN_NOT_SUPPORTED
    // (0x80040A0A) for any other format code (nothing changes).
    virtual HRESULT STDMETHODCALLTYPE SetOutputGain(BOOL bEnable, double dGainDb) = 0; // 24

protected:
    ~IQuarnelConv10() = default;
};
