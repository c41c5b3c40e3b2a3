// The bundled components on their own and at the edges: WAVE tags read back by
// ffprobe and exiftool, the ID3v2 tag, given file identifiers, a full disk, a
// missing folder, the order of calls, and the module's registration.
#include <gtest/gtest.h>

#include <quarnel/quarnelconv.h>
#include <qrt/registry.h>
#include <qrt/strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tests/bundled/bundled_fixture.h"
#include "tests/writers/flac_check.h"
#include "tests/support/case_name.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/pcm_data.h"

namespace {

// These texts need two- and three-byte UTF-8 sequences, so a wrong character set on the writing or
// the reading side changes them visibly.
const std::u16string kTitle = u"Grüße aus Köln – 東京";
const std::u16string kArtist = u"Ålesund Ensemble";
const std::u16string kAlbum = u"Ça va? Ünïcödé";
const std::u16string kComment = u"Kommentar: naïve café ☕";
// Plain ASCII, so that it can be searched for in the raw bytes of a file.
const std::string kDroppedMarker = "DROPPED-ID-MARKER";

std::string Utf8(const std::u16string &text) { return qrt::ToUtf8(text); }

std::string FileIdText(const BYTE *pbFileId)
{
    // Two digits per byte and one terminator. Each snprintf writes two digits and a zero, and the
    // next one overwrites that zero: the byte 0x0A becomes "0A".
    char szText[2 * QCOMP_FILE_ID_BYTES + 1] = {};
    for (UINT i = 0; i < QCOMP_FILE_ID_BYTES; ++i) {
        std::snprintf(szText + 2 * i, 3, "%02X", static_cast<unsigned>(pbFileId[i]));
    }
    return szText;
}

// The caller owns the returned reference and releases it after the conversion.
CTagPropertySource *MakeTags()
{
    CTagPropertySource *pTags = CTagPropertySource::Create();
    pTags->SetText(QTAG_TITLE, kTitle);
    pTags->SetText(QTAG_ARTIST, kArtist);
    pTags->SetText(QTAG_ALBUM, kAlbum);
    pTags->SetText(QTAG_DATE, u"2026-12-25");
    pTags->SetText(QTAG_TRACK, u"3/12");
    pTags->SetText(QTAG_COMMENT, kComment);
    // Two ids whose text must not reach a WAVE file; the marker makes it detectable if it does.
    pTags->SetText(0x2100, qrt::ToUtf16(kDroppedMarker));
    pTags->SetText(0x2102, qrt::ToUtf16(kDroppedMarker));
    return pTags;
}

bool FileHolds(const std::string &path, const std::string &text)
{
    const std::vector<BYTE> bytes = ReadFileBytes(path);
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

std::string ExifTag(const std::string &path, const std::string &tag)
{
    std::string output;
    // -s3 prints the bare value without the tag's name, and the charset options make both the
    // output and the reading of RIFF text UTF-8. A tag that is absent gives an empty string.
    RunCommand("exiftool -s3 -charset utf8 -charset riff=utf8 -" + tag + " " + QuoteForShell(path), &output);
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) {
        output.pop_back();
    }
    return output;
}

TEST_F(BundledModuleTest, WaveTagsReadBackAndTheSamplesStayBitExact)
{
    for (const Source &source : kSources) {
        SCOPED_TRACE(source.pszName);
        const std::vector<BYTE> pcm = SourcePcm(source.format);
        const std::string plainPath = Path(std::string(source.pszName) + "-plain.wav");
        const std::string taggedPath = Path(std::string(source.pszName) + "-tagged.wav");
        // The same samples are written once without tags, as the reference for the tagged file.
        ASSERT_EQ(Convert(kWaveFormat, source.format, pcm, plainPath).hrEnd, S_OK);
        CTagPropertySource *pTags = MakeTags();
        const Written written = Convert(kWaveFormat, source.format, pcm, taggedPath, -1, nullptr, pTags);
        // Released before the assertion, because a failing ASSERT returns from the test and would
        // skip it.
        pTags->Release();
        ASSERT_EQ(written.hrEnd, S_OK);
        EXPECT_EQ(written.dwStatus, 0u);

        EXPECT_EQ(ProbeTag(taggedPath, "title"), Utf8(kTitle));
        EXPECT_EQ(ProbeTag(taggedPath, "artist"), Utf8(kArtist));
        EXPECT_EQ(ProbeTag(taggedPath, "album"), Utf8(kAlbum));
        EXPECT_EQ(ProbeTag(taggedPath, "date"), "2026-12-25");
        EXPECT_EQ(ProbeTag(taggedPath, "track"), "3/12");
        EXPECT_EQ(ProbeTag(taggedPath, "comment"), Utf8(kComment));
        EXPECT_EQ(ExifTag(taggedPath, "Title"), Utf8(kTitle));
        EXPECT_EQ(ExifTag(taggedPath, "Artist"), Utf8(kArtist));
        EXPECT_FALSE(FileHolds(taggedPath, kDroppedMarker));

        const Decoded plain = ReadAudioFile(plainPath);
        const Decoded tagged = ReadAudioFile(taggedPath);
        // Without this check two files that decode to nothing would pass the comparison of
        // samples.
        ASSERT_GT(plain.Frames(), 0u);
        EXPECT_EQ(tagged.nRate, plain.nRate);
        // Exact equality of doubles is right here: both files go through the same decoder, so
        // equal stored samples give equal values.
        EXPECT_TRUE(tagged.samples == plain.samples);
        EXPECT_EQ(RunCommand("sox " + QuoteForShell(taggedPath) + " -n stat 2>/dev/null"), 0);
    }
}

TEST_F(BundledModuleTest, WaveWithoutTextTagsGetsTheWritersOwnHeader)
{
    CTagPropertySource *pTags = CTagPropertySource::Create();
    pTags->SetText(0x2100, u"only a dropped id");
    const PcmFormat format{44100, 2, 16};
    const std::vector<BYTE> pcm = MakeTones(4410, 44100, 16);
    const Written written = Convert(kWaveFormat, format, pcm, Path("plain.wav"), -1, nullptr, pTags);
    pTags->Release();
    ASSERT_EQ(written.hrEnd, S_OK);
    // The plain header is 12 bytes of RIFF and WAVE, 24 of the format chunk and 8 of the data
    // chunk's head. With 4410 frames of 4 bytes the file has 44 + 17640 = 17684 bytes, leaving no
    // room for a tag chunk.
    EXPECT_EQ(std::filesystem::file_size(Path("plain.wav")), 44u + pcm.size());
}

CComPtr<IUnknown> CreateComponent(REFCLSID rclsid)
{
    CComPtr<IUnknown> pObject;
    // An ASSERT cannot be used in a function that returns a value, so a failure is recorded here
    // and the caller gets an empty pointer.
    EXPECT_EQ(CoCreateInstance(rclsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, pObject.PutVoid()), S_OK);
    return pObject;
}

BSTR NewPath(const std::string &path)
{
    const std::u16string wide = Wide(path);
    // The caller frees the string with SysFreeString; the temporary wide copy ends with this
    // function.
    return SysAllocString(wide.c_str());
}

TEST_F(BundledModuleTest, Id3TagIsTheWholeFileAndReadsBack)
{
    CComPtr<ITagFile> pTagFile = CreateComponent(CLSID_TagWriter1001).Query<ITagFile>(IID_ITagFile);
    ASSERT_TRUE(pTagFile);
    // Both interfaces are queried from one object, so the value applied through ITagFile and the
    // properties set through ITagProperties reach the same writer.
    CComPtr<ITagProperties> pStore = pTagFile.Query<ITagProperties>(IID_ITagProperties);
    EXPECT_EQ(pTagFile->ApplyTagValue(-1), S_OK);
    const std::string path = Path("tag.mp3");
    BSTR bstrPath = NewPath(path);
    EXPECT_EQ(pStore->Open(bstrPath, QCOMP_TAG_OPEN_WRITE), S_OK);
    SysFreeString(bstrPath);
    VARIANT value;
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(kTitle.c_str());
    EXPECT_EQ(pStore->SetProperty(QTAG_TITLE, 1, &value), S_OK);
    // Clearing frees the string, so the same VARIANT can take the next one without a leak.
    VariantClear(&value);
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(kComment.c_str());
    EXPECT_EQ(pStore->SetProperty(QTAG_COMMENT, 1, &value), S_OK);
    VariantClear(&value);
    // The picture is passed as two values in a fixed order, first the MIME type as text, then the
    // image data.
    VARIANT picture[2];
    picture[0].vt = VT_BSTR;
    picture[0].bstrVal = SysAllocString(u"image/png");
    picture[1].vt = VT_BSTR;
    // The byte-length allocation stores the eight bytes as they are, without treating them as
    // UTF-16 text. They are just a PNG signature, enough for a test that reads back only the MIME
    // type.
    picture[1].bstrVal = SysAllocStringByteLen("\x89PNG\r\n\x1a\n", 8);
    EXPECT_EQ(pStore->SetProperty(QTAG_PICTURE, 2, picture), S_OK);
    VariantClear(&picture[0]);
    VariantClear(&picture[1]);
    EXPECT_EQ(pStore->Close(), S_OK);
    // The first Close ended the open state, so a second one is a call out of order.
    EXPECT_EQ(pStore->Close(), E_UNEXPECTED);

    const std::vector<BYTE> bytes = ReadFileBytes(path);
    ASSERT_GE(bytes.size(), 10u + 1024u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), std::string("ID3\x04", 4));
    // ID3v2 stores its size as four bytes of seven bits each and leaves out the 10-byte header.
    // The bytes 0, 0, 8, 0 mean 8 << 7 = 1024, for a file of 1034 bytes; equality below shows that
    // nothing follows the tag.
    const size_t cbTag = (size_t{bytes[6]} << 21) | (size_t{bytes[7]} << 14) | (size_t{bytes[8]} << 7) | bytes[9];
    EXPECT_EQ(bytes.size(), 10u + cbTag);
    EXPECT_EQ(ExifTag(path, "Title"), Utf8(kTitle));
    // The suffix is the language code of the comment, "und" for undetermined.
    EXPECT_EQ(ExifTag(path, "Comment-und"), Utf8(kComment));
    EXPECT_EQ(ExifTag(path, "PictureMIMEType"), "image/png");
}

