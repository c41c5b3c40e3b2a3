#include "host/input/sound_file_reader.h"

#include <unistd.h>

#include <algorithm>
#include <array>

namespace {

constexpr int64_t kMaxFramesPerRead = 4096;

struct CTagKey {
    int nStringType;
    const char *pszKey;
};
constexpr std::array<CTagKey, 7> kTagKeys = {{
    {SF_STR_TITLE, "title"},
    {SF_STR_ARTIST, "artist"},
    {SF_STR_ALBUM, "album"},
    {SF_STR_GENRE, "genre"},
    {SF_STR_DATE, "date"},
    {SF_STR_COMMENT, "comment"},
    {SF_STR_TRACKNUMBER, "track"},
}};

bool IsWideSubtype(int subtype)
{
    switch (subtype) {
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_DWVW_24:
    case SF_FORMAT_ALAC_20:
    case SF_FORMAT_ALAC_24:
    case SF_FORMAT_ALAC_32:
        return true;
    default:
        return false;
    }
}

} // namespace

CSoundFileReader::~CSoundFileReader()
{
    if (m_pFile != nullptr) {
        sf_close(m_pFile);
    }
}

bool CSoundFileReader::Open(const std::string &path)
{
    m_info = SF_INFO{};
    m_pFile = path == "-" ? sf_open_fd(STDIN_FILENO, SFM_READ, &m_info, SF_FALSE)
                          : sf_open(path.c_str(), SFM_READ, &m_info);
    if (m_pFile == nullptr) {
        m_error = sf_strerror(nullptr);
        return false;
    }
    if (m_info.channels <= 0 || m_info.samplerate <= 0) {
        m_error = "the file gives no channel count or sample rate";
        return false;
    }
    sf_command(m_pFile, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    m_work.resize(static_cast<size_t>(kMaxFramesPerRead * m_info.channels));
    return true;
}

int64_t CSoundFileReader::Frames() const
{
    return m_info.frames < 0 || m_info.frames == SF_COUNT_MAX ? -1 : m_info.frames;
}

int CSoundFileReader::NaturalBits() const { return IsWideSubtype(m_info.format & SF_FORMAT_SUBMASK) ? 24 : 16; }

void CSoundFileReader::SetOutputBits(int nBits) { m_nOutputBits = nBits; }

int64_t CSoundFileReader::ReadFrames(uint8_t *pDest, int64_t nFrames)
{
    int64_t nDone = 0;
    const int nShift = 32 - m_nOutputBits;
    const int nBytes = m_nOutputBits / 8;
    while (nDone < nFrames) {
        const int64_t nWant = std::min(nFrames - nDone, kMaxFramesPerRead);
        const sf_count_t nGot = sf_readf_int(m_pFile, m_work.data(), nWant);
        if (nGot <= 0) {
            break;
        }
        const size_t nSamples = static_cast<size_t>(nGot) * static_cast<size_t>(m_info.channels);
        for (size_t i = 0; i < nSamples; ++i) {
            const uint32_t v = static_cast<uint32_t>(m_work[i] >> nShift);
            for (int b = 0; b < nBytes; ++b) {
                *pDest++ = static_cast<uint8_t>(v >> (8 * b));
            }
        }
        nDone += nGot;
    }
    if (sf_error(m_pFile) != SF_ERR_NO_ERROR) {
        m_error = sf_strerror(m_pFile);
        return -1;
    }
    return nDone;
}

std::vector<std::pair<std::string, std::string>> CSoundFileReader::Tags() const
{
    std::vector<std::pair<std::string, std::string>> tags;
    for (const CTagKey &key : kTagKeys) {
        const char *value = sf_get_string(m_pFile, key.nStringType);
        if (value != nullptr && *value != '\0') {
            tags.emplace_back(key.pszKey, value);
        }
    }
    return tags;
}
