// What quarnel does to the tags on the way: --tag with any key, repeated keys
// and removals; a FLAC cue sheet carried as text; ReplayGain kept true when
// the level changes; what no output holds named once with -V. Outputs are
// read back with mutagen.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

#include "tests/support/temp_folder.h"
#include "metadata_files.h"
#include "quarnel_process.h"
#include "tag_tool.h"

namespace {

// Each --tag replaces the whole field it names, and fields not named pass through. The key matches
// in any case, so artist=X and Artist=Y both land in ARTIST, in the order given.
TEST(QuarnelTagOptions, AnyKeyIsAFieldARepeatedKeyAddsValuesAndAnEmptyOneRemoves)
{
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    const std::string input = MakeTaggedLibraryFile(folder, "flac", "in.flac");
    // One output for each way of storing tags: Vorbis comments, ID3v2 frames and MP4 items.
    for (const char *pszOutput : {"out.flac", "out.mp3", "out.m4a"}) {
        const CQuarnelRun run = RunQuarnel({"convert", "-q", "--tag", "MOOD=calm", "--tag", "artist=X", "--tag",
                                            "Artist=Y", "--tag", "label=", input, pszOutput},
                                           folder);
        ASSERT_EQ(run.nExitCode, 0) << run.err;
        const nlohmann::json fields = ReadTagsWithMutagen(dir.File(pszOutput), folder)["fields"];
        EXPECT_EQ(fields["MOOD"], nlohmann::json({"calm"})) << pszOutput;
        // Exact equality: the source's own artist must be gone, not just joined by X and Y.
        EXPECT_EQ(fields["ARTIST"], nlohmann::json({"X", "Y"})) << pszOutput;
        EXPECT_FALSE(fields.contains("LABEL")) << pszOutput;
        // No option names GENRE, so both source values have to survive. This catches a --tag that
        // clears the other fields or keeps only the first value.
        EXPECT_EQ(fields["GENRE"], nlohmann::json({"Rock", "Indie"})) << pszOutput;
    }
}

// A bad value has to stop the conversion before an output exists. The message names both the input
// and the field, so that one failure in a batch can be traced.
TEST(QuarnelTagOptions, AValueThatIsNotUtf8FailsTheConversionAndWritesNothing)
{
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    MakeTone(folder, "in.wav");
    // The byte FF occurs nowhere in valid UTF-8, so this value cannot pass as text in any reading.
    const CQuarnelRun run = RunQuarnel({"convert", "-q", "--tag", "MOOD=\xFF", "in.wav", "out.flac"}, folder);
    EXPECT_EQ(run.nExitCode, 1);
    EXPECT_NE(run.err.find("in.wav: the MOOD tag is not valid UTF-8 text"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.flac")));
}

// A FLAC file's CUESHEET block becomes the text of a cue sheet, in a Vorbis
// comment or an ID3v2 TXXX frame named CUESHEET.
TEST(QuarnelTagOptions, AFlacCueSheetBlockIsCarriedAsText)
{
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    // Index times are minutes:seconds:frames with 75 frames to the second, so 00:00:40 is 40/75,
    // about 0.53 s. Only track 2 has an ISRC, which shows that a track without one gets no ISRC
    // line.
    const std::string cue = "FILE \"tone.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                            "  TRACK 02 AUDIO\n    ISRC GBAYE0000002\n    INDEX 01 00:00:40\n";
    // printf '%s' writes the text as it stands, and the quoting keeps its double quotes and line
    // breaks through the shell.
    RunShell("printf '%s' " + ShellQuote(cue) + " > " + ShellQuote(dir.File("in.cue")), folder);
    MakeTone(folder, "tone.wav");
    const CQuarnelRun made =
        RunShell("cd " + ShellQuote(folder) +
                     " && flac -s -o in.flac tone.wav && metaflac --import-cuesheet-from=in.cue in.flac",
                 folder);
    ASSERT_EQ(made.nExitCode, 0) << made.err;
    // A CUESHEET block stores no file name, so the FILE line names the FLAC input, in.flac,
    // instead of the tone.wav of the imported sheet. The track lines come back unchanged.
    const std::string expected = "FILE \"in.flac\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                 "  TRACK 02 AUDIO\n    ISRC GBAYE0000002\n    INDEX 01 00:00:40\n";
    for (const char *pszOutput : {"out.flac", "out.ogg", "out.opus", "out.mp3", "out.m4a"}) {
        const CQuarnelRun run = RunQuarnel({"convert", "-q", "in.flac", pszOutput}, folder);
        ASSERT_EQ(run.nExitCode, 0) << run.err;
        EXPECT_EQ(ReadTagsWithMutagen(dir.File(pszOutput), folder)["fields"]["CUESHEET"], nlohmann::json({expected}))
            << pszOutput;
    }
    // An old rip's Latin-1 name: the FILE line stays UTF-8 and without quotes.
    std::filesystem::copy_file(dir.File("in.flac"), dir.File("caf\xE9 \"live\".flac"));
    // E9 followed by a space is not valid UTF-8, and the double quotes would end the quoted name
    // in a FILE line too early. One name tests both.
    const CQuarnelRun run = RunQuarnel({"convert", "-q", "caf\xE9 \"live\".flac", "latin.ogg"}, folder);
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    const std::string text = ReadTagsWithMutagen(dir.File("latin.ogg"), folder)["fields"]["CUESHEET"][0];
    // The doubled backslash means the text holds four plain characters, \xE9, in place of the raw
    // byte. The double quotes become single ones. Only the first line is compared, as the loop
    // above covers the tracks.
    EXPECT_TRUE(text.starts_with("FILE \"caf\\xE9 'live'.flac\" WAVE\n")) << text;
}

// The audio made 6 dB louder: the gains 6 dB lower, the peaks twice as high;
// a peak that would pass full scale is no longer known, and goes.
TEST(QuarnelTagOptions, AGainKeepsTheReplayGainFieldsTrue)
{
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    const std::string input = MakeTaggedLibraryFile(folder, "ogg", "in.ogg");
    // -V instead of -q, because the message about the dropped peak is checked below.
    CQuarnelRun run = RunQuarnel({"convert", "-V", "--gain", "6", input, "out.flac"}, folder);
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    nlohmann::json fields = ReadTagsWithMutagen(dir.File("out.flac"), folder)["fields"];
    // The source holds -7.50 dB for the track and -6.25 dB for the album; each goes down by the 6
    // dB added to the audio.
    EXPECT_EQ(fields["REPLAYGAIN_TRACK_GAIN"], nlohmann::json({"-13.50 dB"}));
    EXPECT_EQ(fields["REPLAYGAIN_ALBUM_GAIN"], nlohmann::json({"-12.25 dB"}));
    // 10^(6/20) is 1.99526, not quite 2, so this peak stays just under full scale and is kept.
    EXPECT_EQ(fields["REPLAYGAIN_TRACK_PEAK"], nlohmann::json({"0.997631"})); // 0.5 x 10^(6/20)
    EXPECT_FALSE(fields.contains("REPLAYGAIN_ALBUM_PEAK"));                   // 0.6 x 10^(6/20) > 1
    EXPECT_NE(run.err.find("quarnel: out.flac: not carried into it: REPLAYGAIN_ALBUM_PEAK (no longer true after "
                           "the gain)\n"),
              std::string::npos)
        << run.err;

    // The level change and the R128 conversion must both count. Without --gain the track value
    // would be -3200; 6 dB is 6 x 256 = 1536 steps, which gives -4736.
    run = RunQuarnel({"convert", "-q", "--gain", "6", input, "out.opus"}, folder);
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    fields = ReadTagsWithMutagen(dir.File("out.opus"), folder)["fields"];
    EXPECT_EQ(fields["R128_TRACK_GAIN"], nlohmann::json({"-4736"})); // (-13.50 - 5) x 256
    EXPECT_EQ(fields["R128_ALBUM_GAIN"], nlohmann::json({"-4416"})); // (-12.25 - 5) x 256
}

// Opus holds R128 gains only; out of Opus they are ReplayGain gains again.
TEST(QuarnelTagOptions, ReplayGainGainsGoIntoOpusAndComeBackOut)
{
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    const std::string input = MakeTaggedLibraryFile(folder, "flac", "in.flac");
    ASSERT_EQ(RunQuarnel({"convert", "-q", input, "mid.opus"}, folder).nExitCode, 0);
    const CQuarnelRun run = RunQuarnel({"convert", "-q", "mid.opus", "out.flac"}, folder);
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    const nlohmann::json fields = ReadTagsWithMutagen(dir.File("out.flac"), folder)["fields"];
    // The way back undoes the offset and the scale: -3200 / 256 + 5 = -7.50, and for the album
    // -2880 / 256 + 5 = -6.25.
    EXPECT_EQ(fields["REPLAYGAIN_TRACK_GAIN"], nlohmann::json({"-7.50 dB"}));
    EXPECT_EQ(fields["REPLAYGAIN_ALBUM_GAIN"], nlohmann::json({"-6.25 dB"}));
    EXPECT_FALSE(fields.contains("R128_TRACK_GAIN"));
    // The peaks end at the Opus step, which has no field for them, so the second conversion has
    // nothing to restore.
    EXPECT_FALSE(fields.contains("REPLAYGAIN_TRACK_PEAK"));
    // Players apply the R128 tags on top of the gain in the Opus header. A header gain other than
    // 0 would change the level a second time.
    const CQuarnelRun header = RunShell("opusinfo " + ShellQuote(dir.File("mid.opus")), folder);
    EXPECT_NE(header.out.find("Playback gain: 0 dB"), std::string::npos) << header.out;
}

// Named once with -V, in one line; quiet without it.
TEST(QuarnelTagOptions, WhatTheOutputCannotHoldIsNamedWithVerbose)
{
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    const std::string input = MakeTaggedLibraryFile(folder, "mp3v4", "in.mp3");
    // Frames TagLib reads no field from: a private frame and a rating.
    ASSERT_EQ(RunShell("cd " + ShellQuote(folder) +
                           " && /usr/bin/python3 -c \"from mutagen import id3; t = id3.ID3('in.mp3'); "
                           "t.add(id3.PRIV(owner='com.example', data=b'x')); "
                           "t.add(id3.POPM(email='a@b', rating=128)); t.save()\"",
                       folder)
                  .nExitCode,
              0);
    // The match covers the whole line, so the order counts too: POPM comes before PRIV although
    // PRIV was added first, and the pictures come last.
    CQuarnelRun run = RunQuarnel({"convert", "-V", input, "out.m4a"}, folder);
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    EXPECT_NE(run.err.find("quarnel: out.m4a: not carried into it: the ID3v2 frame POPM; the ID3v2 frame PRIV; "
                           "the picture types and descriptions (covr has none)\n"),
              std::string::npos)
        << run.err;
    // Raw AAC has no place for tags at all, so one phrase stands for everything instead of a list
    // of names.
    run = RunQuarnel({"convert", "-V", input, "out.aac"}, folder);
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    EXPECT_NE(run.err.find("every field and picture (aac output holds no tags)"), std::string::npos) << run.err;
    // Neither -q nor -V: the default output must leave the loss unmentioned, on both streams.
    run = RunQuarnel({"convert", input, "quiet.m4a"}, folder);
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    EXPECT_EQ(run.out.find("not carried"), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find("not carried"), std::string::npos) << run.err;
}

// An option the output format cannot use is refused, not ignored. Exit code 2 sets this apart from
// a conversion that fails, which gives 1 in the UTF-8 test above.
TEST(QuarnelTagOptions, TheId3v2VersionIsForTheFormatsWithId3v2Tags)
{
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    MakeTone(folder, "in.wav");
    // 3 is a valid version, accepted for MP3, so the refusal can only come from the FLAC output.
    const CQuarnelRun run = RunQuarnel({"convert", "--id3v2-version", "3", "in.wav", "out.flac"}, folder);
    EXPECT_EQ(run.nExitCode, 2);
    EXPECT_NE(run.err.find("--id3v2-version is not used by flac"), std::string::npos) << run.err;
}

} // namespace