TEST_F(BundledModuleTest, TagWritersLeaveAnEmptyFileWithoutTags)
{
    for (const CLSID *pClsid : {&CLSID_TagWriter1001, &CLSID_TagWriter1002}) {
        CComPtr<ITagProperties> pStore = CreateComponent(*pClsid).Query<ITagProperties>(IID_ITagProperties);
        ASSERT_TRUE(pStore);
        const std::string path = Path("empty.tag");
        // The file starts with three bytes, so the final size of 0 shows that opening for writing
        // discards old contents.
        WriteFileBytes(path, {1, 2, 3});
        BSTR bstrPath = NewPath(path);
        EXPECT_EQ(pStore->Close(), E_UNEXPECTED);
        // The refused update must not count as an open: the write open after it succeeds, and only
        // the one after that is out of order.
        EXPECT_EQ(pStore->Open(bstrPath, QCOMP_TAG_OPEN_UPDATE), E_NOTIMPL);
        EXPECT_EQ(pStore->Open(bstrPath, QCOMP_TAG_OPEN_WRITE), S_OK);
        EXPECT_EQ(pStore->Open(bstrPath, QCOMP_TAG_OPEN_WRITE), E_UNEXPECTED);
        SysFreeString(bstrPath);
        EXPECT_EQ(pStore->Close(), S_OK);
        EXPECT_EQ(std::filesystem::file_size(path), 0u);
    }
}

