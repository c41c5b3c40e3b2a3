// A cover too big for the output's tag: it is left out with a warning and the
// file stays valid, where it fits it is kept; tags too big for a FLAC
// metadata block fail the conversion and leave nothing.
#include <gtest/gtest.h>

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <filesystem>

#include "tests/support/temp_folder.h"
#include "metadata_files.h"
#include "quarnel_process.h"

namespace {

namespace fs = std::filesystem;

// 17 MiB: over the 16 MiB a FLAC PICTURE block holds, well within an ID3v2 tag.
constexpr unsigned int kBigCoverBytes = 17u << 20;

// A short MP3 whose ID3v2.4 tag has a title and a front cover of cbCover bytes.
std::string MakeMp3WithCover(const std::string &folder, unsigned int cbCover)
{
    const std::string path = folder + "/cover.mp3";
    RunShell("ffmpeg -v error -y -f lavfi -i sine=d=0.2 -c:a libmp3lame " + ShellQuote(path), folder);
    TagLib::MPEG::File file(path.c_str(), false);
    TagLib::ID3v2::Tag *pTag = file.ID3v2Tag(true);
    pTag->setTitle("Big cover");
    auto *pFrame = new TagLib::ID3v2::AttachedPictureFrame();
    pFrame->setMimeType("image/png");
    pFrame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    pFrame->setPicture(TagLib::ByteVector(cbCover, 'x'));
    pTag->addFrame(pFrame);
    EXPECT_TRUE(file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v4));
    return path;
}

// The sizes of the APIC frames' pictures in an MP3.
std::vector<unsigned int> Id3v2PictureSizes(const std::string &path)
{
    TagLib::MPEG::File file(path.c_str(), false);
    std::vector<unsigned int> sizes;
    for (TagLib::ID3v2::Frame *pFrame : file.ID3v2Tag(true)->frameList("APIC")) {
        if (auto *pPicture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame *>(pFrame)) {
            sizes.push_back(pPicture->picture().size());
        }
    }
    return sizes;
}

TEST(QuarnelCoverSize, ACoverTooBigForFlacIsLeftOutAndTheFileStaysValid)
{
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    MakeMp3WithCover(folder, kBigCoverBytes);

    const CQuarnelRun flac = RunQuarnel({"convert", "-q", "cover.mp3", "out.flac"}, folder);
    ASSERT_EQ(flac.nExitCode, 0) << flac.err;
    EXPECT_NE(flac.err.find("quarnel: out.flac: the front cover (17.0 MiB) is too big for the file's tag "
                            "(a FLAC PICTURE block holds at most 16 MiB); it is left out"),
              std::string::npos)
        << flac.err;
    EXPECT_EQ(RunShell("flac -s -t " + ShellQuote(dir.File("out.flac")), folder).nExitCode, 0);
    const CQuarnelRun blocks = RunShell("metaflac --list " + ShellQuote(dir.File("out.flac")), folder);
    ASSERT_EQ(blocks.nExitCode, 0) << blocks.err;
    EXPECT_EQ(blocks.out.find("PICTURE"), std::string::npos) << blocks.out;
    EXPECT_EQ(TagLibFields(dir.File("out.flac")), (CFieldMap{{"title", "Big cover"}}));

    const CQuarnelRun mp3 = RunQuarnel({"convert", "-q", "cover.mp3", "out.mp3"}, folder);
    ASSERT_EQ(mp3.nExitCode, 0) << mp3.err;
    EXPECT_EQ(mp3.err, "");
    EXPECT_EQ(Id3v2PictureSizes(dir.File("out.mp3")), std::vector<unsigned int>{kBigCoverBytes});
}

TEST(QuarnelCoverSize, TagsTooBigForAFlacBlockFailTheConversionAndLeaveNothing)
{
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    // Beyond what one argument can carry: the comment comes from the input's tag.
    const std::string input = MakeMp3WithCover(folder, 16);
    {
        TagLib::MPEG::File file(input.c_str(), false);
        file.ID3v2Tag(true)->setComment(TagLib::String(std::string(17u << 20, 'c')));
        ASSERT_TRUE(file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v4));
    }
    fs::create_directory(dir.Path() / "out");
    const CQuarnelRun run = RunQuarnel({"convert", "-q", "cover.mp3", "out/out.flac"}, folder);
    EXPECT_EQ(run.nExitCode, 1);
    EXPECT_NE(run.err.find("the tags do not fit a FLAC metadata block (16 MiB at most)"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::is_empty(dir.Path() / "out"));
}

} // namespace
