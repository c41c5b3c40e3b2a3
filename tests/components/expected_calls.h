// Helpers for the expected journal entries of the writer tests.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

// Replaces every '$' in the expected calls by the output path.
inline std::vector<std::string> WithPath(std::vector<std::string> calls, const std::string &path)
{
    for (std::string &call : calls) {
        for (size_t at = call.find('$'); at != std::string::npos; at = call.find('$', at + path.size())) {
            call.replace(at, 1, path);
        }
    }
    return calls;
}

inline std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto &part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Test names of a table: the name column of each case.
template <class TCase>
std::string CaseName(const ::testing::TestParamInfo<TCase> &caseInfo)
{
    return caseInfo.param.name;
}
