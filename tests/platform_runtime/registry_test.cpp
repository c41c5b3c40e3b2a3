// The registry: its calls, its file shared with a second process, and its
// survival of a writer that dies in the middle of an update.
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>

#include <qrt/registry.h>
#include <qrt/win32.h>

#include "test_support.h"

namespace {

// Exercises the registry calls within one process and then against helper processes that use the
// same file. Each test gets a temporary folder, and with it a registry file of its own. Keys are
// made through Create and string values go through SetString and GetString, while helpers read and
// write the same keys by command and answer with one line of text. The later tests cover what
// several processes rely on: updates that are saved whole or not at all, a lock that outlasts no
// dead writer, and a damaged file that stays as it was.
class RegistryTest : public ::testing::Test {
protected:
    // Opens the key if it exists and creates it otherwise. The caller owns the handle and must
    // close it. A failure is recorded but does not stop the test, and the result is then whatever
    // the call left in hKey.
    HKEY Create(HKEY hParent, const std::u16string &name, DWORD *pdwDisposition = nullptr)
    {
        HKEY hKey = nullptr;
        EXPECT_EQ(RegCreateKeyExW(hParent, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, pdwDisposition),
                  ERROR_SUCCESS);
        return hKey;
    }
    // The size is in bytes and includes the terminator, so "x" is stored as (1 + 1) * 2 = 4 bytes.
    LSTATUS SetString(HKEY hKey, const char16_t *name, const std::u16string &text)
    {
        return RegSetValueExW(hKey, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                              static_cast<DWORD>((text.size() + 1) * 2));
    }
    // An empty result can mean a failure, a value that is not a string, or an empty string.
    // Callers look at status to tell a failure apart. Text must fit 256 units with its terminator.
    std::u16string GetString(HKEY hKey, const char16_t *name, LSTATUS &status)
    {
        WCHAR text[256] = {};
        DWORD cb = sizeof(text);
        DWORD type = REG_NONE;
        status = RegQueryValueExW(hKey, name, nullptr, &type, reinterpret_cast<BYTE *>(text), &cb);
        return status == ERROR_SUCCESS && type == REG_SZ ? std::u16string(text) : std::u16string();
    }
    // The lock file sits next to the registry file, under the same name with ".lock" added.
    bool LockFileLeft() const
    {
        struct stat st {};
        return stat((m_dir.RegistryFile() + ".lock").c_str(), &st) == 0;
    }

