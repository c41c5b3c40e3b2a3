// The converter's public identifiers and its control interface, for hosts.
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
    virtual HRESULT STDMETHODCALLTYPE SetBitRateLevel(DWORD dwLevel) = 0;       // 1: 0 to 7, clears the bit rate
    virtual HRESULT STDMETHODCALLTYPE SetOutputPath(LPCWSTR pszPath) = 0;       // 2: path the writers use
    virtual HRESULT STDMETHODCALLTYPE ReservedMethod(DWORD dwValue) = 0;        // 3: E_NOTIMPL

protected:
    ~IQuarnelConv2() = default;
};

struct IQuarnelConv3 : public IQuarnelConv2 {
    virtual HRESULT STDMETHODCALLTYPE GetFileId(BYTE *pbFileIdText) = 0;        // 4: 41 bytes
    virtual HRESULT STDMETHODCALLTYPE GetSamplesWritten(DWORD *pdwSamples) = 0; // 5
    virtual HRESULT STDMETHODCALLTYPE GetInputFormat(DWORD *pdwSampleRate, BYTE *pbChannels,
                                                     BYTE *pbBitsPerSample) = 0; // 6

protected:
    ~IQuarnelConv3() = default;
};

struct IQuarnelConv4 : public IQuarnelConv3 {
    virtual HRESULT STDMETHODCALLTYPE SetStreamParam(DWORD dwValue) = 0;        // 7
    virtual HRESULT STDMETHODCALLTYPE GetWriterStatus(DWORD *pdwStatus) = 0;    // 8: 0 to 3
    virtual HRESULT STDMETHODCALLTYPE EndWriting() = 0;                         // 9: completes the file

protected:
    ~IQuarnelConv4() = default;
};

struct IQuarnelConv5 : public IQuarnelConv4 {
    virtual HRESULT STDMETHODCALLTYPE SetOutputFormatValue(DWORD dwValue) = 0;  // 10
    virtual HRESULT STDMETHODCALLTYPE GetOutputFormatValue(DWORD *pdwValue) = 0; // 11
    virtual HRESULT STDMETHODCALLTYPE SetBitRate(DWORD dwBitRate) = 0;          // 12

protected:
    ~IQuarnelConv5() = default;
};

struct IQuarnelConv6 : public IQuarnelConv5 {
    virtual HRESULT STDMETHODCALLTYPE SetFileId(const BYTE *pbFileId) = 0;      // 13: 20 bytes
    virtual HRESULT STDMETHODCALLTYPE SetFinishMode(LONG lMode) = 0;            // 14: 1 or 2

protected:
    ~IQuarnelConv6() = default;
};

struct IQuarnelConv7 : public IQuarnelConv6 {
    virtual HRESULT STDMETHODCALLTYPE SetEncoderObject(REFIID riid, IUnknown *pUnk) = 0; // 15
    virtual HRESULT STDMETHODCALLTYPE GetSamplesWritten64(ULONGLONG *pullSamples) = 0;    // 16

protected:
    ~IQuarnelConv7() = default;
};

struct IQuarnelConv8 : public IQuarnelConv7 {
    virtual HRESULT STDMETHODCALLTYPE SetCodecVariant(LONG lValue) = 0;         // 17
    virtual HRESULT STDMETHODCALLTYPE SetOutputSampleRate(DWORD dwRate) = 0;    // 18
    virtual HRESULT STDMETHODCALLTYPE SetOutputChannels(DWORD dwChannels) = 0;  // 19

protected:
    ~IQuarnelConv8() = default;
};

struct IQuarnelConv9 : public IQuarnelConv8 {
    virtual HRESULT STDMETHODCALLTYPE GetDurationMs(LONGLONG *pllMilliseconds) = 0; // 20
    virtual HRESULT STDMETHODCALLTYPE SetHostEncoderFactory(IUnknown *pUnk) = 0;   // 21: NULL drops it

protected:
    ~IQuarnelConv9() = default;
};

struct IQuarnelConv10 : public IQuarnelConv9 {
    virtual HRESULT STDMETHODCALLTYPE SetTagPropertySource(IUnknown *pUnk) = 0; // 22
    virtual HRESULT STDMETHODCALLTYPE SetTagParam(LONG lValue) = 0;             // 23
    virtual HRESULT STDMETHODCALLTYPE SetOutputGain(BOOL bEnable, double dGainDb) = 0; // 24

protected:
    ~IQuarnelConv10() = default;
};
