// Finding modules without registration (the module search path), refusing
// module files that others can change, and a registry that cannot be read.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include <qrt/com.h>
#include <qrt/registry.h>

#include "test_module.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Checks how class activation finds a module, either by search path or by registration, and which
// file and folder permissions make it refuse one. CopyModule plants the test module in a temporary
// folder with chosen modes, CreateTestObject activates it and reports which file served it, and
// ModuleError reads back the reason for a refusal. The environment variable is tested through a
// helper process, while QrtAddModuleSearchPath is tested in this one. COM stays initialized for
// the whole of each test.
std::string ModuleError()
{
    char text[1024] = {};
    QrtGetModuleError(text, sizeof(text));
    return text;
}

class ModuleSearchTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CoInitialize(nullptr), S_OK); }
    // Unused modules are let go while COM is still initialized. CreateTestObject has released its
    // object by then, so it holds no module back.
    void TearDown() override
    {
        CoFreeUnusedLibraries();
        CoUninitialize();
    }

    // A copy of the test module in a folder of its own, with the given modes.
    std::string CopyModule(const std::string &folderName, mode_t folderMode = 0755, mode_t fileMode = 0755)
    {
        // The folder name must be new within a test, because copy_file throws when the target file
        // exists. The modes are set by chmod, since the umask would strip the write bits that some
        // cases need.
        const std::string folder = m_dir.File(folderName);
        fs::create_directory(folder);
        const std::string file = folder + "/qrt_test_module.so";
        fs::copy_file(QRT_TEST_MODULE_PATH, file);
        chmod(file.c_str(), fileMode);
        chmod(folder.c_str(), folderMode);
        return file;
    }

    // Asks the object itself for its module path, so the answer names the file that was really
    // loaded. The path is written only on success. The BSTR belongs to the caller and is freed
    // here.
    HRESULT CreateTestObject(std::string &modulePath)
    {
        IQrtTestObject *pObject = nullptr;
        const HRESULT hr = CoCreateInstance(CLSID_QrtTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IQrtTestObject,
                                            reinterpret_cast<void **>(&pObject));
        if (SUCCEEDED(hr)) {
            BSTR bstrPath = nullptr;
            pObject->GetModulePath(&bstrPath);
            modulePath = qrt::ToUtf8(bstrPath);
            SysFreeString(bstrPath);
            pObject->Release();
        }
        return hr;
    }

    // Destroyed after TearDown, so the module files still exist while modules are being unloaded.
    CTempDir m_dir;
};

// The helper inherits the environment, so the variable is set before each run. It prints the
// module path, or the failing HRESULT as text.
TEST_F(ModuleSearchTest, TheVariableFindsModulesWithAnEmptyRegistry)
{
    const std::string module = CopyModule("modules");
    // Has the right suffix but is no library. The folder search must pass over it and still reach
    // the real module.
    WriteFileText(m_dir.File("modules/aaa-not-a-module.so"), "plain text");
    const std::string folder = m_dir.File("modules");
    struct Case {
        const char *what;
        std::string paths;
        std::string expected;
    };
    // Entries are separated by colons. The third case splits into empty, missing, empty, folder,
    // empty, and only the folder yields a module. 0x80040154 is REGDB_E_CLASSNOTREG.
    const Case cases[] = {
        {"a folder", folder, module},
        {"a file", module, module},
        {"empty and missing entries around a folder", ":" + m_dir.File("missing") + "::" + folder + ":", module},
        {"a relative entry", "modules", "error 0x80040154"},
    };
    const std::string cwd = fs::current_path().string();
    // From here "modules" would resolve to the real folder, so the last case fails because the
    // entry is relative and not because nothing is there.
    fs::current_path(m_dir.Path());
    for (const Case &c : cases) {
        setenv("QUARNEL_MODULE_PATH", c.paths.c_str(), 1);
        EXPECT_EQ(RunHelper({"create"}), c.expected) << c.what;
    }
    unsetenv("QUARNEL_MODULE_PATH");
    fs::current_path(cwd);
    EXPECT_FALSE(fs::exists(m_dir.RegistryFile())) << "nothing was registered";
}

