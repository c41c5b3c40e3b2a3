// The command line of quarnel sync and the library options of convert -o.
#include "host/cli/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Puts the program name in front, as main would receive it. The insertion comes before the
// pointers are taken, because it can move the strings; args then keeps them alive during the call.
CParseResult Parse(std::vector<std::string> args)
{
    args.insert(args.begin(), "quarnel");
    std::vector<const char *> argv;
    for (const std::string &arg : args) {
        argv.push_back(arg.c_str());
    }
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(SyncCommandLine, SyncTakesSrcDstAndTheOptionsAnywhere)
{
    // The two folders stand apart with options between and after them: the first becomes the
    // input, the second the output folder. The doubled comma in the --copy list holds an empty
    // pattern that must vanish, and -j4 carries its value in the same word.
    const CParseResult parsed = Parse({"sync", "-f", "opus", "music", "--delete", "--copy", "*.jpg,,*.cue", "phone",
                                       "--lossy-source", "skip", "--reencode", "--shard", "2/4", "-j4"});
    // Stops here on a parse error, as the option checks below would only add noise.
    ASSERT_EQ(parsed.error, "");
    const CConvertOptions &options = parsed.commandLine.convert;
    EXPECT_EQ(parsed.commandLine.command, ECommand::Sync);
    EXPECT_EQ(options.inputs, std::vector<std::string>{"music"});
    EXPECT_EQ(options.outputDir, "phone");
    EXPECT_TRUE(options.sync.bDeleteGone);
    EXPECT_EQ(options.sync.copyGlobs, (std::vector<std::string>{"*.jpg", "*.cue"}));
    EXPECT_EQ(options.sync.lossySource, ELossySource::Skip);
    EXPECT_TRUE(options.sync.bReencode);
    // K stays as typed, counted from 1: "2/4" gives 2, not 1.
    EXPECT_EQ(options.nShardIndex, 2u);
    EXPECT_EQ(options.nShardCount, 4u);
    EXPECT_EQ(options.jobs, 4u);
}

TEST(SyncCommandLine, ConvertTakesTheLibraryOptionsWithAnOutputFolder)
{
    // -0 stands before the --files-from it refers to, so the check between the two can't depend on
    // their order. The "-" is the list's name here and not an input, which is why inputs stays
    // empty without an error.
    const CParseResult parsed = Parse({"convert", "-0", "--files-from", "-", "--name", "{artist}/{title}",
                                       "--portable-names", "--rename-collisions", "-o", "out"});
    ASSERT_EQ(parsed.error, "");
    const CConvertOptions &options = parsed.commandLine.convert;
    EXPECT_EQ(options.filesFrom, "-");
    EXPECT_TRUE(options.bFilesFromNul);
    EXPECT_EQ(options.nameTemplate, "{artist}/{title}");
    EXPECT_TRUE(options.bPortableNames);
    EXPECT_TRUE(options.bRenameCollisions);
    EXPECT_TRUE(options.inputs.empty());
}

TEST(SyncCommandLine, HelpOnSync)
{
    // The vector type is written out for each element because a range-for cannot deduce it from
    // nested braces. The second form has no SRC or DST, and help must win over that usage error.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"help", "sync"}, std::vector<std::string>{"sync", "--help"}}) {
        const CParseResult parsed = Parse(args);
        EXPECT_EQ(parsed.error, "");
        EXPECT_EQ(parsed.commandLine.command, ECommand::Help);
        EXPECT_EQ(parsed.commandLine.helpTopic, "sync");
    }
}

TEST(SyncCommandLine, UsageErrorsSayWhatIsWrong)
{
    struct Case {
        std::vector<std::string> args;
        // Compared as a substring, so the wording around it may change without breaking the row.
        const char *expected; // a part of the message
    };
    // Rows pair a wrong command line with the reason it is refused: the number of folders, options
    // of the other command, -o DIR options without -o, and bad values. "0/3" fails because K
    // starts at 1, "2" because it has no N, and "," because no pattern is left once the empty ones
    // are dropped. In "{title" the brace is character 1, so positions count from 1.
    const std::vector<Case> cases = {
        {{"sync", "music"}, "sync needs a source folder and an output folder"},
        {{"sync", "a", "b", "c"}, "sync takes one SRC and one DST"},
        {{"sync", "-", "b"}, "cannot be standard input or output"},
        {{"sync", "-o", "x", "a", "b"}, "-o is an option of quarnel convert"},
        {{"sync", "-y", "a", "b"}, "-y is an option of quarnel convert"},
        {{"sync", "--skip-existing", "a", "b"}, "--skip-existing is an option of quarnel convert"},
        {{"convert", "--delete", "-o", "x", "a"}, "--delete is an option of quarnel sync"},
        {{"convert", "--lossy-source", "copy", "a", "b"}, "--lossy-source is an option of quarnel sync"},
        {{"convert", "--name", "{title}", "a", "b"}, "--name names or chooses the outputs of -o DIR"},
        {{"convert", "--shard", "1/2", "a", "b"}, "--shard names or chooses the outputs of -o DIR"},
        {{"convert", "-o", "x"}, "needs at least one INPUT (or --files-from FILE)"},
        {{"sync", "--name", "{title", "a", "b"},
         "--name: character 1 of the name template '{title': this '{' is "
         "never closed"},
        {{"sync", "--shard", "0/3", "a", "b"}, "K must be from 1 to N"},
        {{"sync", "--shard", "2", "a", "b"}, "--shard takes K/N"},
        {{"sync", "-0", "a", "b"}, "-0 says how the --files-from list is separated"},
        {{"sync", "--delete", "--files-from", "list", "a", "b"}, "--delete looks at the whole record"},
        {{"sync", "--lossy-source", "keep", "a", "b"}, "convert, copy or skip"},
        {{"sync", "--copy", ",", "a", "b"}, "patterns such as"},
    };
    for (const Case &c : cases) {
        const CParseResult parsed = Parse(c.args);
        // A command line that is wrongly accepted fails too, since an empty error contains none of
        // the expected texts. args[1] names the row in the output, so each row needs at least two
        // words; EXPECT lets the remaining rows run.
        EXPECT_NE(parsed.error.find(c.expected), std::string::npos) << c.args[1] << ": " << parsed.error;
    }
}

} // namespace
