// quarnel and its registry: registrations running at once, and a registry
// that cannot be read.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "quarnel_process.h"
#include "test_audio.h"
#include "tests/support/temp_folder.h"

namespace {

std::string ReadText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(QuarnelRegistry, RegistrationsRunningAtOnceAllSucceedAndKeepEveryKey)
{
    CTempFolder single;
    ASSERT_EQ(RunQuarnel({"register", QUARNEL_MODULE}, single.Path().string()).nExitCode, 0);
    const std::string expected = ReadText(single.File(".registry"));

    CTempFolder dir;
    const std::string command = ShellQuote(QUARNEL_EXE) + " register " + ShellQuote(QUARNEL_MODULE);
    const CQuarnelRun runs = RunShell("cd " + ShellQuote(dir.Path().string()) +
                                          " && for i in $(seq 24); do (" + command +
                                          " >/dev/null 2>err.$i || echo \"run $i: $(cat err.$i)\") & done; wait",
                                      dir.Path().string());
    EXPECT_EQ(runs.out, "") << "every registration succeeds";
    EXPECT_EQ(ReadText(dir.File(".registry")), expected) << "the registry holds one whole registration";
}

} // namespace
