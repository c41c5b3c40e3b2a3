// Interfaces of the external encoder, container and tag components and of the
// host objects that the converter calls. Every method sits at a fixed virtual
// table position (IUnknown's three methods are positions 0 to 2); slots that the
// converter never calls are held by reserved methods so that the named ones keep
// their positions. Out arrays are task memory that the caller frees (VARIANTs
// cleared first).
#pragma once

#include <qrt/com.h>

// Component failure codes that map to writer status 1 and 2.
#define QCOMP_E_COMPONENT_STATUS1 QRT_HR(0x80040902)
#define QCOMP_E_COMPONENT_STATUS2 QRT_HR(0x80040903)

// Component classes.
QRT_DEFINE_GUID(CLSID_TagWriter1001, 0xFA33D084, 0x40B6, 0x4933, 0xA8, 0x00, 0x14, 0xDD, 0x81, 0x30, 0x62, 0x14);
QRT_DEFINE_GUID(CLSID_TagWriter1002, 0xEBB2E2C4, 0x4D81, 0x49DC, 0x83, 0x37, 0x85, 0xDB, 0x46, 0xA4, 0x44, 0x98);
QRT_DEFINE_GUID(CLSID_TagWriter2001, 0x6F534938, 0x8A8C, 0x4AA2, 0xA1, 0x92, 0x89, 0x41, 0xDD, 0x81, 0xE1, 0x70);
QRT_DEFINE_GUID(CLSID_TamoEncoder, 0xFADEE687, 0x552F, 0x4D0A, 0xAB, 0x2A, 0x19, 0xFF, 0xB7, 0x57, 0xCD, 0x20);
QRT_DEFINE_GUID(CLSID_Mp4Encoder, 0x5418FE1B, 0x8EC4, 0x40A9, 0xB1, 0x10, 0x8E, 0xDD, 0xAD, 0x8D, 0xEA, 0x49);
QRT_DEFINE_GUID(CLSID_VexaWriter, 0x7DCDE597, 0xA24D, 0x49A1, 0xAD, 0x8B, 0x03, 0x65, 0x8C, 0x5B, 0xE2, 0x4C);

// Interfaces.
QRT_DEFINE_GUID(IID_ITagFile, 0x2311437B, 0x1A04, 0x42E0, 0xB4, 0xD0, 0x1E, 0xDF, 0xD5, 0x2A, 0x5A, 0x42);
QRT_DEFINE_GUID(IID_ITagProperties, 0xA916B72F, 0xF54A, 0x4C14, 0x83, 0x3A, 0x93, 0xD6, 0x0A, 0x96, 0x97, 0xF7);
QRT_DEFINE_GUID(IID_ITamoEncoder, 0x1B37DFC2, 0x6774, 0x4424, 0xAE, 0x61, 0x7C, 0x0B, 0x7E, 0xC8, 0x28, 0x3A);
QRT_DEFINE_GUID(IID_ITamoFileId, 0xFF8E74CF, 0xA3F3, 0x47EC, 0x82, 0x2D, 0x75, 0x7A, 0x67, 0x68, 0xD9, 0x05);
QRT_DEFINE_GUID(IID_IMp4Encoder, 0x245A6162, 0xA342, 0x4B69, 0x9F, 0x97, 0xA5, 0x16, 0xD1, 0x0D, 0x94, 0xFD);
QRT_DEFINE_GUID(IID_IVexaWriter, 0x5DE49C2A, 0x0CA0, 0x433C, 0x84, 0x4F, 0x74, 0xFC, 0xAB, 0xF0, 0xFD, 0x71);
QRT_DEFINE_GUID(IID_IVexaWriterEx, 0xB46E1D51, 0x1D87, 0x4893, 0xBA, 0x2D, 0xD1, 0xA6, 0xCE, 0x1C, 0xA3, 0x8C);
QRT_DEFINE_GUID(IID_IVexaFileId, 0x85386C19, 0x574B, 0x49B9, 0xB3, 0x7D, 0x5C, 0x82, 0x91, 0x38, 0x8C, 0xFA);
QRT_DEFINE_GUID(IID_IEncoderFactory, 0x2CF6DDAC, 0x7C02, 0x4728, 0x8A, 0x50, 0x44, 0x85, 0x42, 0x78, 0x84, 0x0C);
QRT_DEFINE_GUID(IID_IEncoderCreator, 0x99613665, 0xFB4A, 0x4054, 0xBF, 0xF9, 0x5A, 0x21, 0x1D, 0xFC, 0xA1, 0xCC);
QRT_DEFINE_GUID(IID_IHostEncoder, 0x09C247B9, 0x54A5, 0x4886, 0x83, 0x44, 0x67, 0xED, 0xBB, 0x61, 0x68, 0xD2);
QRT_DEFINE_GUID(IID_IPcmInputFormat, 0xBB917C5A, 0x2FF8, 0x4B20, 0xB6, 0x97, 0xA6, 0xF2, 0xD5, 0xE3, 0xAE, 0x29);

