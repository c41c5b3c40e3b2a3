// Names parameterised tests after the pszName field of their case.
#pragma once

#include <gtest/gtest.h>

#include <string>

struct CaseName {
    template <typename T> std::string operator()(const ::testing::TestParamInfo<T> &caseInfo) const
    {
        return caseInfo.param.pszName;
    }
};
