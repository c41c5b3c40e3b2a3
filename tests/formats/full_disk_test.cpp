// Every output format on a disk that fills: quarnel fails the file with a
// message that says the disk is full, and leaves the disk as it found it: no
// output where there was none, the old file untouched where -y would have
// replaced it, and no temporary file.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <tuple>

#include "tests/formats/format_expectations.h"
#include "tests/host/metadata_files.h"
#include "tests/host/small_disk.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

struct CDiskCase {
    const char *pszName;
    bool bFilledFirst; // nothing is left free: the first bytes (the header) cannot be written
    bool bOldOutput;   // an earlier output that -y would replace
};

const CDiskCase kDiskCases[] = {
    {"FullBeforeTheHeader", true, false},
    {"FillsWhileEncoding", false, true},
};

constexpr const char *kOldBytes = "the earlier output\n";

using CFullDiskCase = std::tuple<COutputFormat, CDiskCase>;

void PrintTo(const CDiskCase &c, std::ostream *os) { *os << c.pszName; }

std::set<std::string> FileNames(const fs::path &folder)
{
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

class FormatFullDisk : public testing::TestWithParam<CFullDiskCase> {};

TEST_P(FormatFullDisk, FailsSayingSoAndLeavesTheDiskAsItWas)
{
    const COutputFormat &format = std::get<0>(GetParam());
    const CDiskCase &disk = std::get<1>(GetParam());
    ASSERT_NE(FindExpectations(format), nullptr) << "no expectations for the output format " << format.pszName
                                                 << ": write them down in tests/formats/format_expectations.cpp";
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    // 4 s of white noise: more than the 32 KiB disk holds in every format.
    ASSERT_EQ(
        RunShell("sox -q -n -r 44100 -c 2 -b 16 " + ShellQuote(dir.File("noise.wav")) + " synth 4 whitenoise gain -6",
                 folder)
            .nExitCode,
        0);
    const std::string output = std::string("small/out") + format.Extension();
    std::string script;
    if (disk.bFilledFirst) {
        script += "dd if=/dev/zero of=small/fill bs=4k 2>/dev/null; ";
    }
    if (disk.bOldOutput) {
        script += "printf '%s' " + ShellQuote(kOldBytes) + " > " + ShellQuote(output) + "; ";
    }
    script += ShellQuote(QUARNEL_EXE) + " convert -q -y -f " + format.pszName + " noise.wav " + ShellQuote(output);
    std::string why;
    const std::optional<CQuarnelRun> run = RunOnSmallDisk(folder, "32k", script, &why);
    if (!run) {
        GTEST_SKIP() << "no private mount namespace with a tmpfs here: " << why;
    }

    EXPECT_EQ(run->nExitCode, 1) << run->err;
    EXPECT_NE(run->err.find("quarnel: " + output + ": the disk is full; make room and convert it again (0x80070070)"),
              std::string::npos)
        << run->err;
    const fs::path after = dir.Path() / "small.after";
    const std::string oldName = fs::path(output).filename().string();
    EXPECT_EQ(FileNames(after), disk.bOldOutput ? std::set<std::string>{oldName} : std::set<std::string>{"fill"})
        << "a partial output or a temporary file is left";
    if (disk.bOldOutput) {
        EXPECT_EQ(ReadFileBytes((after / oldName).string()), kOldBytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatFullDisk,
                         testing::Combine(testing::ValuesIn(KnownOutputFormats()), testing::ValuesIn(kDiskCases)),
                         [](const testing::TestParamInfo<CFullDiskCase> &testInfo) {
                             return FormatCaseName(std::get<0>(testInfo.param)) + "_" +
                                    std::get<1>(testInfo.param).pszName;
                         });

} // namespace