// The encoder components, reached under the interface that every one of them has.
struct EncoderCase {
    // Names the case in the test's output and builds its file paths together with the extension.
    const char *pszName;
    const CLSID *pClsid;
    Container container;
    const char *pszExtension;
    // Selects the codec within the class. The Mp4 and Adts cases create the same class and differ
    // in this index and in the container expected.
    DWORD dwCodecIndex;
};

// The order matters: the test of the MP4 identifier item takes the entry at index 2.
const EncoderCase kEncoders[] = {
    {"Vorbis", &CLSID_VexaWriter, Container::Vorbis, ".ogg", 1},
    {"Opus", &CLSID_TamoEncoder, Container::Opus, ".opus", 1},
    {"Mp4", &CLSID_Mp4Encoder, Container::Mp4, ".m4a", 9},
    {"Adts", &CLSID_Mp4Encoder, Container::Adts, ".aac", 10},
};

// The format code and codec code through which the converter reaches each case.
DWORD ConverterFormat(Container container)
{
    // Adts falls to the default, which shares its first code with Mp4 and differs in the second.
    switch (container) {
    case Container::Vorbis: return QCONV_FORMAT_VALUE(1, 16);
    case Container::Opus: return QCONV_FORMAT_VALUE(4, 16);
    case Container::Mp4: return QCONV_FORMAT_VALUE(0x1004, 2);
    default: return QCONV_FORMAT_VALUE(0x1004, 24);
    }
}

