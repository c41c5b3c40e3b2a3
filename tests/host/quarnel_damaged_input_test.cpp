// Damaged inputs: what quarnel converts of them, and what it says about them.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "quarnel_process.h"
#include "test_audio.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

CQuarnelRun Shell(const CTempFolder &dir, const std::string &commandLine)
{
    return RunShell("cd " + ShellQuote(dir.Path().string()) + " && " + commandLine, dir.Path().string());
}

std::vector<uint8_t> ReadBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

void PutLe32(std::vector<uint8_t> &bytes, size_t at, uint32_t v)
{
    for (size_t i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

uint32_t OggCrc(const uint8_t *p, size_t n)
{
    uint32_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= static_cast<uint32_t>(p[i]) << 24;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        }
    }
    return crc;
}

// Breaks the comment header of an Ogg Vorbis file as some taggers do: huge vendor
// and comment-count fields, the framing bit cleared; the page checksum stays valid.
void BreakVorbisComment(std::vector<uint8_t> &ogg)
{
    const std::string capture = "OggS";
    const auto page = static_cast<size_t>(
        std::search(ogg.begin() + 4, ogg.end(), capture.begin(), capture.end()) - ogg.begin());
    ASSERT_LT(page, ogg.size());
    const size_t nSegments = ogg[page + 26];
    const size_t data = page + 27 + nSegments;
    size_t cbPacket = 0;
    size_t cbPage = 0;
    bool bPacketEnded = false;
    for (size_t i = 0; i < nSegments; ++i) {
        cbPage += ogg[page + 27 + i];
        if (!bPacketEnded) {
            cbPacket += ogg[page + 27 + i];
            bPacketEnded = ogg[page + 27 + i] < 255;
        }
    }
    ASSERT_EQ(std::string(ogg.begin() + static_cast<long>(data) + 1, ogg.begin() + static_cast<long>(data) + 7),
              "vorbis");
    const uint32_t cbVendor = ogg[data + 7] | ogg[data + 8] << 8 | ogg[data + 9] << 16 | ogg[data + 10] << 24;
    PutLe32(ogg, data + 11 + cbVendor, 0xFFFFFFF0u);
    PutLe32(ogg, data + 7, 0xFFFFFFF0u);
    ogg[data + cbPacket - 1] &= 0xFE;
    PutLe32(ogg, page + 22, 0);
    PutLe32(ogg, page + 22, OggCrc(ogg.data() + page, data + cbPage - page));
}

TEST(QuarnelDamagedInput, AnOggVorbisFileWithABrokenCommentHeaderIsDecodedByFfmpeg)
{
    CTempFolder dir;
    ASSERT_EQ(Shell(dir, "sox -n -r 44100 -c 2 -b 16 tone.wav synth 3 sine 440 vol 0.5 && "
                         "oggenc -Q -o good.ogg tone.wav")
                  .nExitCode,
              0);
    std::vector<uint8_t> ogg = ReadBytes(dir.File("good.ogg"));
    BreakVorbisComment(ogg);
    WriteBytes(dir.File("broken.ogg"), ogg);
    const CQuarnelRun reference = Shell(dir, "ffmpeg -loglevel quiet -i broken.ogg -f s16le - | wc -c");
    ASSERT_EQ(std::stoll(reference.out), 3 * 44100 * 4) << "ffmpeg decodes all of it";
    for (const char *options : {"", "--no-tags"}) {
        const CQuarnelRun run = Shell(dir, ShellQuote(QUARNEL_EXE) + " convert -q -y " + options + " broken.ogg out.flac");
        ASSERT_EQ(run.nExitCode, 0) << options << ": " << run.err;
        EXPECT_EQ(ReadSoundFile(dir.File("out.flac")).samples.size(), 3u * 44100 * 2) << options;
    }
}

} // namespace
