// The MP3 host objects on their own: the factory's list, the encoder handed
// back through a marshalled stream, audio appended after a tag that was there
// before OpenFile, and the Xing/LAME frame written in place at End.
#include <quarnel/quarnelconv.h>
#include <gtest/gtest.h>

#include <qrt/com.h>
#include <qrt/strings.h>

#include <cstring>
#include <fstream>

#include "tests/support/temp_folder.h"
#include <qrt/com_ptr.h>
#include "host/encoders/host_encoder_factory.h"
#include "quarnel_process.h"
#include "test_audio.h"

namespace {

// An ID3v2.4 tag with one TIT2 frame, as the tag step leaves it before OpenFile.
std::string Id3v24Tag(const std::string &title)
{
    std::string frame = "TIT2";
    // The extra byte is the text encoding mark, 3 for UTF-8, which counts as part of the frame's
    // body.
    const size_t cbBody = title.size() + 1;
    // Four size bytes, two flag bytes and the encoding byte. ID3v2.4 sizes hold seven bits per
    // byte, and just the lowest byte is filled, so the whole frame must stay below 128 bytes,
    // which limits the title to 116.
    frame += {0, 0, 0, static_cast<char>(cbBody), 0, 0, 3};
    frame += title;
    // The brace list keeps the zero bytes, which a C string literal would end at. The size leaves
    // out this 10-byte header: "Before OpenFile" has 15 characters, so the body is 16, the frame
    // 26 and the whole tag 36 bytes.
    std::string tag = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, static_cast<char>(frame.size())};
    return tag + frame;
}

