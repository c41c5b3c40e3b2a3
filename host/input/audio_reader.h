// What every input reader gives: the input's format, interleaved frames in one
// sample kind chosen at opening, and the metadata it carries.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/input/channel_position.h"

// How Read delivers samples: 16-bit integers, 32-bit integers at full 32-bit
// scale, or floats with full scale at 1.0 (which may go beyond it).
enum class ESampleKind { Int16, Int32, Float };

struct CInputFormat {
    int nRate = 0;
    int nChannels = 0;
    int64_t nFrames = -1;                    // -1 when the input does not say
    int nBits = 16;                          // significant bits of integer samples (8, 16, 24, 32)
    bool bFloat = false;                     // float or double samples, or a lossy codec decoded to float
    std::vector<EChannelPosition> positions; // one per channel, from the container's map or WAVE order
    // nFrames is the length the container's header declares, not an estimate: a
    // stream that decodes shorter ends early (is truncated).
    bool bDeclaredLength = false;
};

// The container and codec of an input as its reader names them.
struct CStreamName {
    std::string container; // "wav", "flac", "ogg", "mp3", "mp2", "mp4", "adts", "ac3", "asf", "matroska", ...
    std::string codec;     // "pcm_s16", "flac", "vorbis", "opus", "mp3", "aac", "ac3", "wmav2", "wavpack", ...
    unsigned nBits = 0;    // the codec's sample width; 0 for codecs without one (the lossy ones)
};

class CAudioReader {
public:
    virtual ~CAudioReader() = default;

    const CInputFormat &Format() const { return m_format; }
    ESampleKind Kind() const { return m_kind; }
    // Bytes of one interleaved frame as Read delivers it.
    size_t BytesPerFrame() const;

    // Reads up to nFrames frames into pDest in Kind(); returns the frames read, 0 at the
    // end, -1 on a read error (Error() says which).
    virtual int64_t Read(void *pDest, int64_t nFrames) = 0;

    // The metadata the input carries, as (key, value): a --tag key, or the
    // container's own name of the field.
    virtual std::vector<std::pair<std::string, std::string>> Tags() const = 0;

    virtual CStreamName Name() const = 0;

    // Reading goes on at frame nFrame; false when it cannot (beyond the data, or a
    // reader that does not seek).
    virtual bool SeekTo(int64_t nFrame);

    const std::string &Error() const { return m_error; }
    // What the decoding libraries reported about the input ("FFmpeg: ..."),
    // instead of printing it themselves; the first few only.
    std::vector<std::string> DecoderMessages() const;

protected:
    void AddDecoderMessage(std::string message);

    CInputFormat m_format;
    ESampleKind m_kind = ESampleKind::Int16;
    std::string m_error;

private:
    std::vector<std::string> m_decoderMessages;
    size_t m_nMessagesDropped = 0;
};

// True when nDecoded frames fall short of the length the header declares by more
// than a codec frame's rounding: the input is truncated.
bool EndsEarly(const CInputFormat &format, int64_t nDecoded);
// "input ends at 2.4 s of the 10.0 s its header gives" (without the second part
// when it does not end early).
std::string InputEndText(const CInputFormat &format, int64_t nDecoded);
