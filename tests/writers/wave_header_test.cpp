// The WAVE header: the two shapes the writer builds, and the rewrite that
// finishes a file with the writer's own header or a tag step's skeleton.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "tests/support/case_name.h"
#include "tests/support/module_fixture.h"
#include "tests/support/pcm_data.h"
#include "tests/support/tag_doubles.h"
#include "writers/format_wav.h"

namespace {

// Checks the two header functions of CFormatWAV byte by byte: BuildWaveHeader in memory, and
// UpdateWaveHeader on real files. For the second, Rewrite() stores a byte image, runs the update
// on an open handle and reads the file back. The images are either the writer's own header or a
// skeleton with optional LIST, JUNK and empty data chunks. Growing the format chunk from 16 to 40
// bytes takes 24 bytes from JUNK, so the samples keep their place. Damaged images are made by
// patching a good skeleton at fixed offsets.
struct ShapeCase {
    UINT nRate;
    UINT nBits;
    UINT nChannels;
    UINT cbHeader;
    WORD wFormatTag;
    UINT nBlockAlign;
    DWORD dwChannelMask;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to print the parameter;
// without it a failure would show the struct as raw bytes.
void PrintTo(const ShapeCase &c, std::ostream *pOut)
{
    *pOut << c.nRate << " Hz, " << c.nBits << " bits, " << c.nChannels << " channels";
}

class WaveHeaderShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(WaveHeaderShape, HasTheLayoutOfItsShape)
{
    const ShapeCase &c = GetParam();
    // The function writes into the caller's buffer and returns the size used, so the buffer starts
    // at the maximum and is cut afterwards.
    std::vector<BYTE> header(CFormatWAV::kMaxHeaderSize);
    ASSERT_EQ(c.cbHeader, CFormatWAV::BuildWaveHeader(c.nRate, c.nBits, c.nChannels, 1000, header.data()));
    header.resize(c.cbHeader);
    EXPECT_EQ("RIFF", FourCC(header, 0));
    // A RIFF size leaves out the 8 bytes of its own id and size field: 44 - 8 + 1000 = 1036 for
    // the short header and 1060 for the long one.
    EXPECT_EQ(c.cbHeader - 8 + 1000, LittleEndian32(header, 4));
    EXPECT_EQ("WAVE", FourCC(header, 8));
    EXPECT_EQ("fmt ", FourCC(header, 12));
    // 28 is the 12-byte RIFF header plus the 8-byte headers of the fmt and data chunks, which
    // leaves a format body of 16 or 40 bytes.
    EXPECT_EQ(c.cbHeader - 28, LittleEndian32(header, 16));
    EXPECT_EQ(c.wFormatTag, LittleEndian16(header, 20));
    EXPECT_EQ(c.nChannels, LittleEndian16(header, 22));
    EXPECT_EQ(c.nRate, LittleEndian32(header, 24));
    // Bytes per second, for example 44100 * 4 = 176400 for 16-bit stereo.
    EXPECT_EQ(c.nRate * c.nBlockAlign, LittleEndian32(header, 28));
    EXPECT_EQ(c.nBlockAlign, LittleEndian16(header, 32));
    EXPECT_EQ(c.nBits, LittleEndian16(header, 34));
    // 0xFFFE marks the extensible format, the only shape with fields between the bit depth and the
    // data chunk.
    if (c.wFormatTag == 0xFFFE) {
        // The extension after this word holds 2 bytes of valid bits, 4 of channel mask and 16 of
        // sub-format, 22 in all.
        EXPECT_EQ(22, LittleEndian16(header, 36));
        EXPECT_EQ(c.nBits, LittleEndian16(header, 38));
        EXPECT_EQ(c.dwChannelMask, LittleEndian32(header, 40));
        const std::vector<BYTE> pcm = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                       0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        // The sub-format fills offsets 44 to 59, so the data id follows at 60, which is 68 - 8.
        EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), header.begin() + 44));
    }
    EXPECT_EQ("data", FourCC(header, c.cbHeader - 8));
    EXPECT_EQ(1000u, LittleEndian32(header, c.cbHeader - 4));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, WaveHeaderShape,
    ::testing::Values(ShapeCase{44100, 16, 2, 44, 1, 4, 0}, ShapeCase{48000, 16, 1, 44, 1, 2, 0},
                      ShapeCase{44100, 24, 1, 68, 0xFFFE, 3, 0x4}, ShapeCase{44100, 24, 2, 68, 0xFFFE, 6, 0x3},
                      ShapeCase{44100, 16, 3, 68, 0xFFFE, 6, 0xB}, ShapeCase{44100, 16, 4, 68, 0xFFFE, 8, 0x33},
                      ShapeCase{44100, 16, 5, 68, 0xFFFE, 10, 0x37}, ShapeCase{96000, 16, 6, 68, 0xFFFE, 12, 0x3F},
                      ShapeCase{44100, 24, 7, 68, 0xFFFE, 21, 0xF7}, ShapeCase{44100, 16, 8, 68, 0xFFFE, 16, 0xFF},
                      ShapeCase{44100, 16, 9, 68, 0xFFFE, 18, 0x3}));

