/*
 * Decodes MPEG audio with libmpg123 into float samples, and can tell beforehand whether a
 * descriptor holds such a stream by finding two agreeing frame headers in a row. Open must succeed
 * before Read, SeekTo, Tags or Name are called, since they all work on the handle it sets up. Open
 * also fixes the rate and channel count, and Read fails if the stream later departs from them. The
 * end of the stream is remembered in a flag that Read obeys and SeekTo clears.
 */
#include "host/input/mpeg_audio_reader.h"

#include <mpg123.h>
#include <unistd.h>

#include <array>
#include <optional>

namespace {

// What an MPEG audio frame header says, as far as finding the next frame needs.
struct CFrameHeader {
    int nVersion = 0; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    int nLayer = 0;   // 1, 2 or 3
    int nRate = 0;
    // Bytes from the start of this header to the start of the next one, the header itself
    // included.
    size_t cbFrame = 0;
};

// Column 0 stands for free format and there is no column for index 15, so both must be refused
// before a lookup.
constexpr std::array<std::array<int, 15>, 5> kBitRatesKbps = {{
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // MPEG-1 layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},    // MPEG-1 layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},     // MPEG-1 layer III
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},    // MPEG-2 and 2.5 layer I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},         // MPEG-2 and 2.5 layers II and III
}};
constexpr std::array<int, 3> kMpeg1Rates = {44100, 48000, 32000};

// A frame header with a bit rate (free format is not recognised) and a rate.
std::optional<CFrameHeader> ParseFrameHeader(const uint8_t *p)
{
    CFrameHeader header;
    header.nVersion = (p[1] >> 3) & 3;
    header.nLayer = 4 - ((p[1] >> 1) & 3);
    const int nBitRateIndex = p[2] >> 4;
    const int nRateIndex = (p[2] >> 2) & 3;
    // These refusals also guard the lookups that follow: bit rate index 15 and rate index 3 would
    // read past the end of their tables.
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0 || header.nVersion == 1 || header.nLayer == 4 || nBitRateIndex == 0 ||
        nBitRateIndex == 15 || nRateIndex == 3) {
        return std::nullopt;
    }
    const bool bMpeg1 = header.nVersion == 3;
    const size_t nTable = bMpeg1 ? static_cast<size_t>(header.nLayer - 1) : (header.nLayer == 1 ? 3u : 4u);
    const int nBitRate = kBitRatesKbps[nTable][static_cast<size_t>(nBitRateIndex)] * 1000;
    // MPEG-2 halves the MPEG-1 rates and MPEG-2.5 quarters them: index 0 gives 44100, 22050 or
    // 11025 Hz.
    header.nRate = kMpeg1Rates[static_cast<size_t>(nRateIndex)] >> (bMpeg1 ? 0 : (header.nVersion == 2 ? 1 : 2));
    const int nPadding = (p[2] >> 1) & 1;
    const int nSlots = header.nLayer == 1 ? 12 : (header.nLayer == 3 && !bMpeg1 ? 72 : 144);
    const int cbFrame = header.nLayer == 1 ? (nSlots * nBitRate / header.nRate + nPadding) * 4
                                           : nSlots * nBitRate / header.nRate + nPadding;
    header.cbFrame = static_cast<size_t>(cbFrame);
    return header;
}

bool ReadAt(int fd, off_t offset, uint8_t *p, size_t cb)
{
    // A short count is a failure too, so a header cut off by the end of the file is not parsed.
    return pread(fd, p, cb, offset) == static_cast<ssize_t>(cb);
}

// Where the audio starts: after an ID3v2 tag (its size is syncsafe, 7 bits a byte).
off_t AudioStart(int fd)
{
    std::array<uint8_t, 10> tag{};
    if (!ReadAt(fd, 0, tag.data(), tag.size()) || tag[0] != 'I' || tag[1] != 'D' || tag[2] != '3') {
        return 0;
    }
    // Size bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257, so without a footer the audio starts at 267.
    const off_t cbBody = (off_t{tag[6]} << 21) | (off_t{tag[7]} << 14) | (off_t{tag[8]} << 7) | off_t{tag[9]};
    // The tag's size leaves out both its 10-byte header and the optional footer of the same
    // length.
    const off_t cbFooter = (tag[5] & 0x10) != 0 ? 10 : 0;
    return 10 + cbBody + cbFooter;
}