// What the bundled components (quarnelcomp.so) make of the values they are given.
//
// | Value                  | CLSID_VexaWriter (Ogg Vorbis)  | CLSID_TamoEncoder (Ogg Opus)      | CLSID_Mp4Encoder
// (AAC-LC)   |
// |------------------------|--------------------------------|-----------------------------------|-----------------------------|
// | codec index 1 (16)     | bit rate as average (ABR)      | default 128 kbit/s                | - | | codec index 3
// (18)     | bit rate as hard limit (CBR)   | default 192 kbit/s                | -                           | | codec
// index 4 (1)      | -                              | default 96 kbit/s                 | -                           |
// | codec index 6 (22)     | -                              | default 64 kbit/s                 | - | | codec index 7
// (23)     | -                              | default 256 kbit/s                | -                           | | codec
// index 9 (2)      | -                              | -                                 | .m4a (MP4, edit list)       |
// | codec index 10 (24)    | -                              | -                                 | .aac (ADTS, ID3v2 in
// front) | | bit rate 0             | InitEncoder: level 4           | the codec index's default         | 192 kbit/s |
// | bit rate (bits/s)      | 32000 to 500000                | 6000 to 510000                    | 32000 to 512000 | |
// Tamo mode 1 / 2 / 3    | -                              | VBR / constrained VBR / CBR       | - | | level 0..7 |
// quality 0, 1, 2, 3, 5, 6, 8, 10 (4: quality 5, the default)        |                             |
//
// Codec indexes other than those of the table give E_INVALIDARG; bit rates
// outside the range too. Formats 4 (InitEncoder) encode as Tamo mode 1.
// The file identifier is stored as the text field QUARNEL_FILE_ID (40
// upper-case hexadecimal digits): a Vorbis or Opus comment, an MP4 metadata
// key, or an ID3v2 TXXX frame in front of the ADTS stream.
//
// Tag value (ITagFile::ApplyTagValue): the room reserved for later tags, in
// bytes: the JUNK chunk of a WAVE skeleton (at least 24 bytes, so that the
// format chunk can grow to its extensible form) or the ID3v2 padding. -1 (the
// converter's default) means 1024; 0 to 65536 are taken; other values give E_INVALIDARG.

// Optional, on the bundled encoders: the PCM that Encode receives. Without the
// call they take 44100 Hz stereo 16-bit PCM. Other rates or channel counts
// give QCONV_E_FORMAT_NOT_SUPPORTED, as do widths other than 16 and 24 bits.
struct IPcmInputFormat : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetInputFormat(DWORD nSampleRate, DWORD nChannels, DWORD nBitsPerSample) = 0; // 3

protected:
    ~IPcmInputFormat() = default;
};

// Size of the file identifier that the encoder components take or generate.
#define QCOMP_FILE_ID_BYTES 20

// Modes of ITagProperties::Open.
#define QCOMP_TAG_OPEN_WRITE 3u
#define QCOMP_TAG_OPEN_UPDATE 2u

