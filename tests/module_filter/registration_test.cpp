// Registration into the private registry and its removal.
#include <qds/uuids.h>
#include <qrt/registry.h>

#include <qrt/strings.h>

#include <string>

#include "tests/support/module_fixture.h"

namespace {

// The tests read keys below HKEY_CLASSES_ROOT and compare them with the module's class. The first
// two do not register anything themselves, so they rely on the fixture having registered the
// module before the test body runs.
class RegistrationTest : public QuarnelModuleTest {};

std::u16string GuidText(REFGUID guid)
{
    // CHARS_IN_GUID counts the braces and the terminating null, so the text fits exactly.
    WCHAR szGuid[CHARS_IN_GUID] = {};
    StringFromGUID2(guid, szGuid, CHARS_IN_GUID);
    return szGuid;
}

std::u16string ClassKey() { return u"CLSID\\" + GuidText(CLSID_QuarnelConverter); }

std::u16string MapperKey()
{
    // The filter's entry lies under the category's class key, not under its own, so unregistering
    // has two separate trees to clear.
    return u"CLSID\\" + GuidText(CLSID_LegacyAmFilterCategory) + u"\\Instance\\" + GuidText(CLSID_QuarnelConverter);
}

bool KeyExists(const std::u16string &key)
{
    HKEY hKey = nullptr;
    if (static_cast<DWORD>(RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &hKey)) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(hKey);
    return true;
}

// A string value of a key under HKEY_CLASSES_ROOT; "(missing)" when there is none.
std::string StringValue(const std::u16string &key, LPCWSTR pszValue)
{
    HKEY hKey = nullptr;
    if (static_cast<DWORD>(RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &hKey)) != ERROR_SUCCESS) {
        return "(missing)";
    }
    WCHAR szText[1024] = {};
    // One character is held back from the size offered, so the zero-filled buffer stays terminated
    // even if the stored text has no null. Text that does not fit makes the query fail and is
    // reported as missing.
    DWORD cbText = sizeof(szText) - sizeof(WCHAR);
    DWORD dwType = REG_NONE;
    const LSTATUS status =
        RegQueryValueExW(hKey, pszValue, nullptr, &dwType, reinterpret_cast<BYTE *>(szText), &cbText);
    RegCloseKey(hKey);
    if (static_cast<DWORD>(status) != ERROR_SUCCESS || dwType != REG_SZ) {
        return "(missing)";
    }
    return qrt::ToUtf8(szText);
}

TEST_F(RegistrationTest, WritesTheClassKeys)
{
    // A null value name reads the key's default value.
    EXPECT_EQ("QuarnelConv", StringValue(ClassKey(), nullptr));
    EXPECT_EQ(CConverterModule::Path(), StringValue(ClassKey() + u"\\InprocServer32", nullptr));
    EXPECT_EQ("Both", StringValue(ClassKey() + u"\\InprocServer32", u"ThreadingModel"));
}

TEST_F(RegistrationTest, FilesTheFilterWithTheMapperUnderTheDirectShowCategory)
{
    EXPECT_EQ("QuarnelConverter", StringValue(MapperKey(), u"FriendlyName"));
}

TEST_F(RegistrationTest, RegisteringTwiceAndUnregisteringLeavesNoKeys)
{
    // This registers over the existing entries, and a single Unregister must still remove both
    // keys.
    ASSERT_EQ(S_OK, m_module.Register());
    ASSERT_TRUE(KeyExists(ClassKey()));
    ASSERT_EQ(S_OK, m_module.Unregister());
    EXPECT_FALSE(KeyExists(ClassKey()));
    EXPECT_FALSE(KeyExists(MapperKey()));
    CComPtr<IBaseFilter> pFilter;
    // With the keys gone, COM can no longer find the class, although the module itself was not
    // removed.
    EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(CLSID_QuarnelConverter, nullptr, CLSCTX_INPROC_SERVER,
                                                    IID_IBaseFilter, pFilter.PutVoid()));
    // Unregistering what is not registered succeeds, and registering again works.
    EXPECT_EQ(S_OK, m_module.Unregister());
    ASSERT_EQ(S_OK, m_module.Register());
    EXPECT_EQ("QuarnelConv", StringValue(ClassKey(), nullptr));
    EXPECT_EQ("QuarnelConverter", StringValue(MapperKey(), u"FriendlyName"));
}

} // namespace
