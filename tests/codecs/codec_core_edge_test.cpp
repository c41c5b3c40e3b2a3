// The cores at their edges: a full disk, a stream without a frame, layouts
// and rates a codec cannot store, a descriptor as the output, Opus's
// original rate, Ogg comments and pictures, Vorbis's managed bit rates.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <taglib/opusfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>
#include <unistd.h>

#include <filesystem>

#include "codecs/mp4/mp4_core.h"
#include "codecs/opus/opus_core.h"
#include "codecs/vorbis/vorbis_core.h"
#include "tests/codecs/codec_check.h"
#include "tests/support/case_name.h"
#include "tests/support/pcm_data.h"
#include "tests/support/temp_folder.h"
#include "tests/writers/flac_check.h"

namespace {

// Drives the encoder cores through open, write and finish, and compares what they report and the
// files they leave with what outside tools read. The parameterized tests get a core by kind from
// MakeCore and run once per entry of a case table; later tests build COpusCore or CVorbisCore
// directly where a particular setting matters. After a refused call the tests look at Error(),
// whose failure kind, and often its text, is part of what is expected. Files go into temporary
// folders owned by the test or its fixture, except where /dev/full plays the disk.
const CoreCase kCores[] = {
    {"Opus", CoreKind::Opus, ".opus"},      {"Vorbis", CoreKind::Vorbis, ".ogg"}, {"AacM4a", CoreKind::AacM4a, ".m4a"},
    {"AacAdts", CoreKind::AacAdts, ".aac"}, {"Alac", CoreKind::Alac, ".m4a"},     {"Wav", CoreKind::Wav, ".wav"},
    {"Rf64", CoreKind::Rf64, ".rf64"},      {"W64", CoreKind::W64, ".w64"},       {"Aiff", CoreKind::Aiff, ".aiff"},
    {"Caf", CoreKind::Caf, ".caf"},
};

// The mask of 0 names no speakers, so the channel count alone describes the layout. A frame is 4
// bytes: two channels of 16 bits.
const CPcmFormat kStereo{48000, 2, 16, 0};

class CoreEdgeTest : public ::testing::TestWithParam<CoreCase> {
protected:
    std::string File(const char *pszName) const
    {
        return m_folder.File(pszName + std::string(GetParam().pszExtension));
    }