// Metadata property ids carried between the host's property source and the tag
// components. Every text property is one VT_BSTR VARIANT (UTF-16); track and
// disc are text too, "3" or "3/12".
#define QTAG_TITLE 0x1001u
#define QTAG_ARTIST 0x1002u
#define QTAG_ALBUM 0x1003u
#define QTAG_GENRE 0x1004u
#define QTAG_DATE 0x1005u
#define QTAG_COMMENT 0x1006u
#define QTAG_TRACK 0x1007u
#define QTAG_ALBUM_ARTIST 0x1008u
#define QTAG_DISC 0x1009u
#define QTAG_COMPOSER 0x100Au
// The front cover: two VARIANTs, the MIME type (VT_BSTR) and the image bytes
// (VT_BSTR made with SysAllocStringByteLen).
#define QTAG_PICTURE 0x1010u
// Refreshed after the output is closed: one VT_I8 VARIANT, the duration of the
// closed file in milliseconds. It is never written into a file: the bundled
// tag writers write their tags before the audio exists, so they keep it out of
// the file and their GetProperty gives E_NOTIMPL for it.
#define QTAG_DURATION_MS 0x1207u

// A metadata store: the tag component's own, or the host's property source.
struct ITagProperties : public IUnknown {
    // Opens the store on the file at bstrPath: QCOMP_TAG_OPEN_WRITE before the
    // output is written, QCOMP_TAG_OPEN_UPDATE on the closed file. A host's
    // property source is never opened by the converter.
    virtual HRESULT STDMETHODCALLTYPE Open(BSTR bstrPath, DWORD dwMode) = 0; // 3
    // Writes the store (tag component) or tells the host's property source that
    // the converter has read it (called once writing started).
    virtual HRESULT STDMETHODCALLTYPE Close() = 0; // 4
    // The values of property dwId: *pcValues VARIANTs in task memory that the
    // caller clears and frees. Used for QTAG_DURATION_MS after the output is closed.
    virtual HRESULT STDMETHODCALLTYPE GetProperty(DWORD dwId, DWORD *pcValues, VARIANT **ppValues) = 0; // 5
    // Stores property dwId with cValues VARIANTs; the values stay the caller's.
    // The converter ignores its result.
    virtual HRESULT STDMETHODCALLTYPE SetProperty(DWORD dwId, DWORD cValues, VARIANT *pValues) = 0; // 6
    // The number of properties that GetAt enumerates.
    virtual HRESULT STDMETHODCALLTYPE GetCount(LONG *plCount) = 0; // 7
    // Property lIndex (0 to count - 1): its id and *pcValues VARIANTs in task
    // memory that the caller clears and frees. An entry that fails or has no
    // values is skipped; ids 0x2100 and 0x2102 never reach a tag component.
    virtual HRESULT STDMETHODCALLTYPE GetAt(LONG lIndex, DWORD *pdwId, DWORD *pcValues,
                                            VARIANT **ppValues) = 0; // 8

protected:
    ~ITagProperties() = default;
};

// The tag component, created from CLSID_TagWriter1001, CLSID_TagWriter1002 or CLSID_TagWriter2001.
struct ITagFile : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Reserved3() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved4() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved5() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved6() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved7() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved8() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved9() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved10() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved11() = 0;
    // The host's tag value (SetTagParam; -1 by default), given right after creation.
    virtual HRESULT STDMETHODCALLTYPE ApplyTagValue(LONG lValue) = 0; // 12

protected:
    ~ITagFile() = default;
};

// The Tamo encoder (CLSID_TamoEncoder, or an object the host hands over).
// OpenOutput creates the output file and fills the 20 identifier bytes.
struct ITamoEncoder : public IUnknown {
    // Sets up the encoder with the bit rate (0: none given) and the codec index
    // of the codec code. Called when writing starts, before OpenOutput.
    virtual HRESULT STDMETHODCALLTYPE InitEncoder(DWORD dwBitRate, DWORD dwCodecIndex, DWORD dwReserved) = 0; // 3
    // Creates the output file at bstrPath and writes the generated 20-byte file
    // identifier to pbFileId (the host reads it with GetFileId). dwOption is 1.
    virtual HRESULT STDMETHODCALLTYPE OpenOutput(BSTR bstrPath, DWORD dwOption, DWORD dwReserved1, DWORD dwReserved2,
                                                 DWORD *pdwResult,
                                                 BYTE *pbFileId) = 0; // 4
    // Encodes cbData bytes of PCM: one whole block with dwFlags 0, and at
    // EndWriting the pending bytes with the finish mode (1 or 2) as dwFlags,
    // which also completes the file. A failure sets the writer status (1 or 2
    // for QCOMP_E_COMPONENT_STATUS1/2, else 3) and stops the conversion.
    virtual HRESULT STDMETHODCALLTYPE Encode(const BYTE *pbData, DWORD cbData, DWORD dwFlags) = 0; // 5
    // InitEncoder with a mode, used in its place for some codec variants.
    virtual HRESULT STDMETHODCALLTYPE InitEncoderMode(DWORD dwBitRate, DWORD dwCodecIndex, DWORD dwReserved,
                                                      DWORD dwMode) = 0; // 6

protected:
    ~ITamoEncoder() = default;
};

