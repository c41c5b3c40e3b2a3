// Win32 files: creation dispositions, error codes, share modes within and
// between processes, partial writes, the file pointer and _wfopen_s.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>

#include <qrt/win32.h>

#include "test_support.h"

namespace {

// Short forms that keep each row of the case tables on one line.
constexpr DWORD R = GENERIC_READ;
constexpr DWORD W = GENERIC_WRITE;
constexpr DWORD SR = FILE_SHARE_READ;
constexpr DWORD SW = FILE_SHARE_WRITE;
constexpr DWORD SD = FILE_SHARE_DELETE;

class FileTest : public ::testing::Test {
protected:
    HANDLE Open(const std::string &name, DWORD access, DWORD share, DWORD disposition)
    {
        return CreateFileW(m_dir.WideFile(name).c_str(), access, share, nullptr, disposition, 0, nullptr);
    }

    CTempDir m_dir;
};

TEST_F(FileTest, DispositionsCreateOpenAndTruncate)
{
    WriteFileText(m_dir.File("existing"), "content");
    struct Case {
        const char *name;
        DWORD disposition;
        bool opens;
        DWORD lastError;
        std::string contentAfter; // "-" when no file should exist
    };
    // OPEN_ALWAYS and CREATE_ALWAYS succeed on an existing file and yet set ERROR_ALREADY_EXISTS,
    // so the last error alone does not mean failure; the handle decides.
    const Case cases[] = {
        {"existing", CREATE_NEW, false, ERROR_FILE_EXISTS, "content"},
        {"new1", CREATE_NEW, true, ERROR_SUCCESS, ""},
        {"existing", OPEN_EXISTING, true, ERROR_SUCCESS, "content"},
        {"missing1", OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, "-"},
        {"existing", OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "content"},
        {"new2", OPEN_ALWAYS, true, ERROR_SUCCESS, ""},
        {"missing2", TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, "-"},
        {"existing", TRUNCATE_EXISTING, true, ERROR_SUCCESS, ""},
        {"existing", CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
        {"new3", CREATE_ALWAYS, true, ERROR_SUCCESS, ""},
    };
    for (const Case &c : cases) {
        // Written afresh for each case, since TRUNCATE_EXISTING and CREATE_ALWAYS leave the file
        // empty.
        WriteFileText(m_dir.File("existing"), "content");
        // A value no case expects, to prove that CreateFileW sets the last error on success too.
        SetLastError(12345);
        HANDLE h = Open(c.name, R | W, 0, c.disposition);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << c.name << " " << c.disposition;
        EXPECT_EQ(GetLastError(), c.lastError) << c.name << " " << c.disposition;
        if (h != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(CloseHandle(h));
        }
        struct stat st {};
        // Tells a missing file from an empty one, which would both read as no content.
        const bool exists = stat(m_dir.File(c.name).c_str(), &st) == 0;
        EXPECT_EQ(exists ? ReadFileText(m_dir.File(c.name)) : "-", c.contentAfter) << c.name << " " << c.disposition;
    }
}

TEST_F(FileTest, FailuresGiveTheirWin32Codes)
{
    ASSERT_EQ(mkdir(m_dir.File("folder").c_str(), 0700), 0);
    // 0xDC00 is a low surrogate without its high half, so the name is not valid UTF-16 and has no
    // UTF-8 form.
    const char16_t badName[] = {u'/', u't', u'm', u'p', u'/', 0xDC00, 0};
    struct Case {
        std::u16string name;
        DWORD access;
        DWORD disposition;
        DWORD expected;
    };
    // A missing folder gives ERROR_PATH_NOT_FOUND, while a missing file in an existing folder
    // gives ERROR_FILE_NOT_FOUND. Truncating needs write access, so asking for it with R is a bad
    // parameter, as is the unknown disposition 9. The file "any" does not exist, so these two
    // cases also show that the arguments are checked before the file is looked up.
    const Case cases[] = {
        {m_dir.WideFile("no-folder/file"), R, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {m_dir.WideFile("no-folder/file"), W, CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
        {m_dir.WideFile("no-file"), R, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
        {m_dir.WideFile("folder"), R, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {m_dir.WideFile("folder"), W, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {badName, W, CREATE_ALWAYS, ERROR_INVALID_NAME},
        {u"", R, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {m_dir.WideFile("any"), R, TRUNCATE_EXISTING, ERROR_INVALID_PARAMETER},
        {m_dir.WideFile("any"), R, 9, ERROR_INVALID_PARAMETER},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CreateFileW(c.name.c_str(), c.access, 0, nullptr, c.disposition, 0, nullptr), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.expected) << qrt::ToUtf8(c.name);
    }
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(ErrnoMapping, GivesTheWin32Codes)
{
    // Several errno values share one code: EACCES, EPERM and EROFS all mean access denied. ENOENT
    // maps to ERROR_FILE_NOT_FOUND, so the ERROR_PATH_NOT_FOUND that CreateFileW gives for a
    // missing folder cannot come from errno alone.
    const std::pair<int, DWORD> cases[] = {
        {ENOENT, ERROR_FILE_NOT_FOUND},
        {ENOTDIR, ERROR_PATH_NOT_FOUND},
        {EACCES, ERROR_ACCESS_DENIED},
        {EPERM, ERROR_ACCESS_DENIED},
        {ENOSPC, ERROR_DISK_FULL},
        {EDQUOT, ERROR_DISK_FULL},
        {EEXIST, ERROR_FILE_EXISTS},
        {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
        {EBADF, ERROR_INVALID_HANDLE},
        {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
        {EFBIG, ERROR_FILE_TOO_LARGE},
        {EROFS, ERROR_ACCESS_DENIED},
        {0, ERROR_SUCCESS},
    };
    for (const auto &[err, code] : cases) {
        EXPECT_EQ(QrtWin32ErrorFromErrno(err), code) << err;
    }
}

struct ShareCase {
    std::vector<std::pair<DWORD, DWORD>> held; // access, share of handles already open
    DWORD access;
    DWORD share;
    bool violation;
};

// Sharing is checked both ways: each held handle must allow the new access, and the new share mode
// must allow each held access. A held {W, SR} lets in a reader that shares writing, but not a
// second writer. A held {R | W, SR | SW} allows reading, yet R with only SR fails because the new
// handle does not tolerate the writer. A handle with no access conflicts with nothing.
const ShareCase kShareCases[] = {
    {{{R, 0}}, R, SR | SW, true},
    {{{R, SR}}, R, SR, false},
    {{{W, SR}}, R, SR | SW, false},
    {{{W, SR}}, W, SR | SW, true},
    {{{R | W, SR | SW}}, R, SR, true},
    {{{R, SR}}, R | W, SR, true},
    {{{R | W, SR | SW}}, R | W, SR | SW, false},
    {{{0, 0}}, R, 0, false},
    {{{R, 0}}, 0, 0, false},
    {{{W, SW}, {W, SW}}, W, SW, false},
    {{{W, SW}, {W, SW}}, W, 0, true},
    {{{W, SW}, {W, SW}}, R, SW, true},
};

TEST_F(FileTest, ShareModesDecideWhetherASecondHandleOpens)
{
    for (size_t i = 0; i < std::size(kShareCases); ++i) {
        const ShareCase &c = kShareCases[i];
        std::vector<HANDLE> held;
        for (const auto &[access, share] : c.held) {
            // OPEN_ALWAYS creates the file the first time and reuses it in later cases. Where a
            // case holds two handles, they must be compatible with each other as well.
            held.push_back(Open("shared", access, share, OPEN_ALWAYS));
            ASSERT_NE(held.back(), INVALID_HANDLE_VALUE) << "case " << i;
        }
        HANDLE h = Open("shared", c.access, c.share, OPEN_EXISTING);
        EXPECT_EQ(h == INVALID_HANDLE_VALUE, c.violation) << "case " << i;
        if (h == INVALID_HANDLE_VALUE) {
            EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION) << "case " << i;
        } else {
            CloseHandle(h);
        }
        // A handle left open would take part in the next case and change its outcome.
        for (HANDLE other : held) {
            CloseHandle(other);
        }
    }
}

TEST_F(FileTest, AHandleInAnotherProcessCausesASharingViolation)
{
    WriteFileText(m_dir.File("held"), "keep me");
    struct Case {
        DWORD heldAccess;
        DWORD heldShare;
        DWORD access;
        DWORD share;
        DWORD disposition;
        bool violation;
    };
    const Case cases[] = {
        {W, 0, W, SR | SW | SD, CREATE_ALWAYS, true},
        {R, SR, R, SR, OPEN_EXISTING, false},
        {R, SR, W, SR | SW, CREATE_ALWAYS, true},
    };
    for (const Case &c : cases) {
        // The access and share values travel as decimal text on the helper's command line.
        CHelperProcess helper({"hold", m_dir.File("held"), std::to_string(c.heldAccess), std::to_string(c.heldShare)});
        // Waits until the helper reports that it has the file open; without this the local open
        // could win the race and succeed.
        ASSERT_EQ(helper.ReadLine(), "held");
        HANDLE h = Open("held", c.access, c.share, c.disposition);
        EXPECT_EQ(h == INVALID_HANDLE_VALUE, c.violation);
        if (h == INVALID_HANDLE_VALUE) {
            EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
            // The share check therefore has to come before the truncation.
            EXPECT_EQ(ReadFileText(m_dir.File("held")), "keep me") << "a refused CREATE_ALWAYS truncates nothing";
        } else {
            CloseHandle(h);
        }
        helper.WriteLine("release");
        // Waits for the helper to exit, so that its handle is gone before the next case opens the
        // file.
        helper.Wait();
    }
    // Asks for exclusive access, which any handle still held by a helper would block.
    HANDLE h = Open("held", W, 0, CREATE_ALWAYS);
    EXPECT_NE(h, INVALID_HANDLE_VALUE) << "the helper's handle is gone";
    CloseHandle(h);
}

TEST_F(FileTest, DeletingHonoursFileShareDelete)
{
    WriteFileText(m_dir.File("victim"), "x");
    // SR alone does not permit deletion while this handle is open.
    HANDLE h = Open("victim", R, SR, OPEN_EXISTING);
    EXPECT_FALSE(DeleteFileW(m_dir.WideFile("victim").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    CloseHandle(h);
    // With SD added the file can be deleted under the open handle. The name is tested again only
    // after the handle is closed, because Win32 may keep a deleted file's name until then.
    h = Open("victim", R, SR | SD, OPEN_EXISTING);
    EXPECT_TRUE(DeleteFileW(m_dir.WideFile("victim").c_str()));
    CloseHandle(h);
    EXPECT_FALSE(DeleteFileW(m_dir.WideFile("victim").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FileTest, AWriteCutShortReportsTheBytesThatReachedTheFile)
{
    const std::string path = m_dir.File("limited");
    // The expected line is a failed result, the 10000 bytes written before the limit, and the
    // error. The size check that follows confirms that the partial data stayed in the file.
    EXPECT_EQ(RunHelper({"write-limited", path, "10000", "25000"}), "0 10000 " + std::to_string(ERROR_FILE_TOO_LARGE));
    EXPECT_EQ(ReadFileText(path).size(), 10000u);

    // On Linux each write to this device fails with ENOSPC, which gives a full disk without
    // filling one.
    HANDLE h = CreateFileW(u"/dev/full", W, SR | SW, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Not zero, so the check below proves that a failed write resets the count.
    DWORD written = 99;
    EXPECT_FALSE(WriteFile(h, "abc", 3, &written, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_EQ(written, 0u);
    CloseHandle(h);
}

TEST_F(FileTest, ReadWriteSeekAndSize)
{
    HANDLE h = Open("data", R | W, 0, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
    EXPECT_EQ(n, 10u);
    // Reading three bytes from offset 2 gives "234" and leaves the pointer at 5.
    EXPECT_EQ(SetFilePointer(h, 2, nullptr, FILE_BEGIN), 2u);
    char buffer[16] = {};
    ASSERT_TRUE(ReadFile(h, buffer, 3, &n, nullptr));
    EXPECT_EQ(std::string(buffer, n), "234");
    // Four back from the end of 10 bytes is 6. Seven back from there would be -1, so that seek
    // fails and leaves the pointer at 6, which is where SetEndOfFile then cuts the file.
    EXPECT_EQ(SetFilePointer(h, -4, nullptr, FILE_END), 6u);
    EXPECT_EQ(SetFilePointer(h, -7, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    ASSERT_TRUE(SetEndOfFile(h));
    LARGE_INTEGER size{};
    ASSERT_TRUE(GetFileSizeEx(h, &size));
    EXPECT_EQ(size.QuadPart, 6);
    // Reading at the end succeeds with zero bytes; it is not an error.
    ASSERT_TRUE(ReadFile(h, buffer, sizeof(buffer), &n, nullptr));
    EXPECT_EQ(n, 0u) << "at the end of the file";

    // Beyond 4 GiB: the high part carries the upper 32 bits.
    LONG high = 1;
    // The target is 2^32 + 16. The low half is returned and the high half comes back through the
    // pointer. Writing one byte there makes the file 2^32 + 17 bytes long.
    EXPECT_EQ(SetFilePointer(h, 16, &high, FILE_BEGIN), 16u);
    EXPECT_EQ(high, 1);
    ASSERT_TRUE(WriteFile(h, "z", 1, &n, nullptr));
    LARGE_INTEGER move{};
    LARGE_INTEGER position{};
    // A zero move from the end reads the size back as a 64-bit position.
    ASSERT_TRUE(SetFilePointerEx(h, move, &position, FILE_END));
    EXPECT_EQ(position.QuadPart, (LONGLONG{1} << 32) + 17);
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_END), INVALID_SET_FILE_POINTER)
        << "without a high part the position must fit in 32 bits";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    CloseHandle(h);

    h = Open("data", R, SR, OPEN_EXISTING);
    // The handle was opened for reading only; writing and moving the end both need write access.
    EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(SetEndOfFile(h));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(h);
}

TEST_F(FileTest, WfopenOpensUnsharedStreams)
{
    FILE *file = nullptr;
    ASSERT_EQ(_wfopen_s(&file, m_dir.WideFile("stream").c_str(), u"wb"), 0);
    EXPECT_EQ(std::fputs("hello", file), 1);
    // Fails although this open offers to share reading and writing, because the stream's own mode
    // decides.
    EXPECT_EQ(Open("stream", R, SR | SW, OPEN_EXISTING), INVALID_HANDLE_VALUE) << "a writing stream shares nothing";
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    std::fclose(file);

    // Appending adds 6 bytes to the 5 of "hello", which makes the 11 read back below. Each stream
    // is closed before the next opens, so the buffered text reaches the file and the share lock is
    // gone.
    ASSERT_EQ(_wfopen_s(&file, m_dir.WideFile("stream").c_str(), u"ab"), 0);
    std::fputs(" world", file);
    std::fclose(file);
    ASSERT_EQ(_wfopen_s(&file, m_dir.WideFile("stream").c_str(), u"rb"), 0);
    HANDLE reader = Open("stream", R, SR, OPEN_EXISTING);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE) << "a reading stream shares reading";
    CloseHandle(reader);
    // Zeroed, so the 11 bytes read are already terminated for the string comparison.
    char text[32] = {};
    EXPECT_EQ(std::fread(text, 1, sizeof(text), file), 11u);
    EXPECT_STREQ(text, "hello world");
    std::fclose(file);

    // Starts non-null to prove that a failed open clears the pointer.
    file = reinterpret_cast<FILE *>(&file);
    EXPECT_EQ(_wfopen_s(&file, m_dir.WideFile("no-folder/x").c_str(), u"wb"), ENOENT);
    EXPECT_EQ(file, nullptr);
    // Failures come back as errno values, not Win32 codes; an unknown mode is EINVAL even though
    // the file exists.
    EXPECT_EQ(_wfopen_s(&file, m_dir.WideFile("stream").c_str(), u"q"), EINVAL);
}

} // namespace