class WaveHeaderRewrite : public ::testing::Test {
protected:
    // Writes the bytes to a file, rewrites its header and returns the result and the new bytes.
    HRESULT Rewrite(const std::vector<BYTE> &bytes, UINT nBits, UINT nChannels, UINT cbData,
                    std::vector<BYTE> *pAfter = nullptr)
    {
        WriteFileBytes(m_path, bytes);
        HANDLE hFile = CreateFileW(Wide(m_path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
        // ASSERT macros work only in functions returning void, so a failed open is recorded here
        // and the helper carries on.
        EXPECT_NE(INVALID_HANDLE_VALUE, hFile);
        const HRESULT hr = CFormatWAV::UpdateWaveHeader(hFile, 44100, nBits, nChannels, cbData);
        // The handle was opened without sharing, so it is closed before the file is read back.
        CloseHandle(hFile);
        if (pAfter != nullptr) {
            *pAfter = ReadFileBytes(m_path);
        }
        return hr;
    }

    // Must stay declared before m_path, whose initialiser uses it; members are initialised in
    // declaration order.
    CTestEnvironment m_env;
    std::string m_path = m_env.Path("header.wav");
};

TEST_F(WaveHeaderRewrite, FillsTheSizesOfTheWritersOwnHeader)
{
    std::vector<BYTE> bytes(CFormatWAV::kMaxHeaderSize);
    // The inner call fills the buffer first and its return value then trims the vector, which
    // keeps the bytes already written.
    bytes.resize(CFormatWAV::BuildWaveHeader(44100, 16, 2, 0, bytes.data()));
    const std::vector<BYTE> pcm = MakePcm(100, 2, 16);
    bytes.insert(bytes.end(), pcm.begin(), pcm.end());
    std::vector<BYTE> after;
    ASSERT_EQ(S_OK, Rewrite(bytes, 16, 2, 400, &after));
    // 100 stereo 16-bit frames are 400 bytes, and 36 is the 44-byte header without the 8 bytes
    // that the RIFF size leaves out.
    EXPECT_EQ(36u + 400u, LittleEndian32(after, 4));
    EXPECT_EQ(400u, LittleEndian32(after, 40));
    EXPECT_EQ(PcmSamples(pcm, 16), ReadWav(m_path).samples);
}

struct SkeletonCase {
    const char *pszName;
    // -1 leaves the LIST chunk out, while 0 gives one with an empty body.
    int cbList;
    // Must be at least 24, the growth of the format body from 16 to 40 bytes.
    UINT cbJunk;
};

class SkeletonGrowth : public WaveHeaderRewrite, public ::testing::WithParamInterface<SkeletonCase> {};

TEST_P(SkeletonGrowth, MovesListAndShrinksJunkForTheExtensibleFormat)
{
    const SkeletonCase &c = GetParam();
    std::vector<BYTE> bytes = BuildWaveSkeleton(16, c.cbList, c.cbJunk);
    const size_t cbSkeleton = bytes.size();
    const std::vector<BYTE> pcm = MakePcm(30, 2, 24);
    bytes.insert(bytes.end(), pcm.begin(), pcm.end());
    std::vector<BYTE> after;
    ASSERT_EQ(S_OK, Rewrite(bytes, 24, 2, static_cast<UINT>(pcm.size()), &after));

    ASSERT_EQ(bytes.size(), after.size());
    EXPECT_EQ(after.size() - 8, LittleEndian32(after, 4));
    EXPECT_EQ(40u, LittleEndian32(after, 16));
    EXPECT_EQ(0xFFFE, LittleEndian16(after, 20));
    size_t pos = 12 + 8 + 40;
    if (c.cbList >= 0) {
        EXPECT_EQ("LIST", FourCC(after, pos));
        EXPECT_EQ(static_cast<UINT>(c.cbList), LittleEndian32(after, pos + 4));
        EXPECT_TRUE(std::equal(after.begin() + static_cast<long>(pos),
                               after.begin() + static_cast<long>(pos) + 8 + c.cbList, bytes.begin() + 36));
        pos += 8 + static_cast<size_t>(c.cbList);
    }
    EXPECT_EQ("JUNK", FourCC(after, pos));
    EXPECT_EQ(c.cbJunk - 24, LittleEndian32(after, pos + 4));
    EXPECT_EQ(cbSkeleton - 8, pos + 8 + (c.cbJunk - 24));
    EXPECT_EQ("data", FourCC(after, cbSkeleton - 8));
    EXPECT_EQ(pcm.size(), LittleEndian32(after, cbSkeleton - 4));

    const WavContents wav = ReadWav(m_path);
    EXPECT_EQ(2, wav.nChannels);
    EXPECT_EQ(PcmSamples(pcm, 24), wav.samples);
}

INSTANTIATE_TEST_SUITE_P(Skeletons, SkeletonGrowth,
                         ::testing::Values(SkeletonCase{"WithList", 10, 64}, SkeletonCase{"WithEmptyList", 0, 24},
                                           SkeletonCase{"WithoutList", -1, 30}),
                         CaseName());

TEST_F(WaveHeaderRewrite, RewritesAnEqualFormatChunkInPlace)
{
    std::vector<BYTE> bytes = BuildWaveSkeleton(16, 6, 32);
    const size_t cbSkeleton = bytes.size();
    const std::vector<BYTE> pcm = MakePcm(25, 1, 16);
    bytes.insert(bytes.end(), pcm.begin(), pcm.end());
    std::vector<BYTE> after;
    ASSERT_EQ(S_OK, Rewrite(bytes, 16, 1, static_cast<UINT>(pcm.size()), &after));
    // A 16-byte body replaces a 16-byte body, so everything between the format chunk and the data
    // header stays as it was.
    EXPECT_TRUE(std::equal(after.begin() + 36, after.begin() + static_cast<long>(cbSkeleton) - 8, bytes.begin() + 36));
    EXPECT_EQ(1, LittleEndian16(after, 22));
    EXPECT_EQ(pcm.size(), LittleEndian32(after, cbSkeleton - 4));
    EXPECT_EQ(PcmSamples(pcm, 16), ReadWav(m_path).samples);
}

// Overwrites a chunk id in place; pszId must have at least four characters, and its terminator is
// not copied.
void Patch(std::vector<BYTE> &bytes, size_t offset, const char *pszId)
{
    std::copy(pszId, pszId + 4, bytes.begin() + static_cast<long>(offset));
}

void PatchSize(std::vector<BYTE> &bytes, size_t offset, UINT cbSize)
{
    for (size_t i = 0; i < 4; ++i) {
        // Lowest byte first, as RIFF sizes are stored: 100000 is 0x000186A0 and becomes A0 86 01
        // 00.
        bytes[offset + i] = static_cast<BYTE>((cbSize >> (8 * i)) & 0xFF);
    }
}

std::vector<BYTE> WithSamples(std::vector<BYTE> bytes)
{
    // 120 bytes match the cbData of the cases that use this, and make whole stereo frames at both
    // depths: 30 of 16 bits or 20 of 24 bits.
    bytes.resize(bytes.size() + 120, 0x11);
    return bytes;
}

struct DamagedCase {
    const char *pszName;
    // A function rather than bytes, so each image is built only when its test runs.
    std::function<std::vector<BYTE>()> build;
    UINT nBits;
    UINT cbData;
    HRESULT hr;
};

class DamagedFile : public WaveHeaderRewrite, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedFile, IsRefusedOrWalkedToItsEndWithoutGrowing)
{
    const DamagedCase &c = GetParam();
    const std::vector<BYTE> bytes = c.build();
    std::vector<BYTE> after;
    EXPECT_EQ(c.hr, Rewrite(bytes, c.nBits, 2, c.cbData, &after));
    // Only the length is compared, since the cases that succeed do change header bytes.
    EXPECT_EQ(bytes.size(), after.size());
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedFile,
    ::testing::Values(DamagedCase{"FormatWouldShrink", [] { return WithSamples(BuildWaveSkeleton(40, 4, 32)); }, 16,
                                  120, E_UNEXPECTED},
                      DamagedCase{"NoJunkAfterFormat",
                                  [] {
                                      auto b = BuildWaveSkeleton(16, -1, 32);
                                      Patch(b, 36, "abcd");
                                      return WithSamples(b);
                                  },
                                  24, 120, E_UNEXPECTED},
                      DamagedCase{"NoJunkAfterList",
                                  [] {
                                      auto b = BuildWaveSkeleton(16, 4, 32);
                                      Patch(b, 48, "abcd");
                                      return WithSamples(b);
                                  },
                                  24, 120, E_UNEXPECTED},
                      DamagedCase{"JunkTooSmall", [] { return WithSamples(BuildWaveSkeleton(16, 4, 20)); }, 24, 120,
                                  E_UNEXPECTED},
                      DamagedCase{"JunkPastTheEnd",
                                  [] {
                                      auto b = BuildWaveSkeleton(16, -1, 32);
                                      PatchSize(b, 40, 100000);
                                      return WithSamples(b);
                                  },
                                  24, 120, E_UNEXPECTED},
                      DamagedCase{"ListPastTheEnd",
                                  [] {
                                      auto b = BuildWaveSkeleton(16, 4, 32);
                                      PatchSize(b, 40, 0xFFFFFFF0u);
                                      return WithSamples(b);
                                  },
                                  24, 120, E_UNEXPECTED},
                      DamagedCase{"NotRiff",
                                  [] {
                                      auto b = BuildWaveSkeleton(16, -1, 32);
                                      Patch(b, 0, "RIFX");
                                      return WithSamples(b);
                                  },
                                  16, 120, E_UNEXPECTED},
                      DamagedCase{"NotWave",
                                  [] {
                                      auto b = BuildWaveSkeleton(16, -1, 32);
                                      Patch(b, 8, "AVI ");
                                      return WithSamples(b);
                                  },
                                  16, 120, E_UNEXPECTED},
                      DamagedCase{"ShorterThanRiffHeader", [] { return std::vector<BYTE>{'R', 'I', 'F', 'F', 0, 0}; },
                                  16, 0, E_UNEXPECTED},
                      DamagedCase{"FormatPastTheEnd",
                                  [] {
                                      auto b = BuildWaveSkeleton(16, -1, 32);
                                      b.resize(12 + 8 + 11);
                                      return b;
                                  },
                                  16, 0, E_UNEXPECTED},
                      DamagedCase{"FormatShorterThanPcm", [] { return WithSamples(BuildWaveSkeleton(14, -1, 32)); }, 16,
                                  120, E_UNEXPECTED},
                      DamagedCase{"DataNotEmpty",
                                  [] {
                                      auto b = BuildWaveSkeleton(16, -1, 32);
                                      PatchSize(b, b.size() - 4, 120);
                                      return WithSamples(b);
                                  },
                                  16, 120, E_UNEXPECTED},
                      DamagedCase{"DataSizeOverTheLimit", [] { return WithSamples(BuildWaveSkeleton(16, -1, 32)); }, 16,
                                  0xFFFFFFD4u, E_INVALIDARG},
                      DamagedCase{"ChunkSizePastTheEnd",
                                  [] {
                                      auto b = BuildWaveSkeleton(16, -1, 32);
                                      PatchSize(b, 40, 0xFFFFFF00u);
                                      return WithSamples(b);
                                  },
                                  16, 120, S_OK},
                      DamagedCase{"TruncatedChunkHeader",
                                  [] {
                                      auto b = WithSamples(BuildWaveSkeleton(16, -1, 32));
                                      b.insert(b.end(), {'a', 'b', 'c'});
                                      return b;
                                  },
                                  16, 120, S_FALSE}),
    CaseName());

TEST_F(WaveHeaderRewrite, RefusesAFileLargerThanAWaveFileCanBe)
{
    std::vector<BYTE> bytes = BuildWaveSkeleton(16, -1, 32);
    WriteFileBytes(m_path, bytes);
    // truncate() extends the file to one byte over the limit without writing that much data.
    // Rewrite() would need the whole image in memory, so the file is opened by hand below.
    ASSERT_EQ(0, truncate(m_path.c_str(), static_cast<off_t>(CFormatWAV::kMaxFileSize) + 1));
    HANDLE hFile = CreateFileW(Wide(m_path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, hFile);
    // The data size of 100 is harmless in itself, so the refusal comes from the length of the
    // file.
    EXPECT_EQ(E_INVALIDARG, CFormatWAV::UpdateWaveHeader(hFile, 44100, 16, 2, 100));
    CloseHandle(hFile);
}

} // namespace