// Queried from the Tamo encoder: opens the output with an identifier given by the host.
struct ITamoFileId : public ITamoEncoder {
    // OpenOutput with the identifier the host set with SetFileId.
    virtual HRESULT STDMETHODCALLTYPE OpenOutputWithId(BSTR bstrPath, DWORD dwOption, DWORD dwReserved1,
                                                       DWORD dwReserved2, DWORD *pdwResult,
                                                       const BYTE *pbFileId) = 0; // 7

protected:
    ~ITamoFileId() = default;
};

// The MPEG-4 audio encoder (CLSID_Mp4Encoder).
struct IMp4Encoder : public IUnknown {
    // As ITamoEncoder::InitEncoder.
    virtual HRESULT STDMETHODCALLTYPE InitEncoder(DWORD dwBitRate, DWORD dwCodecIndex, DWORD dwReserved) = 0; // 3
    // As ITamoEncoder::OpenOutput, with dwOption 0x7FFFFFFF.
    virtual HRESULT STDMETHODCALLTYPE OpenOutput(BSTR bstrPath, DWORD dwOption, DWORD dwReserved1, DWORD dwReserved2,
                                                 DWORD *pdwResult,
                                                 BYTE *pbFileId) = 0; // 4
    // As ITamoEncoder::Encode.
    virtual HRESULT STDMETHODCALLTYPE Encode(const BYTE *pbData, DWORD cbData, DWORD dwFlags) = 0; // 5
    // OpenOutput with the identifier the host set with SetFileId.
    virtual HRESULT STDMETHODCALLTYPE OpenOutputWithId(BSTR bstrPath, DWORD dwOption, DWORD dwReserved1,
                                                       DWORD dwReserved2, DWORD *pdwResult,
                                                       const BYTE *pbFileId) = 0; // 6

protected:
    ~IMp4Encoder() = default;
};

// The Vexa container writer (CLSID_VexaWriter under IID_IVexaWriter).
struct IVexaWriter : public IUnknown {
    // Sets up the writer with the bit-rate level 0 to 7; used when no bit rate was given.
    virtual HRESULT STDMETHODCALLTYPE InitEncoderLevel(DWORD dwLevel, DWORD dwReserved) = 0; // 3
    // As ITamoEncoder::OpenOutput.
    virtual HRESULT STDMETHODCALLTYPE OpenOutput(BSTR bstrPath, DWORD dwOption, DWORD dwReserved1, DWORD dwReserved2,
                                                 DWORD *pdwResult,
                                                 BYTE *pbFileId) = 0; // 4
    // As ITamoEncoder::Encode.
    virtual HRESULT STDMETHODCALLTYPE Encode(const BYTE *pbData, DWORD cbData, DWORD dwFlags) = 0; // 5
    // Sets up the writer with the bit rate and codec index; used when a bit rate was given.
    virtual HRESULT STDMETHODCALLTYPE InitEncoder(DWORD dwBitRate, DWORD dwCodecIndex, DWORD dwReserved) = 0; // 6

protected:
    ~IVexaWriter() = default;
};

// A Vexa writer handed over by the host is reached under IID_IVexaWriterEx; same methods.
struct IVexaWriterEx : public IVexaWriter {
protected:
    ~IVexaWriterEx() = default;
};

