/*
 * Checks ReadFileList, which reads file names from a list file or from standard input, separated
 * by lines or by NUL bytes. Each test writes its list into a temporary folder, then compares the
 * returned names or the exact error text.
 */
#include "host/library/file_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_folder.h"

namespace {

void WriteFile(const std::string &path, const std::string &content)
{
    // The temporary stream is closed at the end of the statement, so the content is on file before
    // the list is read.
    std::ofstream(path, std::ios::binary) << content;
}

TEST(FileList, NamesAreSplitByLinesOrNulBytes)
{
    using namespace std::string_literals;
    struct Case {
        std::string content;
        bool bNulSeparated;
        std::vector<std::string> expected;
    };
    // Line mode drops the carriage return of a CRLF and skips lines of only white space, but keeps
    // leading spaces as part of the name. NUL mode skips empty names and keeps line breaks, even a
    // final carriage return. The s suffix keeps the NUL bytes in the literals.
    const Case cases[] = {
        {"a.flac\nRock/b c.flac\n", false, {"a.flac", "Rock/b c.flac"}},
        {"a\r\nb\r\n", false, {"a", "b"}},
        {"\n\n  \t\na\n\n", false, {"a"}},
        {" leading space\nno line end", false, {" leading space", "no line end"}},
        {"", false, {}},
        {"a\0b\0\0c"s, true, {"a", "b", "c"}},
        {"line\nbreak\r\0"s, true, {"line\nbreak\r"}},
    };
    const CTempFolder folder;
    for (const Case &c : cases) {
        WriteFile(folder.File("list"), c.content);
        std::vector<std::string> names;
        std::string error;
        EXPECT_TRUE(ReadFileList(folder.File("list"), c.bNulSeparated, names, error)) << error;
        EXPECT_EQ(names, c.expected);
    }
}

TEST(FileList, DashReadsStandardInput)
{
    const CTempFolder folder;
    WriteFile(folder.File("list"), "x.flac\ny.flac\n");
    // The real standard input is kept in nSaved and put back before the results are checked, so a
    // failed check cannot leave later tests reading the list.
    const int nSaved = dup(STDIN_FILENO);
    const int fd = open(folder.File("list").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    dup2(fd, STDIN_FILENO);
    close(fd);
    std::vector<std::string> names;
    std::string error;
    const bool bRead = ReadFileList("-", false, names, error);
    dup2(nSaved, STDIN_FILENO);
    close(nSaved);
    EXPECT_TRUE(bRead) << error;
    EXPECT_EQ(names, (std::vector<std::string>{"x.flac", "y.flac"}));
}

TEST(FileList, AListThatCannotBeReadIsAnError)
{
    using namespace std::string_literals;
    const CTempFolder folder;
    WriteFile(folder.File("binary"), "a\0b"s);
    struct Case {
        std::string path;
        std::string expected;
    };
    // A folder can be opened for reading and fails only at the read, hence its different message.
    const Case cases[] = {
        {folder.File("missing"),
         "cannot open the file list '" + folder.File("missing") + "': No such file or directory"},
        {folder.Path().string(), "cannot read the file list '" + folder.Path().string() + "': Is a directory"},
        {folder.File("binary"), "the file list '" + folder.File("binary") +
                                    "' holds NUL bytes: give -0 when the names are separated by NUL bytes"},
    };
    for (const Case &c : cases) {
        // A failed read has to leave the caller's names as they were.
        std::vector<std::string> names = {"kept"};
        std::string error;
        EXPECT_FALSE(ReadFileList(c.path, false, names, error));
        EXPECT_EQ(error, c.expected);
        EXPECT_EQ(names, std::vector<std::string>{"kept"});
    }
}

} // namespace