    // GoogleTest builds a new fixture for each test and parameter, so AacM4a and Alac, which share
    // the extension .m4a, do not meet in one folder.
    CTempFolder m_folder{"quarnel-codecs"};
};

TEST_P(CoreEdgeTest, FullDiskIsReportedAsSuchAndSticks)
{
    // Writes to /dev/full fail with ENOSPC, which gives a full disk without filling one.
    const int fd = open("/dev/full", O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::unique_ptr<CEncoderCore> pCore = MakeCore(GetParam().eKind, kStereo);
    const std::vector<uint8_t> pcm = SpeakerTones(kStereo, 48000);
    // The chain stops at the first call that fails. Which one that is may differ by core, since
    // buffered output can reach the descriptor as late as Finish, so only the combined result is
    // checked.
    const bool bDone =
        pCore->OpenDescriptor(fd) && pCore->Write(pcm.data(), pcm.size()) && pCore->Finish(CoreFinish::Complete);
    EXPECT_FALSE(bDone);
    EXPECT_EQ(pCore->Error().eFailure, CodecFailure::Output);
    EXPECT_TRUE(pCore->Error().DiskFull());
    EXPECT_NE(pCore->Error().text.find("disk is full"), std::string::npos) << pCore->Error().text;
    // The failure has to stick: a later Write or a completing Finish must not succeed or replace
    // the disk-full error, while abandoning the stream still returns true.
    EXPECT_FALSE(pCore->Write(pcm.data(), pcm.size()));
    EXPECT_FALSE(pCore->Finish(CoreFinish::Complete));
    EXPECT_TRUE(pCore->Error().DiskFull());
    EXPECT_TRUE(pCore->Finish(CoreFinish::Abandon));
    // F_GETFD gives -1 on a closed descriptor, so equality with FD_CLOEXEC shows both that it is
    // open and that its flag is unchanged. It must hold even after a failed encode, because the
    // test closes the descriptor itself.
    EXPECT_EQ(fcntl(fd, F_GETFD), FD_CLOEXEC) << "the caller's descriptor stays open";
    close(fd);
}

TEST_P(CoreEdgeTest, StreamWithoutAFrameIsAnEmptyFileOrAClearFailure)
{
    const CoreKind eKind = GetParam().eKind;
    const std::unique_ptr<CEncoderCore> pCore = MakeCore(eKind, kStereo);
    const std::string path = File("empty");
    ASSERT_TRUE(pCore->OpenPath(path)) << pCore->Error().text;
    const bool bFinished = pCore->Finish(CoreFinish::Complete);
    // The AAC and ALAC cores are expected to refuse a stream without frames with their own failure
    // kind, Empty, so a caller can tell it from an output error. The remaining cores must finish
    // and leave a readable file.
    if (eKind == CoreKind::AacM4a || eKind == CoreKind::AacAdts || eKind == CoreKind::Alac) {
        EXPECT_FALSE(bFinished);
        EXPECT_EQ(pCore->Error().eFailure, CodecFailure::Empty);
        EXPECT_NE(pCore->Error().text.find("cannot be empty"), std::string::npos);
        return;
    }
    ASSERT_TRUE(bFinished) << pCore->Error().text;
    if (IsOgg(eKind)) {
        EXPECT_EQ(ProbeStream(path, "channels"), "2");
        // Zero is a successful decode of nothing; a file that cannot be decoded would give -1.
        EXPECT_EQ(OggDecodedFrames(path, eKind, 48000, 2), 0);
    } else {
        const Decoded decoded = ReadWithSndfile(path);
        // The channel count proves that the header was read: a default Decoded has 0 channels, and
        // its Frames() is 0 as well, so the frame count alone would also pass for an unreadable
        // file.
        EXPECT_EQ(decoded.nChannels, 2u);
        EXPECT_EQ(decoded.Frames(), 0u);
    }
}

// An output the caller opened: a descriptor, written, moved in and read
// (MP4 completes its boxes and items through it), and left open.
TEST_P(CoreEdgeTest, WritesToADescriptorAndLeavesItOpen)
{
    const std::string path = File("descriptor");
    // Opened for reading too, since a write-only descriptor would fail a core that reads back what
    // it wrote.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::unique_ptr<CEncoderCore> pCore = MakeCore(GetParam().eKind, kStereo);
    const std::vector<uint8_t> pcm = SpeakerTones(kStereo, 24000);
    ASSERT_TRUE(pCore->OpenDescriptor(fd) && pCore->Write(pcm.data(), pcm.size()) &&
                pCore->Finish(CoreFinish::Complete))
        << pCore->Error().text;
    EXPECT_EQ(fcntl(fd, F_GETFD), FD_CLOEXEC);
    close(fd);
    std::string report;
    EXPECT_TRUE(CheckerAccepts(path, GetParam().eKind, &report)) << report;
}

INSTANTIATE_TEST_SUITE_P(Cores, CoreEdgeTest, ::testing::ValuesIn(kCores), CaseName());

struct RefusedCase {
    const char *pszName;
    CoreKind eKind;
    CPcmFormat format;
    const char *pszNamed; // what the message names
};

// Each entry breaks one rule. 0x107 is FL, FR, FC (0x7) plus BC (0x100), and 0x33 is FL, FR (0x3)
// plus BL, BR (0x30). 0x7 has three speaker bits for two channels. With a mask of 0 there are no
// speakers to list, so the message is expected to give the channel count instead.
const RefusedCase kRefused[] = {
    {"VorbisWithFrontAndBackCentres", CoreKind::Vorbis, {48000, 4, 16, 0x107}, "FL FR FC BC"},
    {"OpusWithFrontAndBackCentres", CoreKind::Opus, {48000, 4, 16, 0x107}, "FL FR FC BC"},
    {"AacQuad", CoreKind::AacM4a, {48000, 4, 16, 0x33}, "FL FR BL BR"},
    {"AacSevenChannels", CoreKind::AacAdts, {48000, 7, 16, 0}, "7 channels"},
    {"Alac71WithSideAndBack", CoreKind::Alac, {48000, 8, 24, 0x63F}, "FLC FRC"},
    {"AacAt192k", CoreKind::AacM4a, {192000, 2, 16, 0}, "192000 Hz"},
    {"WavMaskOfThreeForTwo", CoreKind::Wav, {48000, 2, 16, 0x7}, "0x7"},
    {"NineChannels", CoreKind::Wav, {48000, 9, 16, 0}, "9 channels"},
    {"TwentyBits", CoreKind::Opus, {48000, 2, 20, 0}, "20-bit"},
};

class CoreRefusalTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(CoreRefusalTest, RefusesWhatItCannotStoreBeforeCreatingAFile)
{
    const CTempFolder folder("quarnel-codecs");
    const std::string path = folder.File("refused");
    // Building a core with an unsupported format is allowed; the refusal is expected from
    // OpenPath.
    const std::unique_ptr<CEncoderCore> pCore = MakeCore(GetParam().eKind, GetParam().format);
    EXPECT_FALSE(pCore->OpenPath(path));
    EXPECT_EQ(pCore->Error().eFailure, CodecFailure::Format);
    EXPECT_NE(pCore->Error().text.find(GetParam().pszNamed), std::string::npos) << pCore->Error().text;
    // The format must be checked before the output is created, or a refusal would leave an empty
    // file behind.
    EXPECT_FALSE(std::filesystem::exists(path));
}

INSTANTIATE_TEST_SUITE_P(Cores, CoreRefusalTest, ::testing::ValuesIn(kRefused), CaseName());

// 5.1 with side surrounds is stored as the 5.1 the codecs have (back surrounds), each tone in its place.
TEST(CoreChannelTest, SideSurroundsStandInForBackSurrounds)
{
    const CTempFolder folder("quarnel-codecs");
    // 0x60F is FL, FR, FC, LFE (0xF) plus the side pair SL, SR (0x600). The stored 0x3F has the
    // same first four and the back pair (0x30), so channels 4 and 5 change their speaker name but
    // not their place.
    const CPcmFormat format{48000, 6, 16, 0x60F};
    const std::vector<uint8_t> pcm = SpeakerTones(format, 48000);
    for (CoreKind eKind : {CoreKind::Vorbis, CoreKind::AacM4a}) {
        const std::string path = folder.File(eKind == CoreKind::Vorbis ? "side.ogg" : "side.m4a");
        const std::unique_ptr<CEncoderCore> pCore = MakeCore(eKind, format);
        ASSERT_TRUE(EncodeFile(*pCore, path, pcm)) << pCore->Error().text;
        const Decoded decoded = DecodeWithFfmpeg(path, folder.File("side.wav"));
        // Fatal, because the channel indexes below mean these speakers only under this mask.
        ASSERT_EQ(decoded.dwChannelMask, 0x3Fu);
        // The last two tones are those of the side speakers: the input was generated from the
        // 0x60F mask, and renaming the speakers must not change the sound they carry.
        const std::vector<double> tones = {SpeakerTone(0x1), SpeakerTone(0x2),   SpeakerTone(0x4),
                                           SpeakerTone(0x8), SpeakerTone(0x200), SpeakerTone(0x400)};
        for (uint32_t c = 0; c < 6; ++c) {
            double dMarginDb = 0;
            // DominantTone picks one of the candidates, so comparing the doubles exactly is sound.
            EXPECT_EQ(DominantTone(decoded, c, tones, &dMarginDb), tones[c]) << "channel " << c;
        }
    }
}

std::string OpusInfo(const std::string &path)
{
    std::string output;
    // Standard error is joined to the output, so a failed check prints the tool's complaints as
    // well.
    RunCommand("opusinfo " + QuoteForShell(path) + " 2>&1", &output);
    return output;
}

// Fed at 48 kHz after the caller resampled, the header still names the source's rate.
TEST(OpusCoreTest, HeaderNamesTheSourceRate)
{
    const CTempFolder folder("quarnel-codecs");
    const std::vector<uint8_t> pcm = SpeakerTones(kStereo, 48000);
    // With 0 no source rate is given and the header is expected to name the 48000 Hz of the input
    // format. With 44100 only the header's field may change, as the PCM fed is the same.
    for (uint32_t nSourceRate : {0u, 44100u}) {
        const std::string path = folder.File("rate" + std::to_string(nSourceRate) + ".opus");
        COpusCore core(COpusSettings{.format = kStereo, .nSourceRate = nSourceRate});
        ASSERT_TRUE(EncodeFile(core, path, pcm)) << core.Error().text;
        const std::string info = OpusInfo(path);
        const std::string expected = nSourceRate == 0 ? "48000" : "44100";
        EXPECT_NE(info.find("Original sample rate: " + expected + " Hz"), std::string::npos) << info;
        std::string report;
        EXPECT_TRUE(CheckerAccepts(path, CoreKind::Opus, &report)) << report;
        // The decoding rate is passed explicitly, so the 44100 in the header does not scale the
        // count: 48000 frames in, 48000 out in both runs.
        EXPECT_EQ(OggDecodedFrames(path, CoreKind::Opus, 48000, 2), 48000);
    }
}

// The texts hold letters outside ASCII, so an encoding mistake on the way to the file shows up in
// ExpectTags. The picture's type is left at its default, which ExpectTags expects to be the front
// cover.
CCodecTags SomeTags()
{
    CCodecTags tags;
    tags.comments = {{"TITLE", "Grüße aus Köln"}, {"ARTIST", "Ålesund Ensemble"}};
    CCodecPicture picture;
    picture.mimeType = "image/png";
    picture.description = "Front";
    // A PNG image of one pixel.
    picture.data = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
                    0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
                    0x00, 0x90, 0x77, 0x53, 0xDE, 0x00, 0x00, 0x00, 0x0C, 0x49, 0x44, 0x41, 0x54, 0x78,
                    0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0xC9, 0xFE, 0x92,
                    0xEF, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    // Size and depth are stored beside the image bytes in the picture block, so they are given
    // here as well.
    picture.nWidth = 1;
    picture.nHeight = 1;
    picture.nDepth = 24;
    tags.pictures.push_back(picture);
    return tags;
}

const char kFileId[] = "0123456789ABCDEF0123456789ABCDEF01234567";

// Passing true to to8Bit asks for UTF-8, the encoding of the literals here. A failed ASSERT leaves
// only this helper; the calling test goes on to its next check.
void ExpectTags(TagLib::Ogg::XiphComment *pComment)
{
    ASSERT_NE(pComment, nullptr);
    EXPECT_EQ(pComment->title().to8Bit(true), "Grüße aus Köln");
    EXPECT_EQ(pComment->artist().to8Bit(true), "Ålesund Ensemble");
    // toString joins the values of a field, so an identifier stored twice would not match.
    EXPECT_EQ(pComment->fieldListMap()["QUARNEL_FILE_ID"].toString().to8Bit(true), kFileId);
    const TagLib::List<TagLib::FLAC::Picture *> pictures = pComment->pictureList();
    // Must stop here on an empty list, as front() needs an element.
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures.front()->mimeType().to8Bit(true), "image/png");
    EXPECT_EQ(pictures.front()->description().to8Bit(true), "Front");
    EXPECT_EQ(pictures.front()->type(), TagLib::FLAC::Picture::FrontCover);
    EXPECT_EQ(pictures.front()->width(), 1);
    // The 69 bytes of the image in SomeTags; a change to that array has to be repeated here.
    EXPECT_EQ(pictures.front()->data().size(), 69u);
}

// Comments, the picture and the identifier read back; the same settings give the same bytes (no random serial).
TEST(OggCoreTest, CommentsPicturesAndIdentifierReadBackAndFilesRepeat)
{
    const CTempFolder folder("quarnel-codecs");
    const std::vector<uint8_t> pcm = SpeakerTones(kStereo, 24000);
    // Both runs use new cores with equal settings, and the files are kept under separate names for
    // the comparison after the loop.
    for (const char *pszRun : {"first", "second"}) {
        const std::string opusPath = folder.File(pszRun + std::string(".opus"));
        COpusCore opus(COpusSettings{.format = kStereo, .tags = SomeTags(), .fileIdText = kFileId});
        ASSERT_TRUE(EncodeFile(opus, opusPath, pcm)) << opus.Error().text;
        const std::string vorbisPath = folder.File(pszRun + std::string(".ogg"));
        CVorbisCore vorbis(CVorbisSettings{.format = kStereo, .tags = SomeTags(), .fileIdText = kFileId});
        ASSERT_TRUE(EncodeFile(vorbis, vorbisPath, pcm)) << vorbis.Error().text;

        TagLib::Ogg::Opus::File opusFile(opusPath.c_str());
        ExpectTags(opusFile.tag());
        TagLib::Ogg::Vorbis::File vorbisFile(vorbisPath.c_str());
        ExpectTags(vorbisFile.tag());
        std::string report;
        EXPECT_TRUE(CheckerAccepts(opusPath, CoreKind::Opus, &report)) << report;
        EXPECT_TRUE(CheckerAccepts(vorbisPath, CoreKind::Vorbis, &report)) << report;
    }
    for (const char *pszExtension : {".opus", ".ogg"}) {
        // Compared inside EXPECT_TRUE so that a difference does not print two whole files.
        EXPECT_TRUE(ReadFileBytes(folder.File(std::string("first") + pszExtension)) ==
                    ReadFileBytes(folder.File(std::string("second") + pszExtension)))
            << pszExtension;
    }
}

// The identification header's maximum, nominal and minimum bit rates.
std::vector<int32_t> VorbisBitRates(const std::string &path)
{
    const std::vector<BYTE> bytes = ReadFileBytes(path);
    // An Ogg page header is 27 bytes, the last of them the length of the segment table that
    // follows. With one segment the packet starts at byte 28.
    const size_t cbHeader = 27 + size_t{bytes.at(26)};
    std::vector<int32_t> rates;
    // The rates follow 16 bytes of packet: type (1), "vorbis" (6), version (4), channels (1) and
    // sample rate (4).
    for (size_t nOffset : {16, 20, 24}) {
        const size_t i = cbHeader + nOffset;
        // Little-endian: 00 F4 01 00 is 0x1F400, 128000. The top byte is made unsigned before its
        // shift, since 0xFF << 24 does not fit a signed int; FF FF FF FF then becomes -1.
        rates.push_back(static_cast<int32_t>(bytes.at(i) | bytes.at(i + 1) << 8 | bytes.at(i + 2) << 16 |
                                             static_cast<uint32_t>(bytes.at(i + 3)) << 24));
    }
    return rates;
}

TEST(VorbisCoreTest, ManagedBitRateIsAnAverageOrAHardLimit)
{
    const CTempFolder folder("quarnel-codecs");
    const std::vector<uint8_t> pcm = SpeakerTones(kStereo, 48000);
    for (bool bHardLimit : {false, true}) {
        const std::string path = folder.File(bHardLimit ? "hard.ogg" : "average.ogg");
        CVorbisCore core(CVorbisSettings{.format = kStereo, .nBitRate = 128000, .bHardLimit = bHardLimit});
        ASSERT_TRUE(EncodeFile(core, path, pcm)) << core.Error().text;
        // In the order of VorbisBitRates: maximum, nominal, minimum. An average sets only the
        // nominal rate and leaves the bounds at -1, unset; a hard limit pins all three to 128000.
        const std::vector<int32_t> expected =
            bHardLimit ? std::vector<int32_t>{128000, 128000, 128000} : std::vector<int32_t>{-1, 128000, -1};
        EXPECT_EQ(VorbisBitRates(path), expected);
    }
}

TEST(VorbisCoreTest, QualityOutsideTheScaleIsRefused)
{
    const CTempFolder folder("quarnel-codecs");
    // Vorbis quality ends at 10, so 11 is just past the top. It counts as a Setting failure, not
    // Format, because the PCM itself is acceptable.
    CVorbisCore core(CVorbisSettings{.format = kStereo, .fQuality = 11.0f});
    EXPECT_FALSE(core.OpenPath(folder.File("q11.ogg")));
    EXPECT_EQ(core.Error().eFailure, CodecFailure::Setting);
}

} // namespace