void AddTag(std::vector<std::pair<std::string, std::string>> &tags, const char *pszKey, const mpg123_string *pText)
{
    // fill counts the closing zero byte, so a fill of 1 is an empty text.
    if (pText != nullptr && pText->p != nullptr && pText->fill > 1) {
        tags.emplace_back(pszKey, std::string(pText->p));
    }
}

} // namespace

bool CMpegAudioReader::Recognises(int fd)
{
    const off_t start = AudioStart(fd);
    std::array<uint8_t, 4> first{};
    std::array<uint8_t, 4> second{};
    if (!ReadAt(fd, start, first.data(), first.size())) {
        return false;
    }
    const std::optional<CFrameHeader> header = ParseFrameHeader(first.data());
    if (!header || !ReadAt(fd, start + static_cast<off_t>(header->cbFrame), second.data(), second.size())) {
        return false;
    }
    const std::optional<CFrameHeader> next = ParseFrameHeader(second.data());
    // Bit rate and padding may differ from frame to frame, so only the fields that stay the same
    // through a stream are compared.
    return next && next->nVersion == header->nVersion && next->nLayer == header->nLayer && next->nRate == header->nRate;
}

CMpegAudioReader::~CMpegAudioReader()
{
    if (m_pHandle != nullptr) {
        // The handle goes before the descriptor it reads from. mpg123_close leaves a descriptor
        // given to mpg123_open_fd open, hence the separate close.
        mpg123_close(m_pHandle);
        mpg123_delete(m_pHandle);
    }
    if (m_fd >= 0) {
        close(m_fd);
    }
}

bool CMpegAudioReader::Failed(const std::string &what)
{
    m_error = what + (m_pHandle != nullptr ? std::string(" (") + mpg123_strerror(m_pHandle) + ")" : std::string());
    return false;
}

