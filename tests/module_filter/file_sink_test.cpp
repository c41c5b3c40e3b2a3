// The file sink: the named file is created empty at once and closed again.
#include <qrt/win32.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <qrt/strings.h>

#include <string>

#include "tests/support/module_fixture.h"
#include "tests/support/pcm_data.h"

namespace {

class FileSinkTest : public QuarnelModuleTest {
protected:
    void SetUp() override
    {
        QuarnelModuleTest::SetUp();
        m_converter = NewConverter();
        ASSERT_TRUE(m_converter.pFileSink);
    }

    HRESULT SetFileName(const std::string &path) const
    {
        return m_converter.pFileSink->SetFileName(Wide(path).c_str(), nullptr);
    }

    // The stored name, or "(none)".
    std::string CurFile() const
    {
        LPOLESTR pszName = nullptr;
        EXPECT_EQ(S_OK, m_converter.pFileSink->GetCurFile(&pszName, nullptr));
        if (pszName == nullptr) {
            return "(none)";
        }
        std::string name = qrt::ToUtf8(pszName);
        CoTaskMemFree(pszName);
        return name;
    }

    // A path in the test folder of exactly cchPath characters.
    std::string PathOfLength(size_t cchPath) const
    {
        const std::string dir = Path("");
        return dir + std::string(cchPath - dir.size(), 'n');
    }

    CConverter m_converter;
};

TEST_F(FileSinkTest, NoNameBeforeTheFirstCall)
{
    LPOLESTR pszName = reinterpret_cast<LPOLESTR>(0x1);
    AM_MEDIA_TYPE mt;
    std::memset(static_cast<void *>(&mt), 0xAB, sizeof(mt));
    EXPECT_EQ(S_OK, m_converter.pFileSink->GetCurFile(&pszName, &mt));
    EXPECT_EQ(nullptr, pszName);
    const AM_MEDIA_TYPE zero{};
    EXPECT_EQ(0, std::memcmp(&zero, &mt, sizeof(mt)));
    EXPECT_EQ(E_POINTER, m_converter.pFileSink->GetCurFile(nullptr, &mt));
}

TEST_F(FileSinkTest, ExistingFileIsTruncatedAndNotKeptOpen)
{
    const std::string path = Path("out.wav");
    WriteFileBytes(path, std::vector<BYTE>(1000, 0x55));
    ASSERT_EQ(S_OK, SetFileName(path));
    EXPECT_EQ(0u, std::filesystem::file_size(path));
    EXPECT_EQ(path, CurFile());
    AM_MEDIA_TYPE mt{};
    LPOLESTR pszName = nullptr;
    ASSERT_EQ(S_OK, m_converter.pFileSink->GetCurFile(&pszName, &mt));
    CoTaskMemFree(pszName);
    EXPECT_EQ(0u, mt.cbFormat);
    // No handle of the sink denies sharing any more.
    const HANDLE hFile = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(INVALID_HANDLE_VALUE, hFile);
    CloseHandle(hFile);
}

TEST_F(FileSinkTest, RefusedNamesAndFailedCreations)
{
    const std::string first = Path("first.wav");
    ASSERT_EQ(S_OK, SetFileName(first));
    // A NULL name changes nothing.
    EXPECT_EQ(E_POINTER, m_converter.pFileSink->SetFileName(nullptr, nullptr));
    EXPECT_EQ(first, CurFile());
    // One character past MAX_PATH is refused as a failure and not stored.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE), SetFileName(PathOfLength(MAX_PATH + 1)));
    EXPECT_EQ(static_cast<HRESULT>(0x800700CE), HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE));
    EXPECT_EQ(first, CurFile());
    EXPECT_FALSE(std::filesystem::exists(PathOfLength(MAX_PATH + 1)));
    // A name of exactly MAX_PATH characters is created.
    const std::string longest = PathOfLength(MAX_PATH);
    EXPECT_EQ(S_OK, SetFileName(longest));
    EXPECT_EQ(longest, CurFile());
    EXPECT_TRUE(std::filesystem::exists(longest));
    // A missing folder fails, and the name stays stored.
    const std::string missing = Path("no-such-folder/out.wav");
    EXPECT_EQ(static_cast<HRESULT>(0x80070003), SetFileName(missing));
    EXPECT_EQ(missing, CurFile());
}

TEST_F(FileSinkTest, FileHeldWithoutSharingFailsAfterThreeAttempts)
{
    const std::string path = Path("held.wav");
    WriteFileBytes(path, std::vector<BYTE>(10, 0x55));
    const HANDLE hHeld = CreateFileW(Wide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, hHeld);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION), SetFileName(path));
    const auto waited = std::chrono::steady_clock::now() - start;
    // Two pauses of 100 ms lie between the three attempts; a loose lower bound only.
    EXPECT_GE(waited, std::chrono::milliseconds(150));
    CloseHandle(hHeld);
    EXPECT_EQ(10u, std::filesystem::file_size(path));
    EXPECT_EQ(path, CurFile());
    EXPECT_EQ(S_OK, SetFileName(path));
    EXPECT_EQ(0u, std::filesystem::file_size(path));
}

} // namespace
