// The module's exports as quarnel/quarnelmodule.h declares them, reached by a
// host that loads the built module with dlopen.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <qbase/class_factory.h>
#include <quarnel/quarnelconv.h>
#include <quarnel/quarnelmodule.h>

#include <qrt/com_ptr.h>
#include "tests/support/module_fixture.h"

namespace {

// The tests share one way of loading the module: a member initialiser opens it, SetUp stops a test
// whose load failed, and TearDown closes it. Symbols and COM pointers taken from the module must
// be given up before TearDown, because dlclose may unmap the code behind them.
class ModuleExportsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(nullptr, m_hModule) << dlerror(); }
    void TearDown() override
    {
        if (m_hModule != nullptr) {
            dlclose(m_hModule);
        }
    }

    template <class T>
    T Symbol(const char *pszName) const
    {
        return reinterpret_cast<T>(dlsym(m_hModule, pszName));
    }

    // Declared before m_hModule because members are initialised in this order: the environment is
    // in place when the module is loaded, and it is destroyed only after TearDown has closed the
    // module.
    CTestEnvironment m_env;
    // RTLD_LOCAL keeps the module's symbols out of the global scope, so the tests reach them
    // through this handle.
    void *m_hModule = dlopen(CConverterModule::Path(), RTLD_NOW | RTLD_LOCAL);
};

TEST_F(ModuleExportsTest, EveryDeclaredSymbolIsExportedUnderItsName)
{
    for (const char *pszName :
         {QUARNEL_SYM_DLLGETCLASSOBJECT, QUARNEL_SYM_DLLCANUNLOADNOW, QUARNEL_SYM_DLLREGISTERSERVER,
          QUARNEL_SYM_DLLUNREGISTERSERVER, QUARNEL_SYM_TEMPLATES, QUARNEL_SYM_TEMPLATE_COUNT}) {
        EXPECT_NE(nullptr, dlsym(m_hModule, pszName)) << pszName;
    }
}

TEST_F(ModuleExportsTest, TemplatesNameTheConverterClass)
{
    const auto *pcTemplates = Symbol<const int *>(QUARNEL_SYM_TEMPLATE_COUNT);
    const auto *pTemplates = Symbol<const CFactoryTemplate *>(QUARNEL_SYM_TEMPLATES);
    ASSERT_NE(nullptr, pcTemplates);
    ASSERT_EQ(1, *pcTemplates);
    EXPECT_TRUE(pTemplates[0].IsClassID(CLSID_QuarnelConverter));
    EXPECT_EQ(std::u16string(u"QuarnelConv"), pTemplates[0].m_Name);
}

TEST_F(ModuleExportsTest, ClassFactoryThroughTheDeclaredPointerTypeCreatesTheConverter)
{
    const auto pfnGet = Symbol<PFN_QUARNEL_DLLGETCLASSOBJECT>(QUARNEL_SYM_DLLGETCLASSOBJECT);
    const auto pfnCanUnload = Symbol<PFN_QUARNEL_DLLCANUNLOADNOW>(QUARNEL_SYM_DLLCANUNLOADNOW);
    ASSERT_NE(nullptr, pfnGet);
    ASSERT_NE(nullptr, pfnCanUnload);
    CComPtr<IClassFactory> pFactory;
    ASSERT_EQ(S_OK, pfnGet(CLSID_QuarnelConverter, IID_IClassFactory, pFactory.PutVoid()));
    CComPtr<IQuarnelConv10> pControl;
    ASSERT_EQ(S_OK, pFactory->CreateInstance(nullptr, IID_IQuarnelConv10, pControl.PutVoid()));
    // The factory and the converter are both alive here, so the module must refuse to unload; S_OK
    // is due only after both pointers are reset.
    EXPECT_EQ(S_FALSE, pfnCanUnload());
    pControl.Reset();
    pFactory.Reset();
    EXPECT_EQ(S_OK, pfnCanUnload());
}

} // namespace