bool CMpegAudioReader::Open(int fd)
{
    // Stored before anything can fail, so that the destructor closes it on every path.
    m_fd = fd;
    int nError = MPG123_OK;
    m_pHandle = mpg123_new(nullptr, &nError);
    if (m_pHandle == nullptr) {
        m_error = std::string("libmpg123 cannot start: ") + mpg123_plain_strerror(nError);
        return false;
    }
    // Quiet: libmpg123 would print its notes on stderr as they are.
    mpg123_param(m_pHandle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
    // Keeps libmpg123 from resampling, so the samples come at the stream's own rate.
    mpg123_param(m_pHandle, MPG123_REMOVE_FLAGS, MPG123_AUTO_RESAMPLE, 0.0);
    const long *pRates = nullptr;
    size_t nRates = 0;
    mpg123_rates(&pRates, &nRates);
    // Clears the accepted formats; the loop then allows float alone, at each supported rate, in
    // mono and stereo.
    mpg123_format_none(m_pHandle);
    for (size_t i = 0; i < nRates; ++i) {
        mpg123_format(m_pHandle, pRates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    }
    long nRate = 0;
    int nChannels = 0;
    int nEncoding = 0;
    if (mpg123_open_fd(m_pHandle, m_fd) != MPG123_OK ||
        mpg123_getformat(m_pHandle, &nRate, &nChannels, &nEncoding) != MPG123_OK) {
        return Failed("no MPEG audio can be decoded from it");
    }
    m_format.nRate = static_cast<int>(nRate);
    m_format.nChannels = nChannels;
    m_format.nBits = 16;
    m_format.bFloat = true;
    m_format.positions = WaveChannelOrder(nChannels);
    m_kind = ESampleKind::Float;
    ReadLength();
    return true;
}

// The length: from the Info (Xing) frame, which LAME writes with the encoder
// delay; without one, counted from the frame headers (a pass over the file, no
// decoding) where the input can seek, else libmpg123's estimate.
void CMpegAudioReader::ReadLength()
{
    long nDelay = -1;
    // The delay stays negative when the stream does not give one, and the length then does not
    // count as declared.
    m_format.bDeclaredLength = mpg123_getstate(m_pHandle, MPG123_ENC_DELAY, &nDelay, nullptr) == MPG123_OK &&
                               nDelay >= 0 && mpg123_length(m_pHandle) >= 0;
    if (!m_format.bDeclaredLength) {
        mpg123_scan(m_pHandle);
    }
    const off_t nLength = mpg123_length(m_pHandle);
    m_format.nFrames = nLength >= 0 ? static_cast<int64_t>(nLength) : -1;
}

int64_t CMpegAudioReader::Read(void *pDest, int64_t nFrames)
{
    const size_t cbFrame = BytesPerFrame();
    const size_t cbWanted = static_cast<size_t>(nFrames) * cbFrame;
    auto *pOut = static_cast<unsigned char *>(pDest);
    size_t cbDone = 0;
    while (cbDone < cbWanted && !m_bEnded) {
        size_t cbGot = 0;
        const int nResult = mpg123_read(m_pHandle, pOut + cbDone, cbWanted - cbDone, &cbGot);
        // Counted before the status is looked at, because samples can arrive together with the end
        // or a format change.
        cbDone += cbGot;
        if (nResult == MPG123_DONE) {
            m_bEnded = true;
        } else if (nResult == MPG123_NEW_FORMAT) {
            long nRate = 0;
            int nChannels = 0;
            int nEncoding = 0;
            mpg123_getformat(m_pHandle, &nRate, &nChannels, &nEncoding);
            // A report that repeats the known format is harmless and the loop goes on.
            if (nRate != m_format.nRate || nChannels != m_format.nChannels) {
                m_error = "the stream changes from " + std::to_string(m_format.nRate) + " Hz to " +
                          std::to_string(nRate) +
                          " Hz or its channel count within the file; quarnel converts one "
                          "format per file";
                return -1;
            }
        } else if (nResult != MPG123_OK) {
            Failed("decoding failed");
            return -1;
        }
    }
    return static_cast<int64_t>(cbDone / cbFrame);
}

bool CMpegAudioReader::SeekTo(int64_t nFrame)
{
    // Without this, Read would keep returning 0 after a seek back from the end.
    m_bEnded = false;
    return mpg123_seek(m_pHandle, static_cast<off_t>(nFrame), SEEK_SET) == static_cast<off_t>(nFrame);
}

CStreamName CMpegAudioReader::Name() const
{
    mpg123_frameinfo2 info{};
    // The layer number completes the name, so layer 2 gives "mp2"; "mp3" stands in when libmpg123
    // has no frame information.
    const std::string layer = mpg123_info2(m_pHandle, &info) == MPG123_OK ? "mp" + std::to_string(info.layer) : "mp3";
    return {layer, layer, 0};
}

std::vector<std::pair<std::string, std::string>> CMpegAudioReader::Tags() const
{
    std::vector<std::pair<std::string, std::string>> tags;
    mpg123_id3v1 *pV1 = nullptr;
    mpg123_id3v2 *pV2 = nullptr;
    // The tag structures belong to the handle; AddTag copies their text, so the result outlives
    // the reader.
    if ((mpg123_meta_check(m_pHandle) & MPG123_ID3) == 0 || mpg123_id3(m_pHandle, &pV1, &pV2) != MPG123_OK ||
        pV2 == nullptr) {
        return tags;
    }
    AddTag(tags, "title", pV2->title);
    AddTag(tags, "artist", pV2->artist);
    AddTag(tags, "album", pV2->album);
    AddTag(tags, "genre", pV2->genre);
    AddTag(tags, "date", pV2->year);
    AddTag(tags, "comment", pV2->comment);
    return tags;
}