    CTempDir m_dir;
};

TEST_F(RegistryTest, KeysAndValuesRoundTripIgnoringCase)
{
    DWORD dwDisposition = 0;
    // Creates the missing parents as well: the next call finds the middle key already there, under
    // another case.
    HKEY hKey = Create(HKEY_CLASSES_ROOT, u"CLSID\\{ABC}\\InprocServer32", &dwDisposition);
    EXPECT_EQ(dwDisposition, REG_CREATED_NEW_KEY);
    RegCloseKey(Create(HKEY_CLASSES_ROOT, u"clsid\\{abc}", &dwDisposition));
    EXPECT_EQ(dwDisposition, REG_OPENED_EXISTING_KEY);

    const BYTE binary[] = {0, 1, 2, 0xFF};
    const DWORD dword = 0x200000;
    // A null name means the key's default value, which is read back below through an empty name.
    ASSERT_EQ(SetString(hKey, nullptr, u"/opt/module.so"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(hKey, u"ThreadingModel", u"Both"), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(hKey, u"Merit", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&dword), 4), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(hKey, u"Data", 0, REG_BINARY, binary, sizeof(binary)), ERROR_SUCCESS);
    RegCloseKey(hKey);

    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"ClSiD\\{aBc}\\INPROCSERVER32", 0, KEY_READ, &hKey), ERROR_SUCCESS);
    LSTATUS status = 0;
    EXPECT_EQ(GetString(hKey, u"", status), u"/opt/module.so");
    EXPECT_EQ(GetString(hKey, u"threadingmodel", status), u"Both");
    DWORD type = 0;
    DWORD value = 0;
    DWORD cb = sizeof(value);
    EXPECT_EQ(RegQueryValueExW(hKey, u"MERIT", nullptr, &type, reinterpret_cast<BYTE *>(&value), &cb), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(value, dword);

    // With no buffer the call only reports the size. The size goes in as capacity and comes out as
    // length, so it is set again before each query.
    cb = 0;
    EXPECT_EQ(RegQueryValueExW(hKey, u"Data", nullptr, &type, nullptr, &cb), ERROR_SUCCESS);
    EXPECT_EQ(cb, sizeof(binary));
    BYTE small[2];
    cb = sizeof(small);
    // Two bytes cannot hold four. The call fails, but it still reports the size needed.
    EXPECT_EQ(RegQueryValueExW(hKey, u"Data", nullptr, &type, small, &cb), ERROR_MORE_DATA);
    EXPECT_EQ(cb, sizeof(binary));
    BYTE whole[8];
    cb = sizeof(whole);
    EXPECT_EQ(RegQueryValueExW(hKey, u"Data", nullptr, &type, whole, &cb), ERROR_SUCCESS);
    EXPECT_EQ(std::memcmp(whole, binary, sizeof(binary)), 0);

    EXPECT_EQ(RegDeleteValueW(hKey, u"merit"), ERROR_SUCCESS);
    // With no output pointers at all, the query only tests whether the value exists.
    EXPECT_EQ(RegQueryValueExW(hKey, u"Merit", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueW(hKey, u"Merit"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(hKey);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{other}", 0, KEY_READ, &hKey), ERROR_FILE_NOT_FOUND);
    // hKey still held the closed handle before these calls, so null shows that a failed open
    // clears it.
    EXPECT_EQ(hKey, nullptr);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"CLSID", 0, KEY_READ, &hKey), ERROR_FILE_NOT_FOUND)
        << "each root is a tree of its own";
}

TEST_F(RegistryTest, EnumeratesSubkeysInNameOrder)
{
    HKEY hKey = Create(HKEY_CLASSES_ROOT, u"Enum");
    // Created out of order, so the list below can only come from sorting by name.
    for (const char16_t *name : {u"beta", u"Alpha", u"gamma"}) {
        RegCloseKey(Create(hKey, name));
    }
    std::vector<std::u16string> names;
    WCHAR name[16];
    // Goes in as the capacity with the terminator and comes out as the length without it. Unless
    // it is reset after each name, the next call would see a smaller buffer than there is.
    DWORD cch = 16;
    for (DWORD i = 0; RegEnumKeyExW(hKey, i, name, &cch, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS; ++i) {
        EXPECT_EQ(cch, std::char_traits<char16_t>::length(name));
        names.emplace_back(name);
        cch = 16;
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Alpha", u"beta", u"gamma"}));
    // "Alpha" needs five units and a terminator, so three are too few.
    cch = 3;
    EXPECT_EQ(RegEnumKeyExW(hKey, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    cch = 16;
    // Three subkeys have indexes 0 to 2, so index 3 is the first past the end.
    EXPECT_EQ(RegEnumKeyExW(hKey, 3, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    RegCloseKey(hKey);
}

TEST_F(RegistryTest, DeletingKeysAndTrees)
{
    HKEY hLeaf = Create(HKEY_CLASSES_ROOT, u"Tree\\Branch\\Leaf");
    ASSERT_EQ(SetString(hLeaf, u"v", u"x"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u"Tree\\Branch"), ERROR_ACCESS_DENIED) << "it has a subkey";
    // hLeaf stays open while its key is deleted by path. Using it then reports the deletion, but
    // the handle still has to be closed, and only a second close finds it invalid.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, u"Tree\\Branch\\Leaf"), ERROR_SUCCESS);
    LSTATUS status = 0;
    GetString(hLeaf, u"v", status);
    EXPECT_EQ(status, static_cast<LSTATUS>(ERROR_KEY_DELETED));
    RegCloseKey(hLeaf);
    EXPECT_EQ(RegCloseKey(hLeaf), static_cast<LSTATUS>(ERROR_INVALID_HANDLE));

    RegCloseKey(Create(HKEY_CLASSES_ROOT, u"Tree\\Branch\\Leaf\\Deeper"));
    // Unlike RegDeleteKeyW, this removes a key together with all its subkeys, and the name matches
    // in any case.
    EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"tree"), ERROR_SUCCESS);
    HKEY hKey = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Tree", 0, KEY_READ, &hKey), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"Tree"), ERROR_FILE_NOT_FOUND);

    hKey = Create(HKEY_CLASSES_ROOT, u"Kept");
    RegCloseKey(Create(hKey, u"Child"));
    ASSERT_EQ(SetString(hKey, u"v", u"x"), ERROR_SUCCESS);
    // With no subkey name the contents go but the key stays. The query below therefore reports a
    // missing value and not a deleted key.
    EXPECT_EQ(RegDeleteTreeW(hKey, nullptr), ERROR_SUCCESS) << "empties the key itself";
    GetString(hKey, u"v", status);
    EXPECT_EQ(status, static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
    RegCloseKey(hKey);
}

TEST_F(RegistryTest, ASecondProcessSeesChangesBothWays)
{
    // Mixes spaces, a percent sign, a backslash and characters outside ASCII, all of which must
    // survive being stored in a text file and read by another process.
    const std::u16string text = u"Grüße 100% \\ @ \U0001F3B5";
    HKEY hKey = Create(HKEY_CLASSES_ROOT, u"Shared\\Käse Kuchen");
    ASSERT_EQ(SetString(hKey, u"Name with spaces", text), ERROR_SUCCESS);
    // The helper asks in lower case and in UTF-8, so both the conversion and the matching that
    // ignores case have to work across processes.
    EXPECT_EQ(RunHelper({"reg-get", "Shared\\k\xC3\xA4se kuchen", "name with spaces"}), qrt::ToUtf8(text));

    // hKey stays open during the helper's write. The reads below must pick up the new value
    // through it, and the helper must not have dropped the value written earlier.
    EXPECT_EQ(RunHelper({"reg-set", "Shared\\K\xC3\xA4se Kuchen", "FromHelper", "written elsewhere"}), "ok");
    LSTATUS status = 0;
    EXPECT_EQ(GetString(hKey, u"FromHelper", status), u"written elsewhere");
    EXPECT_EQ(GetString(hKey, u"Name with spaces", status), text);
    RegCloseKey(hKey);
}

TEST_F(RegistryTest, ConcurrentWritersInSeveralProcessesLoseNoUpdate)
{
    const std::vector<std::string> prefixes = {"a", "b", "c"};
    std::vector<std::unique_ptr<CHelperProcess>> writers;
    for (const std::string &prefix : prefixes) {
        writers.push_back(
            std::make_unique<CHelperProcess>(std::vector<std::string>{"reg-set-many", "Concurrent", prefix, "40"}));
    }
    // The helpers are already running, so either side may be the one that creates this key.
    HKEY hKey = Create(HKEY_CLASSES_ROOT, u"Concurrent");
    for (DWORD i = 0; i < 40; ++i) {
        ASSERT_EQ(RegSetValueExW(hKey, qrt::ToUtf16("own" + std::to_string(i)).c_str(), 0, REG_DWORD,
                                 reinterpret_cast<const BYTE *>(&i), sizeof(i)),
                  ERROR_SUCCESS);
    }
    // Waits for each helper to report, so its writes are finished before the values are checked.
    for (auto &writer : writers) {
        EXPECT_EQ(writer->ReadLine(), "ok");
    }
    // Four writers with 40 values each make 160. A writer that saved from a stale copy would erase
    // values that another had just added.
    for (const std::string prefix : {"a", "b", "c", "own"}) {
        for (DWORD i = 0; i < 40; ++i) {
            // Outside the range 0 to 39, so a failed read cannot pass for a stored value.
            DWORD value = 0xFFFF;
            DWORD cb = sizeof(value);
            EXPECT_EQ(RegQueryValueExW(hKey, qrt::ToUtf16(prefix + std::to_string(i)).c_str(), nullptr, nullptr,
                                       reinterpret_cast<BYTE *>(&value), &cb),
                      ERROR_SUCCESS)
                << prefix << i;
            EXPECT_EQ(value, i);
        }
    }
    RegCloseKey(hKey);
}

// Each helper deletes and re-creates one shared key in every update, as a
// registration does: no update sees another's half, none loses its keys, and
// a reader never finds the shared key missing.
TEST_F(RegistryTest, UpdatesInSeveralProcessesDoNotInterleave)
{
    const std::vector<std::string> prefixes = {"a", "b", "c", "d", "e", "f"};
    constexpr DWORD kRounds = 20;
    // Made before the helpers start, so the reader below has a complete key from its first pass.
    HKEY hShared = Create(HKEY_CLASSES_ROOT, u"Replaced\\Shared");
    for (DWORD i = 0; i < 10; ++i) {
        ASSERT_EQ(RegSetValueExW(hShared, qrt::ToUtf16("v" + std::to_string(i)).c_str(), 0, REG_DWORD,
                                 reinterpret_cast<const BYTE *>(&i), sizeof(i)),
                  ERROR_SUCCESS);
    }
    RegCloseKey(hShared);
    std::vector<std::unique_ptr<CHelperProcess>> writers;
    for (const std::string &prefix : prefixes) {
        writers.push_back(std::make_unique<CHelperProcess>(
            std::vector<std::string>{"reg-replace", "Replaced", prefix, std::to_string(kRounds)}));
    }
    // A helper may replace the key between the open and the query. The query must succeed even
    // then, so a handle has to reach the key that was created anew. v9 is the last value written
    // above.
    for (int iRead = 0; iRead < 200; ++iRead) {
        HKEY hKey = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Replaced\\Shared", 0, KEY_READ, &hKey), ERROR_SUCCESS) << iRead;
        EXPECT_EQ(RegQueryValueExW(hKey, u"v9", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS) << iRead;
        RegCloseKey(hKey);
    }
    for (auto &writer : writers) {
        EXPECT_EQ(writer->ReadLine(), "ok");
    }
    // Six helpers with 20 rounds each leave 120 keys, from a0 to f19, and each holds the number of
    // its round.
    for (const std::string &prefix : prefixes) {
        for (DWORD round = 0; round < kRounds; ++round) {
            const std::string key = "Replaced\\" + prefix + std::to_string(round);
            DWORD value = 0xFFFF;
            DWORD cb = sizeof(value);
            HKEY hKey = nullptr;
            ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, qrt::ToUtf16(key).c_str(), 0, KEY_READ, &hKey), ERROR_SUCCESS)
                << key;
            EXPECT_EQ(RegQueryValueExW(hKey, u"round", nullptr, nullptr, reinterpret_cast<BYTE *>(&value), &cb),
                      ERROR_SUCCESS);
            EXPECT_EQ(value, round);
            RegCloseKey(hKey);
        }
    }
    // The lock file is removed once the last writer is done.
    EXPECT_FALSE(LockFileLeft());
}

TEST_F(RegistryTest, AnUpdateIsSeenWholeOrNotAtAll)
{
    ASSERT_EQ(QrtRegistryBeginUpdate(), ERROR_SUCCESS);
    HKEY hKey = Create(HKEY_CLASSES_ROOT, u"Pending");
    ASSERT_EQ(SetString(hKey, u"Name", u"draft"), ERROR_SUCCESS);
    LSTATUS status = 0;
    EXPECT_EQ(GetString(hKey, u"Name", status), u"draft") << "the updating thread sees its changes";
    // Error 2 is ERROR_FILE_NOT_FOUND. The helper answers while the update is still open, so
    // readers do not wait for it to end.
    EXPECT_EQ(RunHelper({"reg-get", "Pending", "Name"}), "error 2") << "other processes do not";
    // FALSE discards the update. The key created inside it is gone, and the handle to it reports a
    // deleted key.
    ASSERT_EQ(QrtRegistryEndUpdate(FALSE), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(hKey, u"Name", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
    RegCloseKey(hKey);

    // Updates nest, and each begin needs an end of its own.
    ASSERT_EQ(QrtRegistryBeginUpdate(), ERROR_SUCCESS);
    ASSERT_EQ(QrtRegistryBeginUpdate(), ERROR_SUCCESS);
    hKey = Create(HKEY_CLASSES_ROOT, u"Pending");
    ASSERT_EQ(SetString(hKey, u"Name", u"kept"), ERROR_SUCCESS);
    ASSERT_EQ(QrtRegistryEndUpdate(TRUE), ERROR_SUCCESS);
    EXPECT_EQ(RunHelper({"reg-get", "Pending", "Name"}), "error 2") << "saved only at the outermost end";
    ASSERT_EQ(QrtRegistryEndUpdate(TRUE), ERROR_SUCCESS);
    EXPECT_EQ(RunHelper({"reg-get", "Pending", "Name"}), "kept");
    RegCloseKey(hKey);
    // Both updates have ended by now, so one more end has nothing to match and is refused.
    EXPECT_EQ(QrtRegistryEndUpdate(TRUE), static_cast<LSTATUS>(ERROR_INVALID_FUNCTION));
}

TEST_F(RegistryTest, AWriterDyingMidUpdateLeavesTheRegistryWhole)
{
    HKEY hKey = Create(HKEY_CLASSES_ROOT, u"Survivor");
    ASSERT_EQ(SetString(hKey, u"Before", u"kept"), ERROR_SUCCESS);

    // The helper's file size limit lets it write only part of the new file.
    CHelperProcess writer({"reg-die-writing", "Survivor", "Huge", "1000000", "65536"});
    // Wait gives a raw process status, which has to be read with the W macros.
    const int status = writer.Wait();
    ASSERT_TRUE(WIFSIGNALED(status));
    // The kernel raises SIGXFSZ when a write would go past the file size limit.
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    struct stat st {};
    // New contents go to a separate ".tmp" file first, so the registry file itself is untouched
    // when the writer dies. The partial file stops exactly at the limit of 65536 bytes.
    ASSERT_EQ(stat((m_dir.RegistryFile() + ".tmp").c_str(), &st), 0) << "the writer died while writing";
    EXPECT_EQ(st.st_size, 65536);

    LSTATUS result = 0;
    EXPECT_EQ(GetString(hKey, u"Before", result), u"kept");
    EXPECT_EQ(RegQueryValueExW(hKey, u"Huge", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(LockFileLeft()) << "the writer died holding the lock";
    // The lock file is still there, yet this write must succeed. Its presence alone therefore
    // cannot mean that the lock is held, or one dead writer would block all later ones.
    ASSERT_EQ(SetString(hKey, u"After", u"written"), ERROR_SUCCESS);
    EXPECT_EQ(RunHelper({"reg-get", "Survivor", "After"}), "written");
    EXPECT_FALSE(LockFileLeft()) << "the next writer took the lock and removed it";
    RegCloseKey(hKey);
}

TEST_F(RegistryTest, ADamagedFileIsReportedAndNeverOverwritten)
{
    const std::string damaged = "quarnel-registry 1\nK HKEY_CLASSES_ROOT\nV half";
    WriteFileText(m_dir.RegistryFile(), damaged);
    HKEY hKey = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Any", 0, KEY_READ, &hKey), static_cast<LSTATUS>(ERROR_BADDB));
    // Creating a key must fail as opening does. Starting afresh from an empty registry would
    // replace what is left of the damaged file.
    EXPECT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"Any", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
              static_cast<LSTATUS>(ERROR_BADDB));
    // Compared byte for byte, so even a partial repair or an added line would fail the test.
    EXPECT_EQ(ReadFileText(m_dir.RegistryFile()), damaged);
    EXPECT_FALSE(LockFileLeft()) << "the failed update let go of the lock";
}

TEST_F(RegistryTest, WithoutTheVariableItLivesUnderTheDataFolder)
{
    const std::string data = m_dir.File("data");
    // With the variable gone, the path is built from XDG_DATA_HOME as quarnel/registry below it.
    // The folders are not made here, so the first write has to create them.
    unsetenv("QUARNEL_REGISTRY");
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    HKEY hKey = Create(HKEY_CLASSES_ROOT, u"Located");
    RegCloseKey(hKey);
    unsetenv("XDG_DATA_HOME");
    // The environment belongs to the whole process, so the variable is pointed back at the
    // temporary file before the test ends.
    setenv("QUARNEL_REGISTRY", m_dir.RegistryFile().c_str(), 1);
    // The file is text, so the key's name can be looked up in it directly.
    EXPECT_NE(ReadFileText(data + "/quarnel/registry").find("Located"), std::string::npos);
}

} // namespace
