// The stream TagLib edits output files through: in-place edits that move the
// rest of a file larger than the move buffer, compared with the same edit made
// on a copy in memory, and failures that stop it and are kept.
#include "host/tags/tag_file_stream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>

#include "metadata_files.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr size_t kFileLength = (5u << 19) + 17; // two and a half move buffers and a bit

std::string RandomBytes(size_t cb, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(cb, '\0');
    for (char &c : bytes) {
        c = static_cast<char>(generator());
    }
    return bytes;
}

void WriteBytes(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TagLib::ByteVector Vector(const std::string &bytes)
{
    return TagLib::ByteVector(bytes.data(), static_cast<unsigned int>(bytes.size()));
}

struct CEditCase {
    const char *pszName;
    bool bRemove; // removeBlock(start, cbReplace) instead of insert(data, start, cbReplace)
    size_t start;
    size_t cbData;
    size_t cbReplace;
};

const CEditCase kEdits[] = {
    {"grow_in_the_middle", false, 1000, 3000, 100},
    {"grow_by_more_than_the_buffer", false, 10, (3u << 19) + 5, 0},
    {"replace_the_same_length", false, 500, 200, 200},
    {"shrink", false, 100, 10, 5000},
    {"append_at_the_end", false, kFileLength, 50, 0},
    {"remove_more_than_the_buffer", true, 7, (1u << 20) + 3, 0},
    {"remove_past_the_end", true, kFileLength - 10, 0, 100},
};

class TagFileStreamEdit : public testing::TestWithParam<CEditCase> {};

TEST_P(TagFileStreamEdit, MatchesTheSameEditInMemory)
{
    const CEditCase &edit = GetParam();
    CTempFolder dir;
    const std::string path = dir.File("file");
    std::string expected = RandomBytes(kFileLength, 1);
    WriteBytes(path, expected);
    const std::string data = RandomBytes(edit.cbData, 2);

    CTagFileStream stream(path);
    ASSERT_TRUE(stream.isOpen());
    if (edit.bRemove) {
        stream.removeBlock(edit.start, edit.cbReplace);
        expected.erase(edit.start, edit.cbReplace);
    } else {
        stream.insert(Vector(data), edit.start, edit.cbReplace);
        expected.replace(edit.start, edit.cbReplace, data);
    }
    EXPECT_EQ(stream.length(), static_cast<long>(expected.size()));
    ASSERT_TRUE(stream.Finish()) << std::strerror(stream.FailureErrno());
    EXPECT_TRUE(ReadFileBytes(path) == expected);
}

INSTANTIATE_TEST_SUITE_P(Edits, TagFileStreamEdit, testing::ValuesIn(kEdits), CaseName());

TEST(TagFileStream, ReadsAndWritesAtItsPosition)
{
    CTempFolder dir;
    const std::string path = dir.File("file");
    WriteBytes(path, "0123456789");
    CTagFileStream stream(path);
    stream.seek(-4, TagLib::IOStream::End);
    EXPECT_EQ(stream.readBlock(100), "6789");
    EXPECT_EQ(stream.tell(), 10);
    stream.seek(-20, TagLib::IOStream::Current);
    EXPECT_EQ(stream.tell(), 10); // before the start: refused
    EXPECT_EQ(stream.readBlock(1), TagLib::ByteVector());
    stream.seek(2);
    stream.writeBlock("ab");
    stream.seek(1, TagLib::IOStream::Current);
    EXPECT_EQ(stream.readBlock(2), "56");
    stream.seek(12);
    stream.writeBlock("z");
    stream.truncate(13);
    ASSERT_TRUE(stream.Finish());
    EXPECT_EQ(ReadFileBytes(path), std::string("01ab456789\0\0z", 13));
}

TEST(TagFileStream, KeepsTheFirstFailureAndStopsThere)
{
    CTagFileStream missing("/nonexistent/file");
    EXPECT_FALSE(missing.isOpen());
    EXPECT_EQ(missing.FailureErrno(), ENOENT);
    EXPECT_FALSE(missing.Finish());

    CTagFileStream full("/dev/full"); // every write: no space left on the device
    ASSERT_TRUE(full.isOpen());
    EXPECT_EQ(full.readBlock(4).size(), 0u); // a character device has no length
    full.writeBlock("tags");
    EXPECT_EQ(full.FailureErrno(), ENOSPC);
    full.insert("more", 0, 0);
    full.truncate(0);
    EXPECT_EQ(full.FailureErrno(), ENOSPC);
    EXPECT_EQ(full.tell(), 0);
    EXPECT_FALSE(full.Finish());
    EXPECT_EQ(full.FailureErrno(), ENOSPC);
}

} // namespace
