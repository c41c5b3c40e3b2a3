/*
 * Checks the replacements that make single names and whole paths portable, and that an ordinary
 * folder is not taken for a FAT one.
 */
#include "host/library/portable_name.h"

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace {

TEST(PortableName, RefusedCharactersTrailingDotsAndDeviceNamesAreReplaced)
{
    struct Case {
        const char *pszName;
        const char *pszExpected;
    };
    // Trailing dots and spaces go before device names are looked for, so "nul " becomes "nul_".
    // The device name is what stands before the first dot, in either case, and the '_' goes right
    // after it: "Aux.tar.gz" gives "Aux_.tar.gz".
    const Case cases[] = {
        {"Part 1: Intro", "Part 1_ Intro"},
        {"\\:*?\"<>|", "________"},
        {"a\x01"
         "b\x1f"
         "c\x7f",
         "a_b_c_"},
        {"Vol. 2. . ", "Vol. 2"},
        {"...", "_"},
        {"", "_"},
        {"CON", "CON_"},
        {"con.flac", "con_.flac"},
        {"nul ", "nul_"},
        {"Aux.tar.gz", "Aux_.tar.gz"},
        {"COM1", "COM1_"},
        {"lpt9.mp3", "lpt9_.mp3"},
        {"COM0", "COM0"},
        {"CONSOLE", "CONSOLE"},
        {"PRN-live", "PRN-live"},
        {"Caf\xC3\xA9 \xE2\x82\xAC 5", "Caf\xC3\xA9 \xE2\x82\xAC 5"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PortableName(c.pszName), c.pszExpected) << c.pszName;
    }
}

TEST(PortableName, EveryNameOfAPathIsMadePortable)
{
    // The '/' stays a separator, and "DC." loses its dot although it is not the last name.
    EXPECT_EQ(PortablePath("Rock/AC:DC./CON.flac"), "Rock/AC_DC/CON_.flac");
    // An empty path stays empty, while an empty name becomes "_".
    EXPECT_EQ(PortablePath(""), "");
}

TEST(PortableName, AFolderOnAnOrdinaryFileSystemIsNotFat)
{
    const CTempFolder folder;
    EXPECT_FALSE(IsOnFatFileSystem(folder.Path().string()));
    // A folder not made yet is judged by the folder it will be made in.
    EXPECT_FALSE(IsOnFatFileSystem(folder.File("not/made/yet")));
}

} // namespace
