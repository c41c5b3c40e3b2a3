// Reads an audio file with libsndfile: 16-bit data as 16-bit, wider integers
// as 32-bit, float, double and lossy codecs as floats at full precision.
#pragma once

#include <sndfile.h>

#include "host/input/audio_reader.h"

class CSoundFileReader final : public CAudioReader {
public:
    CSoundFileReader() = default;
    ~CSoundFileReader() override;
    CSoundFileReader(const CSoundFileReader &) = delete;
    CSoundFileReader &operator=(const CSoundFileReader &) = delete;

    // Takes over the descriptor (closed with the reader, also on failure). Returns false
    // and sets Error() when libsndfile cannot read it.
    bool Open(int fd);

    int64_t Read(void *pDest, int64_t nFrames) override;
    std::vector<std::pair<std::string, std::string>> Tags() const override;
    bool SeekTo(int64_t nFrame) override;
    CStreamName Name() const override;

private:
    void DescribeSamples();
    void ReadChannelMap();
    bool ReadLookahead();
    // Turns the new lines of libsndfile's log into decoder messages; returns the whole log.
    std::string TakeLibraryLog();
    int64_t ReadFromFile(void *pDest, int64_t nFrames);

    SNDFILE *m_pFile = nullptr;
    SF_INFO m_info{};
    std::vector<uint8_t> m_lookahead; // the first frames, decoded at opening
    size_t m_cbLookaheadUsed = 0;
    size_t m_cbLogTaken = 0; // of libsndfile's log, the part already looked at
};
