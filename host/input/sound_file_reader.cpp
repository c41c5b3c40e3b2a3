#include "host/input/sound_file_reader.h"

#include <array>
#include <mutex>

namespace {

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

struct CMapEntry {
    int nSndfile;
    EChannelPosition position;
};
constexpr std::array<CMapEntry, 21> kChannelMap = {{
    {SF_CHANNEL_MAP_MONO, EChannelPosition::Mono},
    {SF_CHANNEL_MAP_LEFT, EChannelPosition::FrontLeft},
    {SF_CHANNEL_MAP_RIGHT, EChannelPosition::FrontRight},
    {SF_CHANNEL_MAP_CENTER, EChannelPosition::FrontCentre},
    {SF_CHANNEL_MAP_FRONT_LEFT, EChannelPosition::FrontLeft},
    {SF_CHANNEL_MAP_FRONT_RIGHT, EChannelPosition::FrontRight},
    {SF_CHANNEL_MAP_FRONT_CENTER, EChannelPosition::FrontCentre},
    {SF_CHANNEL_MAP_LFE, EChannelPosition::LowFrequency},
    {SF_CHANNEL_MAP_REAR_LEFT, EChannelPosition::BackLeft},
    {SF_CHANNEL_MAP_REAR_RIGHT, EChannelPosition::BackRight},
    {SF_CHANNEL_MAP_REAR_CENTER, EChannelPosition::BackCentre},
    {SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER, EChannelPosition::FrontLeftOfCentre},
    {SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER, EChannelPosition::FrontRightOfCentre},
    {SF_CHANNEL_MAP_SIDE_LEFT, EChannelPosition::SideLeft},
    {SF_CHANNEL_MAP_SIDE_RIGHT, EChannelPosition::SideRight},
    {SF_CHANNEL_MAP_TOP_CENTER, EChannelPosition::TopCentre},
    {SF_CHANNEL_MAP_TOP_FRONT_LEFT, EChannelPosition::TopFrontLeft},
    {SF_CHANNEL_MAP_TOP_FRONT_RIGHT, EChannelPosition::TopFrontRight},
    {SF_CHANNEL_MAP_TOP_FRONT_CENTER, EChannelPosition::TopFrontCentre},
    {SF_CHANNEL_MAP_TOP_REAR_LEFT, EChannelPosition::TopBackLeft},
    {SF_CHANNEL_MAP_TOP_REAR_RIGHT, EChannelPosition::TopBackRight},
}};

// libsndfile keeps the error of a failed open in one buffer for the process:
// the opens of parallel conversions take turns, so that each reads its own.
std::mutex g_openLock;

EChannelPosition PositionOf(int nSndfile)
{
    for (const CMapEntry &entry : kChannelMap) {
        if (entry.nSndfile == nSndfile) {
            return entry.position;
        }
    }
    return nSndfile == SF_CHANNEL_MAP_TOP_REAR_CENTER ? EChannelPosition::TopBackCentre : EChannelPosition::Unknown;
}

} // namespace

CSoundFileReader::~CSoundFileReader()
{
    if (m_pFile != nullptr) {
        sf_close(m_pFile);
    }
}

bool CSoundFileReader::Open(int fd)
{
    m_info = SF_INFO{};
    {
        std::lock_guard<std::mutex> guard(g_openLock);
        m_pFile = sf_open_fd(fd, SFM_READ, &m_info, SF_TRUE);
        if (m_pFile == nullptr) {
            m_error = sf_strerror(nullptr);
        }
    }
    if (m_pFile == nullptr) {
        // libsndfile has closed fd already: closing it again could close a
        // descriptor another conversion has opened since under the same number.
        return false;
    }
    if (m_info.channels <= 0 || m_info.samplerate <= 0) {
        m_error = "the file gives no channel count or sample rate";
        return false;
    }
    m_format.nRate = m_info.samplerate;
    m_format.nChannels = m_info.channels;
    m_format.nFrames = m_info.frames < 0 || m_info.frames == SF_COUNT_MAX ? -1 : m_info.frames;
    DescribeSamples();
    ReadChannelMap();
    return true;
}

void CSoundFileReader::DescribeSamples()
{
    switch (m_info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        m_format.nBits = 8;
        m_kind = ESampleKind::Int16;
        return;
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_DWVW_24:
    case SF_FORMAT_ALAC_20:
    case SF_FORMAT_ALAC_24:
        m_format.nBits = 24;
        m_kind = ESampleKind::Int32;
        return;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_ALAC_32:
        m_format.nBits = 32;
        m_kind = ESampleKind::Int32;
        return;
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III:
        m_format.bFloat = true;
        m_format.nBits = (m_info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_DOUBLE ||
                                 (m_info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT
                             ? 32
                             : 16;
        m_kind = ESampleKind::Float;
        // Floats come unscaled: full scale is 1.0, and louder samples stay louder for
        // the host to clip and count.
        sf_command(m_pFile, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
        return;
    default:
        m_format.nBits = 16;
        m_kind = ESampleKind::Int16;
        return;
    }
}

void CSoundFileReader::ReadChannelMap()
{
    std::vector<int> map(static_cast<size_t>(m_info.channels));
    const auto cbMap = static_cast<int>(map.size() * sizeof(int));
    if (sf_command(m_pFile, SFC_GET_CHANNEL_MAP_INFO, map.data(), cbMap) == SF_TRUE) {
        for (int nSndfile : map) {
            m_format.positions.push_back(PositionOf(nSndfile));
        }
        return;
    }
    m_format.positions = WaveChannelOrder(m_info.channels);
}

int64_t CSoundFileReader::Read(void *pDest, int64_t nFrames)
{
    sf_count_t nGot = 0;
    switch (m_kind) {
    case ESampleKind::Int16:
        nGot = sf_readf_short(m_pFile, static_cast<short *>(pDest), nFrames);
        break;
    case ESampleKind::Int32:
        nGot = sf_readf_int(m_pFile, static_cast<int *>(pDest), nFrames);
        break;
    case ESampleKind::Float:
        nGot = sf_readf_float(m_pFile, static_cast<float *>(pDest), nFrames);
        break;
    }
    if (nGot < 0 || sf_error(m_pFile) != SF_ERR_NO_ERROR) {
        m_error = sf_strerror(m_pFile);
        return -1;
    }
    return nGot;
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
