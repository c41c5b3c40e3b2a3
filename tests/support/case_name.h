// Names parameterised tests after the pszName field of their case, and prints
// a case by its name (pszName or name) in test listings and failure messages.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// In each test's own unnamed namespace, where its case records live, so that
// the test framework's printer finds it beside them.
namespace {

template <class T>
concept NamedCase = requires(const T &c)
{
    c.pszName;
}
|| requires(const T &c) { c.name; };

template <NamedCase T>
[[maybe_unused]] void PrintTo(const T &c, std::ostream *pOut)
{
    if constexpr (requires { c.pszName; }) {
        *pOut << c.pszName;
    } else {
        *pOut << c.name;
    }
}

} // namespace

struct CaseName {
    template <typename T>
    std::string operator()(const ::testing::TestParamInfo<T> &caseInfo) const
    {
        return caseInfo.param.pszName;
    }
};
