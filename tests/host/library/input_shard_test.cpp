/*
 * Checks how a K/N shard is parsed and how paths are divided among the N parts. ParseInputShard
 * reads the text, Contains tells whether a path belongs to a part, and ShardOf gives the part's
 * number, counted from 1. The part depends on the path alone, so separate runs can share out a
 * library without talking to each other.
 */
#include "host/library/input_shard.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

TEST(InputShard, KAndNAreParsedAndChecked)
{
    struct Case {
        const char *pszText;
        uint32_t nIndex; // 0: refused
        uint32_t nCount;
        const char *pszError;
    };
    const char *pszForm = "--shard takes K/N, two whole numbers such as 2/4";
    // Signs, spaces and extra parts are errors of form, and so is 99999999999, which does not fit
    // in 32 bits. Well-formed numbers with K outside 1 to N get the other message.
    const Case cases[] = {
        {"1/1", 1, 1, ""},
        {"2/4", 2, 4, ""},
        {"4/4", 4, 4, ""},
        {"0/4", 0, 0, "--shard 0/4: K must be from 1 to N (parts are counted from 1)"},
        {"5/4", 0, 0, "--shard 5/4: K must be from 1 to N"},
        {"1/0", 0, 0, "--shard 1/0: K must be from 1 to N"},
        {"2", 0, 0, pszForm},
        {"2/", 0, 0, pszForm},
        {"/4", 0, 0, pszForm},
        {"a/4", 0, 0, pszForm},
        {"-1/4", 0, 0, pszForm},
        {"+1/4", 0, 0, pszForm},
        {" 2/4", 0, 0, pszForm},
        {"2/4/1", 0, 0, pszForm},
        {"1/99999999999", 0, 0, pszForm},
    };
    for (const Case &c : cases) {
        CInputShard shard;
        std::string error;
        EXPECT_EQ(ParseInputShard(c.pszText, shard, error), c.nIndex != 0) << c.pszText;
        if (c.nIndex != 0) {
            EXPECT_EQ(shard.nIndex, c.nIndex);
            EXPECT_EQ(shard.nCount, c.nCount);
        } else {
            // rfind from position 0 matches only at the start, so pszError may be just the
            // beginning of the message.
            EXPECT_EQ(error.rfind(c.pszError, 0), 0u) << error;
        }
    }
}

TEST(InputShard, EveryFileIsInExactlyOnePart)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 400; ++i) {
        paths.push_back("Artist " + std::to_string(i % 17) + "/Album " + std::to_string(i % 5) + "/" +
                        std::to_string(i) + " Song.flac");
    }
    for (const uint32_t nCount : {1u, 2u, 3u, 7u}) {
        std::vector<std::set<std::string>> parts(nCount);
        for (uint32_t nIndex = 1; nIndex <= nCount; ++nIndex) {
            for (const std::string &path : paths) {
                if (CInputShard{nIndex, nCount}.Contains(path)) {
                    parts[nIndex - 1].insert(path);
                }
            }
        }
        // A multiset keeps duplicates: a path in two parts would appear twice, and a path in none
        // would be absent, so either makes the comparison fail.
        std::multiset<std::string> all;
        for (const std::set<std::string> &part : parts) {
            EXPECT_FALSE(part.empty());
            all.insert(part.begin(), part.end());
        }
        EXPECT_EQ(all, std::multiset<std::string>(paths.begin(), paths.end())) << nCount;
    }
}

// The same parts on every machine and in every version: XXH3-64 of the path's
// bytes (the hashes were computed with the xxhsum tool), modulo N, plus 1.
TEST(InputShard, PartsAreFixedByThePath)
{
    struct Case {
        const char *pszPath;
        uint32_t nOfThree, nOfFour, nOfTen;
    };
    // For the first path the hash ends in hex 8a, which leaves 2 modulo 4, and adding 1 gives part
    // 3. The last path differs from it only in "./" and a doubled slash and has to land in the
    // same parts.
    const Case cases[] = {
        {"Rock/a.flac", 2, 3, 7},                // c724de2b8421268a
        {"Jazz/Live/02 So What.flac", 1, 4, 10}, // 8fe454cf5d067123
        {"01 Intro.wav", 2, 3, 5},               // deaffb7aba3e5b32
        {"\xC3\x9Cn\xC3\xAF"
         "code/\xC3\x9F.flac",
         2, 3, 5},
        {"./Rock//a.flac", 2, 3, 7},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ShardOf(c.pszPath, 3), c.nOfThree) << c.pszPath;
        EXPECT_EQ(ShardOf(c.pszPath, 4), c.nOfFour) << c.pszPath;
        EXPECT_EQ(ShardOf(c.pszPath, 10), c.nOfTen) << c.pszPath;
    }
}

} // namespace
