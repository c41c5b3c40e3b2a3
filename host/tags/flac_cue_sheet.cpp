/*
 * Reads a FLAC file's metadata blocks through libFLAC and writes the cue sheet found there as
 * text. ReadFlacCueSheet opens its own stdio stream on a descriptor from the input and walks the
 * blocks for the sample rate and the sheet. Both are needed, as the sheet counts in samples and
 * the text in minutes, seconds and frames. The text is then built from the sheet down to its
 * tracks and their indexes. Each failure on the way gives an empty string, the same as a file
 * without a sheet.
 */
#include "host/tags/flac_cue_sheet.h"

#include <unistd.h>

#include <FLAC/metadata.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "host/io/utf8_text.h"

namespace {

constexpr unsigned kFramesPerSecond = 75; // cue sheet time: MM:SS:FF
// FLAC numbers the lead-out track 170 for a CD and 255 otherwise. It marks the end of the audio
// and gets no TRACK line.
constexpr FLAC__byte kCdLeadOut = 170;
constexpr FLAC__byte kLeadOut = 255;

size_t ReadCallback(void *pData, size_t cbItem, size_t cItems, FLAC__IOHandle handle)
{
    return std::fread(pData, cbItem, cItems, static_cast<FILE *>(handle));
}

// libFLAC expects 0 for success and the whence values of fseek, so both pass through unchanged.
int SeekCallback(FLAC__IOHandle handle, FLAC__int64 llOffset, int nWhence)
{
    return fseeko(static_cast<FILE *>(handle), static_cast<off_t>(llOffset), nWhence);
}

FLAC__int64 TellCallback(FLAC__IOHandle handle) { return ftello(static_cast<FILE *>(handle)); }

int EofCallback(FLAC__IOHandle handle) { return std::feof(static_cast<FILE *>(handle)); }

struct CChainDeleter {
    void operator()(FLAC__Metadata_Chain *pChain) const { FLAC__metadata_chain_delete(pChain); }
};
struct CIteratorDeleter {
    void operator()(FLAC__Metadata_Iterator *pIterator) const { FLAC__metadata_iterator_delete(pIterator); }
};
struct CFileCloser {
    void operator()(FILE *pFile) const { std::fclose(pFile); }
};

// Samples from the start as MM:SS:FF.
std::string CueTime(FLAC__uint64 ullSamples, unsigned nRate)
{
    // Multiplied before dividing, so the fraction is lost only once, rounding down to a whole
    // frame. At 44100 Hz a frame is 588 samples: 8820588 samples are 15001 frames, which is
    // 03:20:01. nRate must not be 0; ReadFlacCueSheet returns before that.
    const FLAC__uint64 ullFrames = ullSamples * kFramesPerSecond / nRate;
    char text[32];
    std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu",
                  static_cast<unsigned long long>(ullFrames / (60 * kFramesPerSecond)),
                  static_cast<unsigned long long>(ullFrames / kFramesPerSecond % 60),
                  static_cast<unsigned long long>(ullFrames % kFramesPerSecond));
    return text;
}

std::string TrackText(const FLAC__StreamMetadata_CueSheet_Track &track, unsigned nRate)
{
    char line[64];
    std::snprintf(line, sizeof line, "  TRACK %02u %s\n", track.number, track.type == 0 ? "AUDIO" : "MODE1/2352");
    std::string text = line;
    if (track.pre_emphasis != 0) {
        text += "    FLAGS PRE\n";
    }
    if (track.isrc[0] != '\0') {
        text += "    ISRC " + std::string(track.isrc) + "\n";
    }
    for (unsigned i = 0; i < track.num_indices; ++i) {
        const FLAC__StreamMetadata_CueSheet_Index &index = track.indices[i];
        std::snprintf(line, sizeof line, "    INDEX %02u ", index.number);
        // An index offset counts from its track's start, a track offset from the start of the
        // audio. A track at 44100 with an index at 1176 gives 45276 samples, or 00:01:02 at 44100
        // Hz.
        text += line + CueTime(track.offset + index.offset, nRate) + "\n";
    }
    return text;
}

std::string CueSheetText(const FLAC__StreamMetadata_CueSheet &sheet, unsigned nRate, const std::string &fileName)
{
    std::string text;
    if (sheet.media_catalog_number[0] != '\0') {
        text += "CATALOG " + std::string(sheet.media_catalog_number) + "\n";
    }
    text += "FILE \"" + fileName + "\" WAVE\n";
    for (unsigned i = 0; i < sheet.num_tracks; ++i) {
        const FLAC__StreamMetadata_CueSheet_Track &track = sheet.tracks[i];
        if (track.number != kCdLeadOut && track.number != kLeadOut) {
            text += TrackText(track, nRate);
        }
    }
    return text;
}

// The input's file name as a cue sheet's FILE line takes it: a name need not be
// UTF-8 (its other bytes are shown as \xHH) and holds no quotes.
std::string CueFileName(const std::string &path)
{
    std::string name = path.empty() ? std::string("-") : EscapedText(std::filesystem::path(path).filename().string());
    // The FILE line puts the name between double quotes, so one inside the name would end it
    // early.
    std::replace(name.begin(), name.end(), '"', '\'');
    return name;
}

} // namespace

std::string ReadFlacCueSheet(CInputFile &input, const std::string &name)
{
    const int fd = input.NewTagDescriptor();
    // Once fdopen succeeds, the stream owns the descriptor and fclose closes it. When it fails the
    // descriptor is still ours and is closed by hand below.
    std::unique_ptr<FILE, CFileCloser> pFile(fd >= 0 ? fdopen(fd, "rb") : nullptr);
    if (pFile == nullptr) {
        if (fd >= 0) {
            close(fd);
        }
        return {};
    }
    // Declared after the file and before the iterator, so that destruction runs the other way:
    // iterator, chain, file. The blocks belong to the chain.
    std::unique_ptr<FLAC__Metadata_Chain, CChainDeleter> pChain(FLAC__metadata_chain_new());
    std::unique_ptr<FLAC__Metadata_Iterator, CIteratorDeleter> pIterator(FLAC__metadata_iterator_new());
    // The empty places are write and close: the chain is only read, and pFile closes the stream.
    const FLAC__IOCallbacks callbacks = {ReadCallback, nullptr, SeekCallback, TellCallback, EofCallback, nullptr};
    if (!pChain || !pIterator || !FLAC__metadata_chain_read_with_callbacks(pChain.get(), pFile.get(), callbacks)) {
        return {};
    }
    FLAC__metadata_iterator_init(pIterator.get(), pChain.get());
    unsigned nRate = 0;
    const FLAC__StreamMetadata *pSheet = nullptr;
    // The iterator already stands on the first block after init, so the block is looked at before
    // moving on. If there were several cue sheets, the last would be used.
    do {
        const FLAC__StreamMetadata *pBlock = FLAC__metadata_iterator_get_block(pIterator.get());
        if (pBlock->type == FLAC__METADATA_TYPE_STREAMINFO) {
            nRate = pBlock->data.stream_info.sample_rate;
        } else if (pBlock->type == FLAC__METADATA_TYPE_CUESHEET) {
            pSheet = pBlock;
        }
    } while (FLAC__metadata_iterator_next(pIterator.get()));
    if (pSheet == nullptr || nRate == 0) {
        return {};
    }
    // pSheet points into the chain, so the text is made here, while the chain still exists.
    return CueSheetText(pSheet->data.cue_sheet, nRate, CueFileName(name));
}
