// Faults while the WAVE file is opened and written: each gives a clear result,
// and whatever was written before stays a readable WAVE file.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "tests/module_pin/module_pin_fixture.h"
#include "tests/support/case_name.h"
#include "tests/support/file_size_limit.h"
#include "writers/format_wav.h"

namespace {

TEST_F(ModulePinTest, MissingOutputFolderFailsTheConnection)
{
    const std::string path = Path("missing/out.wav");
    const CConverter converter = WaveConverter(44100, 2, path);
    const StreamResult result = Stream(converter, {44100, 2, 16}, MakePcm(100, 2, 16), {400});
    EXPECT_TRUE(FAILED(result.hrConnect));
    // A file that cannot be opened fails the connection but leaves the writer status at OK;
    // compare the full device below, where the file opens and writing to it fails.
    EXPECT_EQ(QCONV_STATUS_OK, converter.WriterStatus());
    EXPECT_FALSE(std::filesystem::exists(Path("missing")));
}

TEST_F(ModulePinTest, NoOutputPathFailsTheConnection)
{
    const CConverter converter = NewConverter();
    ASSERT_TRUE(converter.pControl);
    // Only the format is set, so the missing path is what stops the connection.
    ASSERT_EQ(S_OK, converter.pControl->SetOutputFormatValue(kWaveFormat));
    EXPECT_TRUE(FAILED(Stream(converter, {44100, 2, 16}, MakePcm(100, 2, 16), {400}).hrConnect));
    EXPECT_EQ(QCONV_STATUS_OK, converter.WriterStatus());
}

TEST_F(ModulePinTest, FileHeldOpenElsewhereFailsUntilItIsReleased)
{
    const std::string path = Path("held.wav");
    const CConverter converter = WaveConverter(44100, 2, path);
    const std::vector<BYTE> stream = MakePcm(3000, 2, 16);
    // A share mode of 0 denies any other open of the file, so the writer cannot get it while this
    // handle exists.
    HANDLE hHeld = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, hHeld);
    EXPECT_TRUE(FAILED(Stream(converter, {44100, 2, 16}, stream, {4000}).hrConnect));
    EXPECT_EQ(QCONV_STATUS_OK, converter.WriterStatus());
    CloseHandle(hHeld);

    // The writer stays; the next connection starts it again.
    ExpectStreamed(Stream(converter, {44100, 2, 16}, stream, {4000}));
    // EndWriting succeeds and the file holds exactly one copy of the stream, so the failed attempt
    // added nothing to it.
    ASSERT_EQ(S_OK, converter.pControl->EndWriting());
    EXPECT_EQ(PcmSamples(stream, 16), ReadWav(path).samples);
}

TEST_F(ModulePinTest, DeviceWithoutSpaceFailsTheHeader)
{
    // On Linux this device opens normally and fails each write for lack of space. The first write
    // is the header, so the connection fails, and the status now reports it.
    const CConverter converter = WaveConverter(44100, 2, "/dev/full");
    EXPECT_TRUE(FAILED(Stream(converter, {44100, 2, 16}, MakePcm(100, 2, 16), {400}).hrConnect));
    EXPECT_EQ(QCONV_STATUS_FAILED, converter.WriterStatus());
}

// The samples delivered after the writer failed are dropped without an error.
void ExpectOneFailedSampleThenDropped(const StreamResult &result, size_t iFailed)
{
    // Without this check, a stream that delivered too few samples would pass the loop without ever
    // showing the failure.
    ASSERT_GT(result.delivery.receiveResults.size(), iFailed);
    for (size_t i = 0; i < result.delivery.receiveResults.size(); ++i) {
        EXPECT_EQ(i == iFailed ? E_FAIL : S_OK, result.delivery.receiveResults[i]) << "sample " << i;
    }
}

// Sample sizes, and the index of the sample whose block fails.
struct FailingStreamCase {
    const char *pszName;
    std::vector<UINT> sampleSizes;
    size_t iFailedSample;
};

class DiskFilling : public ModulePinTest, public ::testing::WithParamInterface<FailingStreamCase> {};

TEST_P(DiskFilling, KeepsWhatWasWrittenReadable)
{
    const FailingStreamCase &c = GetParam();
    const std::string path = Path("full.wav");
    const CConverter converter = WaveConverter(44100, 2, path);
    const std::vector<BYTE> stream = MakePcm(10 * 1024, 2, 16);
    // Room for the 44 byte header, three blocks of 4096 bytes and 1000 bytes of a fourth, 13332
    // bytes in all. The fourth block can therefore be written only in part.
    const rlim_t cbLimit = 44 + 3 * 4096 + 1000;
    StreamResult result;
    {
        // The limit covers only the streaming. It is lifted at the end of this block, so
        // EndWriting can complete the header and the result can be read.
        CFileSizeLimit limit(cbLimit);
        result = Stream(converter, {44100, 2, 16}, stream, c.sampleSizes);
    }
    ExpectOneFailedSampleThenDropped(result, c.iFailedSample);
    EXPECT_EQ(QCONV_STATUS_FAILED, converter.WriterStatus());
    // Ending the writer succeeds although writing failed; the failure shows in the status alone.
    EXPECT_EQ(S_OK, converter.pControl->EndWriting());

    const WavContents wav = ReadWav(path);
    ASSERT_TRUE(wav.bOpened);
    const std::vector<int32_t> sent = PcmSamples(stream, 16);
    // The part of the fourth block that fitted counts as written: 13332 - 44 = 13288 bytes, or
    // 3322 frames of 4 bytes, which are 6644 sample values.
    const std::vector<int32_t> written(sent.begin(), sent.begin() + (cbLimit - 44) / 4 * 2);
    EXPECT_EQ(written, wav.samples);
}