// Init, OpenOutput and Encode of the three interfaces, called alike.
class CEncoderCalls {
public:
    CEncoderCalls(const EncoderCase &c, CComPtr<IUnknown> pObject) : m_case(c), m_pObject(std::move(pObject)) {}

    HRESULT Init(DWORD dwBitRate, DWORD dwCodecIndex) const
    {
        // The interfaces are separate types without a common base used here, so each method picks
        // one by class. The temporary pointer from Query holds its reference until the call has
        // returned.
        if (*m_case.pClsid == CLSID_VexaWriter) {
            return m_pObject.Query<IVexaWriter>(IID_IVexaWriter)->InitEncoder(dwBitRate, dwCodecIndex, 0);
        }
        if (*m_case.pClsid == CLSID_TamoEncoder) {
            return m_pObject.Query<ITamoEncoder>(IID_ITamoEncoder)->InitEncoder(dwBitRate, dwCodecIndex, 0);
        }
        return m_pObject.Query<IMp4Encoder>(IID_IMp4Encoder)->InitEncoder(dwBitRate, dwCodecIndex, 0);
    }
    // The component chooses the identifier here and writes it to pbFileId, which must have room
    // for QCOMP_FILE_ID_BYTES bytes.
    HRESULT Open(const std::string &path, BYTE *pbFileId) const
    {
        BSTR bstrPath = NewPath(path);
        DWORD dwResult = 0;
        HRESULT hr = E_FAIL;
        if (*m_case.pClsid == CLSID_VexaWriter) {
            hr = m_pObject.Query<IVexaWriter>(IID_IVexaWriter)->OpenOutput(bstrPath, 1, 0, 0, &dwResult, pbFileId);
        } else if (*m_case.pClsid == CLSID_TamoEncoder) {
            hr = m_pObject.Query<ITamoEncoder>(IID_ITamoEncoder)->OpenOutput(bstrPath, 1, 0, 0, &dwResult, pbFileId);
        } else {
            hr = m_pObject.Query<IMp4Encoder>(IID_IMp4Encoder)
                     ->OpenOutput(bstrPath, 0x7FFFFFFF, 0, 0, &dwResult, pbFileId);
        }
        // Reached after each of the three branches, whether the open succeeded or not, so the path
        // string is freed exactly once.
        SysFreeString(bstrPath);
        return hr;
    }
    // The counterpart of Open in which the caller supplies the identifier; the pointer is const
    // because it is input only.
    HRESULT OpenWithId(const std::string &path, const BYTE *pbFileId) const
    {
        BSTR bstrPath = NewPath(path);
        DWORD dwResult = 0;
        HRESULT hr = E_FAIL;
        if (*m_case.pClsid == CLSID_VexaWriter) {
            hr =
                m_pObject.Query<IVexaFileId>(IID_IVexaFileId)->OpenOutputWithId(bstrPath, 1, 0, 0, &dwResult, pbFileId);
        } else if (*m_case.pClsid == CLSID_TamoEncoder) {
            hr =
                m_pObject.Query<ITamoFileId>(IID_ITamoFileId)->OpenOutputWithId(bstrPath, 1, 0, 0, &dwResult, pbFileId);
        } else {
            hr = m_pObject.Query<IMp4Encoder>(IID_IMp4Encoder)
                     ->OpenOutputWithId(bstrPath, 0x7FFFFFFF, 0, 0, &dwResult, pbFileId);
        }
        SysFreeString(bstrPath);
        return hr;
    }
    // The tests use flag 0 for data with more to come, 1 with an empty buffer to end the stream,
    // and 2 for data that is also the last.
    HRESULT Encode(const std::vector<BYTE> &pcm, DWORD dwFlags) const
    {
        if (*m_case.pClsid == CLSID_VexaWriter) {
            return m_pObject.Query<IVexaWriter>(IID_IVexaWriter)->Encode(pcm.data(), Size(pcm), dwFlags);
        }
        if (*m_case.pClsid == CLSID_TamoEncoder) {
            return m_pObject.Query<ITamoEncoder>(IID_ITamoEncoder)->Encode(pcm.data(), Size(pcm), dwFlags);
        }
        return m_pObject.Query<IMp4Encoder>(IID_IMp4Encoder)->Encode(pcm.data(), Size(pcm), dwFlags);
    }
    // Called before Init where a test needs another format. The tests that skip it feed 44100 Hz
    // stereo with 16 bits.
    HRESULT SetInputFormat(DWORD nRate, DWORD nChannels, DWORD nBits) const
    {
        return m_pObject.Query<IPcmInputFormat>(IID_IPcmInputFormat)->SetInputFormat(nRate, nChannels, nBits);
    }

private:
    static DWORD Size(const std::vector<BYTE> &pcm) { return static_cast<DWORD>(pcm.size()); }