std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Mp3EncoderTest : public testing::Test {
protected:
    void SetUp() override { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    // COM pointers local to a test body are released before this runs, so no interface outlives
    // the apartment.
    void TearDown() override { CoUninitialize(); }

    CComPtr<IHostEncoder> CreateEncoder(const CHostEncoderJob &job, DWORD dwFormat)
    {
        CComPtr<IEncoderCreator> pCreator =
            CComPtr<IEncoderCreator>::Attach(CHostEncoderFactory::Create(EHostEncoder::Mp3, job));
        IStream *pStream = nullptr;
        // The checks here are non-fatal because GoogleTest's ASSERT macros need a function
        // returning void. On failure the caller gets a null pointer.
        EXPECT_EQ(pCreator->CreateEncoder(dwFormat, 0, IID_IHostEncoder, &pStream), S_OK);
        CComPtr<IHostEncoder> pEncoder;
        if (pStream != nullptr) {
            // Unmarshals the interface and releases the stream in one call, so the stream must not
            // be released again.
            EXPECT_EQ(CoGetInterfaceAndReleaseStream(pStream, IID_IHostEncoder, pEncoder.PutVoid()), S_OK);
        }
        return pEncoder;
    }

    CTempFolder m_dir;
};

TEST_F(Mp3EncoderTest, FactoryListsVbrAndCbrAndRefusesOtherValues)
{
    CComPtr<IEncoderFactory> pFactory =
        CComPtr<IEncoderFactory>::Attach(CHostEncoderFactory::Create(EHostEncoder::Mp3, {}));
    DWORD cFormats = 0;
    DWORD *pFormats = nullptr;
    ASSERT_EQ(pFactory->GetSupportedFormats(&cFormats, &pFormats), S_OK);
    ASSERT_EQ(cFormats, 2u);
    EXPECT_EQ(pFormats[0], 0x10010001u);
    EXPECT_EQ(pFormats[1], 0x10010002u);
    // The format array belongs to the caller and comes from the COM task allocator.
    CoTaskMemFree(pFormats);
    CComPtr<IEncoderCreator> pCreator;
    ASSERT_EQ(pFactory.QueryInto(IID_IEncoderCreator, pCreator), S_OK);
    IStream *pStream = nullptr;
    EXPECT_EQ(pCreator->CreateEncoder(0x10010003, 0, IID_IHostEncoder, &pStream), E_INVALIDARG);
    EXPECT_EQ(pStream, nullptr);

    CHostEncoderJob tooFast;
    tooFast.shape.nRate = 96000;
    // Creation itself succeeds, and the refusal comes from InitEncoder. One field of the job is
    // changed at a time, so the rate and the channel count are each shown to be enough for it; MP3
    // ends at 48000 Hz and, here, at two channels.
    EXPECT_EQ(CreateEncoder(tooFast, 0x10010001)->InitEncoder(1), QCONV_E_FORMAT_NOT_SUPPORTED);
    CHostEncoderJob surround;
    surround.shape.nChannels = 6;
    EXPECT_EQ(CreateEncoder(surround, 0x10010001)->InitEncoder(1), QCONV_E_FORMAT_NOT_SUPPORTED);
}

TEST_F(Mp3EncoderTest, AppendsAfterTheTagAndWritesTheLameFrameInPlace)
{
    const std::string path = m_dir.File("out.mp3");
    const std::string tag = Id3v24Tag("Before OpenFile");
    // The temporary stream is closed at the end of this statement, so the tag is on disk before
    // OpenFile.
    std::ofstream(path, std::ios::binary) << tag;

    CHostEncoderJob job;
    job.shape.nBits = 24;
    CComPtr<IHostEncoder> pEncoder = CreateEncoder(job, 0x10010001);
    ASSERT_EQ(pEncoder->InitEncoder(1), S_OK);
    const std::u16string wide = qrt::ToUtf16(path);
    BSTR bstrPath = SysAllocString(wide.c_str());
    ASSERT_EQ(pEncoder->OpenFile(bstrPath, nullptr, 0, nullptr, nullptr, nullptr, nullptr), S_OK);
    SysFreeString(bstrPath);

    // 45334 frames are 39 MP3 frames of 1152 plus 406, so the exact length can only be recovered
    // by a decoder that knows the padding.
    const int64_t nFrames = 44100 + 1234;
    const std::vector<int32_t> tone = MakeTone(44100, 2, nFrames, 24);
    std::vector<BYTE> pcm;
    for (const int32_t sample : tone) {
        // The sample sits in the upper 24 bits, so the lowest byte is skipped and the rest go out
        // little-endian: 0x12345600 becomes 56 34 12.
        for (int b = 1; b <= 3; ++b) {
            pcm.push_back(static_cast<BYTE>(static_cast<uint32_t>(sample) >> (8 * b)));
        }
    }
    // 4096-byte blocks split 6-byte frames; the encoder carries the parts over.
    size_t cbDone = 0;
    // The 272004 bytes make 66 full blocks and leave 1668 for WriteLast. A block holds 682 frames
    // and 4 bytes of the next one.
    for (; cbDone + 4096 <= pcm.size(); cbDone += 4096) {
        ASSERT_EQ(pEncoder->Write(4096, pcm.data() + cbDone), S_OK);
    }
    ASSERT_EQ(pEncoder->WriteLast(static_cast<DWORD>(pcm.size() - cbDone), pcm.data() + cbDone, 1), S_OK);
    ASSERT_EQ(pEncoder->End(S_OK), S_OK);

    const std::string bytes = ReadAll(path);
    // Fatal, because the checks below index past the tag.
    ASSERT_GT(bytes.size(), tag.size() + 1000);
    EXPECT_EQ(bytes.substr(0, tag.size()), tag);
    EXPECT_EQ(static_cast<unsigned char>(bytes[tag.size()]), 0xFFu) << "a frame starts right after the tag";
    // In an MPEG-1 stereo frame the mark follows 4 header bytes and 32 bytes of side information.
    // LAME writes "Xing" for variable bit rate and "Info" for constant.
    EXPECT_EQ(bytes.substr(tag.size() + 36, 4), "Xing");
    EXPECT_NE(bytes.find("LAME", tag.size() + 36), std::string::npos);

    const std::string folder = m_dir.Path().string();
    const CQuarnelRun title =
        RunShell("ffprobe -v error -show_entries format_tags=title -of csv=p=0 " + ShellQuote(path), folder);
    EXPECT_EQ(title.out, "Before OpenFile\n");
    const CQuarnelRun length = RunShell("ffmpeg -v error -i " + ShellQuote(path) + " -f s16le - | wc -c", folder);
    // Two channels of two bytes each make 181336 bytes, which holds only if the decoder trims the
    // encoder's delay and padding.
    EXPECT_EQ(length.out, std::to_string(nFrames * 2 * 2) + "\n");
}

TEST_F(Mp3EncoderTest, EndWithoutCompletionClosesAndLeavesTheFileToTheHost)
{
    const std::string path = m_dir.File("cut.mp3");
    CComPtr<IHostEncoder> pEncoder = CreateEncoder({}, 0x10010002);
    ASSERT_EQ(pEncoder->InitEncoder(1), S_OK);
    const std::u16string wide = qrt::ToUtf16(path);
    BSTR bstrPath = SysAllocString(wide.c_str());
    ASSERT_EQ(pEncoder->OpenFile(bstrPath, nullptr, 0, nullptr, nullptr, nullptr, nullptr), S_OK);
    SysFreeString(bstrPath);
    const std::vector<BYTE> silence(4096 * 8);
    ASSERT_EQ(pEncoder->Write(static_cast<DWORD>(silence.size()), silence.data()), S_OK);
    // The failure code passed in says how the conversion ended; closing the file still succeeds.
    // From then on both Write and a second End are refused.
    EXPECT_EQ(pEncoder->End(QCONV_E_NOT_COMPLETED), S_OK);
    EXPECT_EQ(pEncoder->Write(4, silence.data()), E_UNEXPECTED);
    EXPECT_EQ(pEncoder->End(S_OK), E_UNEXPECTED);
}

} // namespace
