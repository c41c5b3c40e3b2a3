// Reads MPEG audio (MP3, MP2, MP1) with libmpg123, as floats, gaplessly.
// quarnel reads it itself rather than through libsndfile so that libmpg123
// prints nothing (its notes would land on the terminal as they are) and the
// stream is decoded to its end: libsndfile stops at the length libmpg123
// estimates for a VBR file without an Info frame.
#pragma once

#include "host/input/audio_reader.h"

struct mpg123_handle_struct;

class CMpegAudioReader final : public CAudioReader {
public:
    CMpegAudioReader() = default;
    ~CMpegAudioReader() override;
    CMpegAudioReader(const CMpegAudioReader &) = delete;
    CMpegAudioReader &operator=(const CMpegAudioReader &) = delete;

    // True when the bytes at the start of the input (after an ID3v2 tag) are two
    // MPEG audio frames in a row. Reads with pread; the position is kept.
    static bool Recognises(int fd);

    // Takes over the descriptor (closed with the reader, also on failure). Returns
    // false and sets Error() when no MPEG audio can be decoded from it.
    bool Open(int fd);

    int64_t Read(void *pDest, int64_t nFrames) override;
    std::vector<std::pair<std::string, std::string>> Tags() const override;
    bool SeekTo(int64_t nFrame) override;
    // An elementary stream of MPEG audio: container and codec "mp3", "mp2" or "mp1".
    CStreamName Name() const override;

private:
    bool Failed(const std::string &what);
    void ReadLength();

    int m_fd = -1;
    mpg123_handle_struct *m_pHandle = nullptr;
    bool m_bEnded = false;
};