    // A reference, so the case must outlive this object; the cases used are the static table's or
    // the test's parameter.
    const EncoderCase &m_case;
    // Holds the encoder's reference for as long as this object lives, so leaving its scope
    // releases the encoder in whatever state it is.
    CComPtr<IUnknown> m_pObject;
};

class BundledEncoderTest : public BundledModuleTest, public ::testing::WithParamInterface<EncoderCase> {
protected:
    CEncoderCalls NewEncoder() const { return CEncoderCalls(GetParam(), CreateComponent(*GetParam().pClsid)); }
};

TEST_P(BundledEncoderTest, KeepsTheOrderOfCallsAndRefusesWhatItCannotTake)
{
    const EncoderCase &c = GetParam();
    const CEncoderCalls encoder = NewEncoder();
    const std::vector<BYTE> pcm = MakeTones(44100, 44100, 16);
    EXPECT_EQ(encoder.Encode(pcm, 0), E_UNEXPECTED);
    // Init is refused once for the codec index and once for the bit rate, and the valid Init
    // further down must still succeed.
    EXPECT_EQ(encoder.Init(0, 99), E_INVALIDARG);
    EXPECT_EQ(encoder.Init(1, c.dwCodecIndex), E_INVALIDARG);
    // Each call departs from 44100 Hz, stereo, 16 bits in one property only, so each check stands
    // for one rule: rate, channels, width.
    EXPECT_EQ(encoder.SetInputFormat(48000, 2, 16), QCONV_E_FORMAT_NOT_SUPPORTED);
    EXPECT_EQ(encoder.SetInputFormat(44100, 1, 16), QCONV_E_FORMAT_NOT_SUPPORTED);
    EXPECT_EQ(encoder.SetInputFormat(44100, 2, 20), QCONV_E_FORMAT_NOT_SUPPORTED);
    EXPECT_EQ(encoder.Init(0, c.dwCodecIndex), S_OK);

    BYTE abFileId[QCOMP_FILE_ID_BYTES] = {};
    // A failed open must leave the encoder initialised, since the next open follows without
    // another Init.
    EXPECT_EQ(encoder.Open(Path("missing-folder/out") + c.pszExtension, abFileId),
              HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
    const std::string path = Path(std::string("direct") + c.pszExtension);
    ASSERT_EQ(encoder.Open(path, abFileId), S_OK);
    // The array started as zeros, so any other byte shows that the component filled in an
    // identifier.
    EXPECT_FALSE(std::all_of(std::begin(abFileId), std::end(abFileId), [](BYTE b) { return b == 0; }));
    EXPECT_EQ(encoder.Open(path, abFileId), E_UNEXPECTED);
    EXPECT_EQ(encoder.Init(0, c.dwCodecIndex), E_UNEXPECTED);
    // A refused flag must not disturb the stream: the two calls after it still succeed and the
    // finished file passes the checker.
    EXPECT_EQ(encoder.Encode(pcm, 3), E_INVALIDARG);
    EXPECT_EQ(encoder.Encode(pcm, 0), S_OK);
    EXPECT_EQ(encoder.Encode(pcm, 2), S_OK);
    // The call with flag 2 ended the stream, so further data is out of order.
    EXPECT_EQ(encoder.Encode(pcm, 0), E_UNEXPECTED);

    // Read only after the stream has ended, when the file is complete.
    EXPECT_EQ(StoredFileId(path, c.container), FileIdText(abFileId));
    std::string report;
    EXPECT_TRUE(CheckerIsClean(path, c.container, &report)) << report;
}

TEST_P(BundledEncoderTest, ReleasedInEveryStateWithoutLeaks)
{
    const std::vector<BYTE> pcm = MakeTones(5000, 44100, 24);
    // The steps add up: 0 only creates the encoder, 1 also initialises it, 2 also opens a file, 3
    // also encodes. It is then released at the end of the pass without ending the stream. The
    // assertions cover just the calls; a leak shows when the test runs under a leak detector.
    for (int nSteps = 0; nSteps < 4; ++nSteps) {
        const CEncoderCalls encoder = NewEncoder();
        BYTE abFileId[QCOMP_FILE_ID_BYTES] = {};
        if (nSteps >= 1) {
            EXPECT_EQ(encoder.SetInputFormat(44100, 2, 24), S_OK);
            EXPECT_EQ(encoder.Init(0, GetParam().dwCodecIndex), S_OK);
        }
        if (nSteps >= 2) {
            EXPECT_EQ(encoder.Open(Path("released") + GetParam().pszExtension, abFileId), S_OK);
        }
        if (nSteps >= 3) {
            EXPECT_EQ(encoder.Encode(pcm, 0), S_OK);
        }
    }
}

TEST_P(BundledEncoderTest, StoresTheGivenFileIdentifier)
{
    const EncoderCase &c = GetParam();
    BYTE abGiven[QCOMP_FILE_ID_BYTES];
    for (UINT i = 0; i < QCOMP_FILE_ID_BYTES; ++i) {
        // Each byte differs, A0, A1, A2 and so on, so swapped, shifted or missing bytes change the
        // text that is compared.
        abGiven[i] = static_cast<BYTE>(0xA0 + i);
    }
    const PcmFormat format{44100, 2, 16};
    const std::string path = Path(std::string("given") + c.pszExtension);
    const Written written =
        Convert(ConverterFormat(c.container), format, MakeTones(22050, 44100, 16), path, -1, abGiven);
    ASSERT_EQ(written.hrEnd, S_OK);
    // The identifier is compared in three places: as the conversion reported it, as the container
    // stores it, and as ffprobe shows it.
    EXPECT_EQ(written.fileId, FileIdText(abGiven));
    EXPECT_EQ(StoredFileId(path, c.container), FileIdText(abGiven));
    EXPECT_EQ(ProbeTag(path, "QUARNEL_FILE_ID"), FileIdText(abGiven));
}

// The same identifier and audio give the same bytes; an identifier of 20 zero bytes is none.
TEST_P(BundledEncoderTest, SameIdentifierAndAudioGiveTheSameFileAndZerosStoreNone)
{
    const EncoderCase &c = GetParam();
    const std::vector<BYTE> pcm = MakeTones(22050, 44100, 16);
    const BYTE abZeros[QCOMP_FILE_ID_BYTES] = {};
    BYTE abGiven[QCOMP_FILE_ID_BYTES];
    std::fill(std::begin(abGiven), std::end(abGiven), BYTE{0x5A});
    // The cast gives both list elements the type const BYTE *, since a braced list in a range-for
    // needs a single element type.
    for (const BYTE *pbFileId : {abZeros, static_cast<const BYTE *>(abGiven)}) {
        // Declared inside the outer loop, so the files of one identifier are never compared with
        // those of the other. It is empty in the first run, which has nothing to compare with.
        std::vector<BYTE> previous;
        for (const char *pszRun : {"first", "second"}) {
            const std::string path = Path(std::string(pszRun) + c.pszExtension);
            const CEncoderCalls encoder = NewEncoder();
            ASSERT_EQ(encoder.Init(0, c.dwCodecIndex), S_OK);
            ASSERT_EQ(encoder.OpenWithId(path, pbFileId), S_OK);
            ASSERT_EQ(encoder.Encode(pcm, 2), S_OK);
            std::string report;
            EXPECT_TRUE(CheckerIsClean(path, c.container, &report)) << report;
            // This compares the pointers, not the bytes: it asks whether the pass is using the
            // array of zeros.
            EXPECT_EQ(StoredFileId(path, c.container), pbFileId == abZeros ? "" : FileIdText(abGiven));
            EXPECT_EQ(ProbeTag(path, "QUARNEL_FILE_ID"), pbFileId == abZeros ? "" : FileIdText(abGiven));
            const std::vector<BYTE> bytes = ReadFileBytes(path);
            EXPECT_TRUE(previous.empty() || bytes == previous) << pszRun << " differs";
            previous = bytes;
        }
    }
}

TEST_P(BundledEncoderTest, FullDiskSetsWriterStatus3AndFailsAgain)
{
    const EncoderCase &c = GetParam();
    const PcmFormat format{44100, 2, 16};
    // Three seconds of 16-bit stereo are 132300 * 4 = 529200 bytes of input, against a limit of
    // 12000 bytes for the file.
    const std::vector<BYTE> pcm = MakeTones(44100 * 3, 44100, 16);
    const std::string path = Path(std::string("full") + c.pszExtension);
    const CConverter converter = NewConverter();
    ASSERT_EQ(converter.Configure(ConverterFormat(c.container), 44100, 2, path), S_OK);
    // Stays in force to the end of the test, so it also covers the encoder used on its own below.
    const CFileSizeLimit limit(12000);
    const StreamResult stream = StreamThrough(converter.pFilter.Get(), converter.pInput.Get(), format, pcm, {16384});
    // The connection itself still works; the failure belongs to the writing and is reported when
    // writing ends.
    EXPECT_EQ(stream.hrConnect, S_OK);
    EXPECT_TRUE(FAILED(converter.pControl->EndWriting()));
    EXPECT_EQ(converter.WriterStatus(), 3u);
    EXPECT_LE(std::filesystem::file_size(path), 12000u);

    // The component alone: the call that meets the full disk fails, and so does every later one.
    const CEncoderCalls encoder = NewEncoder();
    BYTE abFileId[QCOMP_FILE_ID_BYTES] = {};
    ASSERT_EQ(encoder.Init(0, c.dwCodecIndex), S_OK);
    ASSERT_EQ(encoder.Open(path, abFileId), S_OK);
    HRESULT hr = encoder.Encode(pcm, 0);
    // Depending on how much is buffered, the limit may be met while encoding or only when the
    // stream ends. Either is accepted, and the first failure is kept for the comparison below.
    hr = SUCCEEDED(hr) ? encoder.Encode({}, 1) : hr;
    EXPECT_TRUE(FAILED(hr));
    // Later calls must repeat the very same code, for new data as well as for another attempt to
    // end the stream.
    EXPECT_EQ(encoder.Encode(pcm, 0), hr);
    EXPECT_EQ(encoder.Encode({}, 1), hr);
}

TEST_P(BundledEncoderTest, MissingFolderFailsTheConnection)
{
    const EncoderCase &c = GetParam();
    const CConverter converter = NewConverter();
    // Configure succeeds although the folder is missing; the path is first put to the test when
    // the input is connected.
    ASSERT_EQ(converter.Configure(ConverterFormat(c.container), 44100, 2, Path("no-such-folder/out.x")), S_OK);
    const StreamResult stream = StreamThrough(converter.pFilter.Get(), converter.pInput.Get(), PcmFormat{44100, 2, 16},
                                              MakeTones(4410, 44100, 16), {4096});
    EXPECT_TRUE(FAILED(stream.hrConnect));
    // The failed connection must not have created the folder either.
    EXPECT_FALSE(std::filesystem::exists(Path("no-such-folder")));
}

// Runs each BundledEncoderTest once per entry of the table, so a new entry needs a branch in
// CEncoderCalls and ConverterFormat if the existing ones do not fit it.
INSTANTIATE_TEST_SUITE_P(Encoders, BundledEncoderTest, ::testing::ValuesIn(kEncoders), CaseName());

// The muxer's file fits under the size limit, the identifier item added after it not quite (TagLib's save
// reports no failed write): the last call fails, and so does every later one.
TEST_F(BundledModuleTest, Mp4IdentifierItemThatCannotBeWrittenFailsTheLastCall)
{
    const EncoderCase &c = kEncoders[2];
    // Guards the fixed index above against a reordering of the table.
    ASSERT_EQ(c.container, Container::Mp4);
    const std::vector<BYTE> pcm = MakeTones(22050, 44100, 16);
    const auto encodeAll = [&](const std::string &path) {
        const CEncoderCalls encoder(c, CreateComponent(*c.pClsid));
        BYTE abFileId[QCOMP_FILE_ID_BYTES] = {};
        // Each step runs only if the one before succeeded, so hr ends as the first failure or as
        // the result of the last call.
        HRESULT hr = encoder.Init(0, c.dwCodecIndex);
        hr = SUCCEEDED(hr) ? encoder.Open(path, abFileId) : hr;
        hr = SUCCEEDED(hr) ? encoder.Encode(pcm, 0) : hr;
        hr = SUCCEEDED(hr) ? encoder.Encode({}, 1) : hr;
        // After a failure the last call is repeated and must give the same code. If it does not,
        // E_UNEXPECTED comes back, which matches neither result expected below.
        return SUCCEEDED(hr) || encoder.Encode({}, 1) == hr ? hr : E_UNEXPECTED;
    };
    ASSERT_EQ(encodeAll(Path("whole.m4a")), S_OK);
    // The size of an unrestricted run sets the limit: if the whole file had 9000 bytes, the second
    // run could write 8999, so it falls short at the very end.
    const auto cbWhole = std::filesystem::file_size(Path("whole.m4a"));
    {
        // The block ends the limit before the size is checked and the test goes on.
        const CFileSizeLimit limit(cbWhole - 1);
        EXPECT_EQ(encodeAll(Path("cut.m4a")), E_FAIL);
    }
    EXPECT_LT(std::filesystem::file_size(Path("cut.m4a")), cbWhole);
}

TEST_F(BundledModuleTest, RegistersEachClassWithThreadingModelBothAndUnregistersThem)
{
    // Each class is paired with the module expected to serve it: four with the components' module,
    // the MP4 encoder with its own.
    const std::pair<const CLSID *, const char *> classes[] = {
        {&CLSID_VexaWriter, CConverterModule::ComponentsPath()},
        {&CLSID_TamoEncoder, CConverterModule::ComponentsPath()},
        {&CLSID_TagWriter1001, CConverterModule::ComponentsPath()},
        {&CLSID_TagWriter1002, CConverterModule::ComponentsPath()},
        {&CLSID_Mp4Encoder, CConverterModule::Mp4Path()}};
    for (const auto &[pClsid, pszModule] : classes) {
        WCHAR szClsid[CHARS_IN_GUID] = {};
        StringFromGUID2(*pClsid, szClsid, CHARS_IN_GUID);
        const std::u16string key = std::u16string(u"CLSID\\") + szClsid + u"\\InprocServer32";
        HKEY hKey = nullptr;
        // An ASSERT, because the queries below need a valid key handle.
        ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &hKey), 0);
        WCHAR szValue[512] = {};
        DWORD cbValue = sizeof(szValue);
        EXPECT_EQ(
            RegQueryValueExW(hKey, u"ThreadingModel", nullptr, nullptr, reinterpret_cast<BYTE *>(szValue), &cbValue),
            0);
        EXPECT_EQ(std::u16string(szValue), u"Both");
        // The query overwrote cbValue with the size of the value it read, so the full buffer size
        // has to be set again.
        cbValue = sizeof(szValue);
        // A null name reads the key's default value, which holds the path of the module.
        EXPECT_EQ(RegQueryValueExW(hKey, nullptr, nullptr, nullptr, reinterpret_cast<BYTE *>(szValue), &cbValue), 0);
        // Compares the files the two paths lead to, so a different spelling of the same path still
        // passes.
        EXPECT_TRUE(std::filesystem::equivalent(qrt::ToUtf8(szValue), pszModule));
        RegCloseKey(hKey);
    }
    // The modules are unregistered one at a time: after the first, its class is gone while the MP4
    // encoder can still be created.
    ASSERT_EQ(m_components.Unregister(), S_OK);
    CComPtr<IUnknown> pObject;
    EXPECT_EQ(CoCreateInstance(CLSID_VexaWriter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, pObject.PutVoid()),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CoCreateInstance(CLSID_Mp4Encoder, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, pObject.PutVoid()), S_OK);
    // Releases the MP4 encoder before its module is unregistered, and empties the pointer for the
    // next creation.
    pObject.Reset();
    ASSERT_EQ(m_mp4.Unregister(), S_OK);
    EXPECT_EQ(CoCreateInstance(CLSID_Mp4Encoder, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, pObject.PutVoid()),
              REGDB_E_CLASSNOTREG);
    // The converter's own class must outlast the removal of both component modules.
    EXPECT_EQ(CoCreateInstance(CLSID_QuarnelConverter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, pObject.PutVoid()),
              S_OK);
}

} // namespace