// The module is on the search path, so a search for this class would have a candidate to load.
TEST_F(ModuleSearchTest, TheNullClassLoadsNoModule)
{
    const std::string module = CopyModule("modules");
    ASSERT_EQ(QrtAddModuleSearchPath(m_dir.File("modules").c_str()), S_OK);
    void *pObject = nullptr;
    EXPECT_EQ(CoCreateInstance(GUID_NULL, nullptr, CLSCTX_ALL, IID_IUnknown, &pObject), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(pObject, nullptr);
    // RTLD_NOLOAD gives a handle only when the library is already resident, so null shows that the
    // search did not open it.
    EXPECT_EQ(dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the module was loaded";
}

TEST_F(ModuleSearchTest, TheCallAppendsToTheSearchPath)
{
    const std::string module = CopyModule("appended");
    std::string found;
    // The class must be unknown at first, or the success further down would say nothing about the
    // added entry.
    ASSERT_EQ(CreateTestObject(found), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(QrtAddModuleSearchPath("appended"), S_OK);
    EXPECT_EQ(CreateTestObject(found), REGDB_E_CLASSNOTREG) << "a relative entry is ignored";
    // One call may add several entries. The missing folder comes first and must not stop the
    // search.
    EXPECT_EQ(QrtAddModuleSearchPath((m_dir.File("none") + ":" + m_dir.File("appended")).c_str()), S_OK);
    ASSERT_EQ(CreateTestObject(found), S_OK);
    EXPECT_EQ(found, module);
    EXPECT_EQ(QrtAddModuleSearchPath(nullptr), E_POINTER);
}

TEST_F(ModuleSearchTest, ModulesThatOthersCanChangeAreRefused)
{
    struct Case {
        const char *what;
        mode_t folderMode;
        mode_t fileMode;
        std::string reason;
    };
    // 0775 sets the group's write bit (020) and 0757 that of others (002). The folder cases keep
    // the file at 0755, so only the folder can be the cause. The sticky bit does not excuse a
    // writable folder.
    const Case cases[] = {
        {"group-writable file", 0755, 0775, "the file is writable by its group (mode 0775)"},
        {"world-writable file", 0755, 0757, "the file is writable by every user (mode 0757)"},
        {"world-writable folder", 0777, 0755, "is writable by every user (mode 0777)"},
        {"sticky world-writable folder", 01777, 0755, "is writable by every user (mode 1777)"},
    };
    int iCase = 0;
    for (const Case &c : cases) {
        const std::string module = CopyModule("unsafe" + std::to_string(iCase++), c.folderMode, c.fileMode);
        RegisterServer(CLSID_QrtTestObject, qrt::ToUtf16(module));
        std::string found;
        EXPECT_EQ(CreateTestObject(found), E_ACCESSDENIED) << c.what;
        // Read before the next activation, since a successful one leaves this text empty.
        const std::string error = ModuleError();
        EXPECT_NE(error.find(module + ": not loaded because "), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        char why[256] = {};
        // Asking about the file directly must give the same code and reason as activating it.
        EXPECT_EQ(QrtCheckModuleFile(module.c_str(), why, sizeof(why)), E_ACCESSDENIED) << c.what;
        EXPECT_NE(std::string(why).find(c.reason), std::string::npos) << c.what << ": " << why;
    }

    // The target and its own folder keep mode 0755, so only the folder holding the link can cause
    // the refusal.
    const std::string linked = CopyModule("link-target");
    fs::create_directory(m_dir.File("links"));
    fs::create_symlink(linked, m_dir.File("links/qrt_test_module.so"));
    chmod(m_dir.File("links").c_str(), 0777);
    char whyLink[256] = {};
    EXPECT_EQ(QrtCheckModuleFile(m_dir.File("links/qrt_test_module.so").c_str(), whyLink, sizeof(whyLink)),
              E_ACCESSDENIED);
    EXPECT_EQ(std::string(whyLink), "its folder " + m_dir.File("links") + " is writable by every user (mode 0777)")
        << "a link is only as safe as the folder it lives in";

    const std::string safe = CopyModule("safe");
    RegisterServer(CLSID_QrtTestObject, qrt::ToUtf16(safe));
    std::string found;
    EXPECT_EQ(CreateTestObject(found), S_OK);
    EXPECT_EQ(ModuleError(), "");
    // Starts non-empty, so the empty string below shows that the check wrote to the buffer.
    char why[8] = "x";
    EXPECT_EQ(QrtCheckModuleFile(safe.c_str(), why, sizeof(why)), S_OK);
    EXPECT_EQ(std::string(why), "");
    // A missing file has its own code, and the reason buffer may be left out.
    EXPECT_EQ(QrtCheckModuleFile(m_dir.File("missing.so").c_str(), nullptr, 0), CO_E_DLLNOTFOUND);
}

TEST_F(ModuleSearchTest, AModuleOwnedByAnotherUserIsRefused)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root can give a file to another user";
    }
    // The mode stays 0755, so ownership is the only ground for refusal.
    const std::string module = CopyModule("foreign");
    ASSERT_EQ(chown(module.c_str(), 4321, 4321), 0);
    char why[256] = {};
    EXPECT_EQ(QrtCheckModuleFile(module.c_str(), why, sizeof(why)), E_ACCESSDENIED);
    EXPECT_EQ(std::string(why), "the file belongs to user 4321, neither root nor the user running it");
}

TEST_F(ModuleSearchTest, AnUnreadableRegistryHasItsOwnCode)
{
    // The copy is not on the search path yet, so the first activation has nothing but the damaged
    // registry to go by.
    CopyModule("modules");
    WriteFileText(m_dir.RegistryFile(), "quarnel-registry 1\nK HKEY_CLASSES_ROOT\nV half");
    std::string found;
    EXPECT_EQ(CreateTestObject(found), REGDB_E_READREGDB) << "not found elsewhere: the registry is the cause";
    char path[512] = {};
    // When the buffer is large enough the result is the length without the terminator; otherwise
    // it is the size needed with it. A 30-byte path gives 30 or 31, so a result above the buffer
    // size means it did not fit.
    EXPECT_EQ(QrtGetRegistryPath(path, sizeof(path)), m_dir.RegistryFile().size());
    EXPECT_EQ(std::string(path), m_dir.RegistryFile());
    EXPECT_EQ(QrtGetRegistryPath(path, 4), m_dir.RegistryFile().size() + 1) << "the size needed";

    // The registry error is reported only when the search path has no answer either.
    QrtAddModuleSearchPath(m_dir.File("modules").c_str());
    EXPECT_EQ(CreateTestObject(found), S_OK) << "a module of the search path still serves";
}

} // namespace