// Queried from the Vexa writer: opens the output with an identifier given by the host.
struct IVexaFileId : public IVexaWriter {
    // OpenOutput with the identifier the host set with SetFileId.
    virtual HRESULT STDMETHODCALLTYPE OpenOutputWithId(BSTR bstrPath, DWORD dwOption, DWORD dwReserved1,
                                                       DWORD dwReserved2, DWORD *pdwResult,
                                                       const BYTE *pbFileId) = 0; // 7

protected:
    ~IVexaFileId() = default;
};

// The host's encoder factory: the output format values it can encode.
struct IEncoderFactory : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Reserved3() = 0;
    // The output format values (format code << 16 | codec code) the factory
    // encodes: *pcFormats DWORDs in task memory that the converter frees.
    // Asked when the output format value is set and when writing starts.
    virtual HRESULT STDMETHODCALLTYPE GetSupportedFormats(DWORD *pcFormats, DWORD **ppFormats) = 0; // 4

protected:
    ~IEncoderFactory() = default;
};

// Queried from the encoder factory: creates an encoder and marshals it into a stream.
struct IEncoderCreator : public IUnknown {
    // Creates an encoder for dwFormat at dwBitRate and hands it back marshalled
    // into *ppStream (CoMarshalInterThreadInterfaceInStream with riid,
    // IID_IHostEncoder). Called on the thread that connects the converter.
    virtual HRESULT STDMETHODCALLTYPE CreateEncoder(DWORD dwFormat, DWORD dwBitRate, REFIID riid,
                                                    IStream **ppStream) = 0; // 3

protected:
    ~IEncoderCreator() = default;
};

// Parameter record handed to IHostEncoder::OpenFile.
struct ENCODER_PARAMS {
    DWORD cbSize;        // 24
    WORD wVersion;       // 1
    WORD wReserved;      // 0
    DWORD dwStreamParam; // the stream parameter the host set
    DWORD dwReserved1;
    DWORD dwReserved2;
    DWORD dwReserved3;
};
static_assert(sizeof(ENCODER_PARAMS) == 24, "ENCODER_PARAMS is 24 bytes");

// One metadata property handed to IHostEncoder::OpenFile; pValues is task memory.
struct TAG_PROPERTY {
    DWORD dwId;
    DWORD dwReserved;
    DWORD cValues;
    VARIANT *pValues;
};
static_assert(sizeof(TAG_PROPERTY) == 24, "TAG_PROPERTY has its 64-bit layout");

// An encoder created by the host's factory.
struct IHostEncoder : public IUnknown {
    // First call when writing starts (dwFlags 1); a failure fails the connection.
    virtual HRESULT STDMETHODCALLTYPE InitEncoder(DWORD dwFlags) = 0; // 3
    virtual HRESULT STDMETHODCALLTYPE Reserved4() = 0;
    // Creates the output file at bstrPath (the converter's own string, valid
    // for the call). pParams carries the stream parameter; pProperties the
    // host's metadata (cProperties records, freed by the converter after the
    // call). The three outs are not read, except *ppBlock, which the converter
    // frees with CoTaskMemFree. Its result is the result of starting to write.
    virtual HRESULT STDMETHODCALLTYPE OpenFile(BSTR bstrPath, const ENCODER_PARAMS *pParams, DWORD cProperties,
                                               const TAG_PROPERTY *pProperties, DWORD *pdwResult1, DWORD *pdwResult2,
                                               BYTE **ppBlock) = 0; // 5
    // One whole block of PCM, on the streaming thread. A failure sets writer
    // status 3 and stops the conversion.
    virtual HRESULT STDMETHODCALLTYPE Write(DWORD cbData, const BYTE *pbData) = 0; // 6
    // The pending bytes (possibly 0) at EndWriting, dwFlags 1.
    virtual HRESULT STDMETHODCALLTYPE WriteLast(DWORD cbData, const BYTE *pbData, DWORD dwFlags) = 0; // 7
    // Ends the file: S_OK after WriteLast at EndWriting; QCONV_E_NOT_COMPLETED
    // when writing is ended without completion (no WriteLast before it). An
    // encoder released without End was never finished: it closes its file.
    virtual HRESULT STDMETHODCALLTYPE End(HRESULT hrEnd) = 0; // 8

protected:
    ~IHostEncoder() = default;
};
