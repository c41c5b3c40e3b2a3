// Reads what libsndfile cannot (MPEG-4/AAC, WMA and the other containers and
// codecs FFmpeg knows) with libavformat and libavcodec. libswresample only
// interleaves and converts the sample format, never the rate. The decoders
// honour the container's gapless information (edit lists, encoder delay and
// padding), so the decoded length is the stream's own.
#pragma once

#include "host/input/audio_reader.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct SwrContext;

class CMediaDecoderReader final : public CAudioReader {
public:
    CMediaDecoderReader() = default;
    ~CMediaDecoderReader() override;
    CMediaDecoderReader(const CMediaDecoderReader &) = delete;
    CMediaDecoderReader &operator=(const CMediaDecoderReader &) = delete;

    // Takes over the descriptor (closed with the reader, also on failure). Returns false
    // and sets Error() when no audio stream can be decoded from it.
    bool Open(int fd);

    int64_t Read(void *pDest, int64_t nFrames) override;
    std::vector<std::pair<std::string, std::string>> Tags() const override;
    CStreamName Name() const override;

    // A piece of FFmpeg's log (lines may come in pieces); each whole line is a decoder message.
    void TakeLogText(const char *pszText);

private:
    bool OpenContainer();
    bool OpenDecoder();
    bool OpenConverter();
    void DescribeSamples();
    void ReadPositions();
    // Decodes and converts the next frame into m_converted; false at the end or on failure.
    bool DecodeMore();
    bool ConvertFrame();
    bool Failed(const std::string &what, int nError);

    int m_fd = -1;
    AVIOContext *m_pIo = nullptr;
    AVFormatContext *m_pFormat = nullptr;
    AVCodecContext *m_pCodec = nullptr;
    SwrContext *m_pSwr = nullptr;
    AVPacket *m_pPacket = nullptr;
    AVFrame *m_pFrame = nullptr;
    int m_nStream = -1;
    bool m_bLossy = false;
    bool m_bFlushing = false;
    bool m_bEnded = false;
    std::vector<uint8_t> m_converted; // decoded frames not yet handed out
    size_t m_cbConsumed = 0;
    int64_t m_nFramesDecoded = 0;
    std::string m_logLine; // FFmpeg's line so far
};