// Samples of 4096 bytes each fill one block, so the fourth, index 3, fails. With 6000 bytes the
// rest carries over: the first sample completes one block and keeps 1904 bytes, the second
// completes another and keeps 3808, and the third, index 2, completes two, of which the second
// fails.
INSTANTIATE_TEST_SUITE_P(Samples, DiskFilling,
                         ::testing::Values(FailingStreamCase{"WholeBlocks", {4096}, 3},
                                           FailingStreamCase{"BlocksAndRests", {6000}, 2}),
                         CaseName());

// A skeleton of nearly the largest size a WAVE file can have, mostly a sparse JUNK chunk.
void WriteHugeSkeleton(const std::string &path, LONGLONG llSize)
{
    const int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // The chunk fills what the other parts leave: 12 bytes of file header, 24 of format chunk, and
    // 8 each for the headers of the JUNK and data chunks.
    const auto cbJunk = static_cast<UINT>(llSize - 12 - 24 - 8 - 8);
    std::vector<BYTE> head = {'R',  'I',  'F', 'F', 0, 0, 0,  0, 'W', 'A', 'V',  'E',  'f', 'm',
                              't',  ' ',  16,  0,   0, 0, 1,  0, 2,   0,   0x44, 0xAC, 0,   0,
                              0x10, 0xB1, 2,   0,   4, 0, 16, 0, 'J', 'U', 'N',  'K'};
    // Appends the chunk size with its lowest byte first, as RIFF files store it.
    for (int i = 0; i < 4; ++i) {
        head.push_back(static_cast<BYTE>((cbJunk >> (8 * i)) & 0xFF));
    }
    const std::vector<BYTE> tail = {'d', 'a', 't', 'a', 0, 0, 0, 0};
    EXPECT_EQ(static_cast<ssize_t>(head.size()), write(fd, head.data(), head.size()));
    // Writing the last 8 bytes at their final place leaves a hole before them, so the file gets
    // its full size without its content being written. The data chunk starts out empty.
    EXPECT_EQ(static_cast<ssize_t>(tail.size()), pwrite(fd, tail.data(), tail.size(), llSize - 8));
    close(fd);
}

std::vector<BYTE> ReadAt(const std::string &path, LONGLONG llPos, size_t cb)
{
    std::vector<BYTE> bytes(cb);
    const int fd = open(path.c_str(), O_RDONLY);
    // A read that ends early fails the test instead of passing zeros off as file content.
    EXPECT_EQ(static_cast<ssize_t>(cb), pread(fd, bytes.data(), cb, llPos));
    close(fd);
    return bytes;
}

class LargestWaveFile : public ModulePinTest, public ::testing::WithParamInterface<FailingStreamCase> {};

TEST_P(LargestWaveFile, RefusesTheBlockPastItAndCompletesTheFile)
{
    const FailingStreamCase &c = GetParam();
    const std::string path = Path("huge.wav");
    // This leaves 10000 bytes below the limit: two blocks of 4096 fit, and a third would need
    // 12288.
    const auto llSkeleton = static_cast<LONGLONG>(CFormatWAV::kMaxFileSize) - 10000;
    WriteHugeSkeleton(path, llSkeleton);
    const CConverter converter = WaveConverter(44100, 2, path);
    const std::vector<BYTE> stream = MakePcm(5 * 1024, 2, 16);
    const StreamResult result = Stream(converter, {44100, 2, 16}, stream, c.sampleSizes);
    ExpectOneFailedSampleThenDropped(result, c.iFailedSample);
    EXPECT_EQ(QCONV_STATUS_FAILED, converter.WriterStatus());
    EXPECT_EQ(S_OK, converter.pControl->EndWriting());

    // The refused block leaves no part behind, unlike the block cut short by a full disk: the file
    // grows by exactly two blocks.
    const LONGLONG llSize = llSkeleton + 2 * 4096;
    EXPECT_EQ(static_cast<uintmax_t>(llSize), std::filesystem::file_size(path));
    // The size field at offset 4 leaves out the first 8 bytes of the file. The skeleton had zero
    // there, so the value was filled in by the converter.
    EXPECT_EQ(static_cast<UINT>(llSize - 8), LittleEndian32(ReadAt(path, 0, 12), 4));
    const std::vector<BYTE> dataHeader = ReadAt(path, llSkeleton - 8, 8);
    EXPECT_EQ("data", FourCC(dataHeader, 0));
    // The new audio extends the data chunk that the skeleton ended with, so its size goes from 0
    // to 8192.
    EXPECT_EQ(2u * 4096u, LittleEndian32(dataHeader, 4));
    const std::vector<BYTE> samples = ReadAt(path, llSkeleton, 2 * 4096);
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), stream.begin()));
}

// Both cases fail at index 2. Samples of 4096 bytes reach the third block directly; with 6000, the
// first two samples complete one block each, and the 3808 bytes left over plus the next 6000
// complete the third.
INSTANTIATE_TEST_SUITE_P(Samples, LargestWaveFile,
                         ::testing::Values(FailingStreamCase{"WholeBlocks", {4096}, 2},
                                           FailingStreamCase{"BlocksAndRests", {6000}, 2}),
                         CaseName());

} // namespace
