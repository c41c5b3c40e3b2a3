#include "host/input/sound_file_reader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// Frames decoded at opening, to see that libsndfile delivers audio at all.
constexpr int64_t kLookaheadFrames = 4096;

struct CTagKey {
    int nStringType;
    const char *pszKey;
};
// Tags returns its entries in this order. The keys are the same as those CMediaDecoderReader uses,
// so callers see the same names from either reader.
constexpr std::array<CTagKey, 7> kTagKeys = {{
    {SF_STR_TITLE, "title"},
    {SF_STR_ARTIST, "artist"},
    {SF_STR_ALBUM, "album"},
    {SF_STR_GENRE, "genre"},
    {SF_STR_DATE, "date"},
    {SF_STR_COMMENT, "comment"},
    {SF_STR_TRACKNUMBER, "track"},
}};

struct CFormatName {
    int nFormat;
    const char *pszName;
    unsigned nBits; // of a codec; 0 for one without a sample width
};

constexpr std::array<CFormatName, 25> kContainers = {{
    {SF_FORMAT_WAV, "wav", 0},     {SF_FORMAT_WAVEX, "wav", 0}, {SF_FORMAT_RF64, "rf64", 0},
    {SF_FORMAT_W64, "w64", 0},     {SF_FORMAT_AIFF, "aiff", 0}, {SF_FORMAT_AU, "au", 0},
    {SF_FORMAT_CAF, "caf", 0},     {SF_FORMAT_FLAC, "flac", 0}, {SF_FORMAT_OGG, "ogg", 0},
    {SF_FORMAT_MPEG, "mp3", 0},    {SF_FORMAT_RAW, "raw", 0},   {SF_FORMAT_PAF, "paf", 0},
    {SF_FORMAT_SVX, "svx", 0},     {SF_FORMAT_NIST, "nist", 0}, {SF_FORMAT_VOC, "voc", 0},
    {SF_FORMAT_IRCAM, "ircam", 0}, {SF_FORMAT_MAT4, "mat4", 0}, {SF_FORMAT_MAT5, "mat5", 0},
    {SF_FORMAT_PVF, "pvf", 0},     {SF_FORMAT_XI, "xi", 0},     {SF_FORMAT_HTK, "htk", 0},
    {SF_FORMAT_SDS, "sds", 0},     {SF_FORMAT_AVR, "avr", 0},   {SF_FORMAT_SD2, "sd2", 0},
    {SF_FORMAT_MPC2K, "mpc2k", 0},
}};

constexpr std::array<CFormatName, 31> kCodecs = {{
    {SF_FORMAT_PCM_S8, "pcm_s8", 8},
    {SF_FORMAT_PCM_U8, "pcm_u8", 8},
    {SF_FORMAT_PCM_16, "pcm_s16", 16},
    {SF_FORMAT_PCM_24, "pcm_s24", 24},
    {SF_FORMAT_PCM_32, "pcm_s32", 32},
    {SF_FORMAT_FLOAT, "pcm_f32", 32},
    {SF_FORMAT_DOUBLE, "pcm_f64", 64},
    {SF_FORMAT_ULAW, "ulaw", 0},
    {SF_FORMAT_ALAW, "alaw", 0},
    {SF_FORMAT_IMA_ADPCM, "adpcm_ima", 0},
    {SF_FORMAT_MS_ADPCM, "adpcm_ms", 0},
    {SF_FORMAT_NMS_ADPCM_16, "adpcm_nms", 0},
    {SF_FORMAT_NMS_ADPCM_24, "adpcm_nms", 0},
    {SF_FORMAT_NMS_ADPCM_32, "adpcm_nms", 0},
    {SF_FORMAT_GSM610, "gsm", 0},
    {SF_FORMAT_VOX_ADPCM, "adpcm_vox", 0},
    {SF_FORMAT_G721_32, "g721", 0},
    {SF_FORMAT_G723_24, "g723", 0},
    {SF_FORMAT_G723_40, "g723", 0},
    {SF_FORMAT_DWVW_12, "dwvw", 12},
    {SF_FORMAT_DWVW_16, "dwvw", 16},
    {SF_FORMAT_DWVW_24, "dwvw", 24},
    {SF_FORMAT_DPCM_8, "dpcm", 8},
    {SF_FORMAT_DPCM_16, "dpcm", 16},
    {SF_FORMAT_VORBIS, "vorbis", 0},
    {SF_FORMAT_OPUS, "opus", 0},
    {SF_FORMAT_ALAC_16, "alac", 16},
    {SF_FORMAT_ALAC_24, "alac", 24},
    {SF_FORMAT_MPEG_LAYER_I, "mp1", 0},
    {SF_FORMAT_MPEG_LAYER_II, "mp2", 0},
    {SF_FORMAT_MPEG_LAYER_III, "mp3", 0},
}};

const CFormatName *FindName(const auto &table, int nFormat)
{
    for (const CFormatName &name : table) {
        if (name.nFormat == nFormat) {
            return &name;
        }
    }
    return nullptr;
}

struct CMapEntry {
    int nSndfile;
    EChannelPosition position;
};
// libsndfile has separate codes for plain left, right and centre and for their front versions;
// both map to the same position.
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
    // The one top speaker that is not in the table is handled here. Other codes, such as the
    // ambisonic ones, become Unknown.
    return nSndfile == SF_CHANNEL_MAP_TOP_REAR_CENTER ? EChannelPosition::TopBackCentre : EChannelPosition::Unknown;
}

// The bytes of one sample of an uncompressed encoding; 0 for the others.
int64_t PcmSampleBytes(int nFormat)
{
    switch (nFormat & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return 1;
    case SF_FORMAT_PCM_16: return 2;
    case SF_FORMAT_PCM_24: return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT: return 4;
    case SF_FORMAT_DOUBLE: return 8;
    default: return 0;
    }
}

// A file cut short (a download or a copy that stopped) keeps a header that
// declares more audio than follows it: libsndfile reads what is there and logs
// "data : N (should be M)" (AIFF: "SSND", whose size counts 8 bytes before the
// samples). The frames that header declares; 0 when it declares no more than
// the file holds, or a placeholder size (a header written before the length
// was known: 0 or a size near 4 GiB) that declares nothing.
int64_t FramesOfCutHeader(const std::string &log, const SF_INFO &info)
{
    constexpr long long kPlaceholderBytes = 0xFFFFFF00LL;
    const int64_t cbFrame = PcmSampleBytes(info.format) * info.channels;
    for (const auto &[pszChunk, cbBeforeSamples] : {std::pair{"data : ", 0LL}, std::pair{"SSND : ", 8LL}}) {
        const size_t nAt = log.find(pszChunk);
        long long cbDeclared = 0;
        long long cbPresent = 0;
        if (cbFrame == 0 || nAt == std::string::npos ||
            std::sscanf(log.c_str() + nAt + std::strlen(pszChunk), "%lld (should be %lld)", &cbDeclared, &cbPresent) !=
                2) {
            continue;
        }
        const bool bCut = cbDeclared > cbPresent && cbDeclared < kPlaceholderBytes && cbDeclared > cbBeforeSamples;
        return bCut ? (cbDeclared - cbBeforeSamples) / cbFrame : 0;
    }
    return 0;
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
    // A header read from a pipe often holds a placeholder for the length (its writer
    // could not go back to fill it in); there the length is unknown.
    const bool bKnown = m_info.frames >= 0 && m_info.frames != SF_COUNT_MAX && m_info.seekable != 0;
    m_format.nFrames = bKnown ? m_info.frames : -1;
    m_format.bDeclaredLength = bKnown;
    DescribeSamples();
    ReadChannelMap();
    const bool bDelivers = ReadLookahead();
    const std::string log = TakeLibraryLog();
    if (const int64_t nDeclared = bKnown ? FramesOfCutHeader(log, m_info) : 0; nDeclared > m_info.frames) {
        m_format.nFrames = nDeclared;
    }
    return bDelivers;
}

// libsndfile keeps a log of what it met in the file; the lines that tell of a
// problem become decoder messages.
std::string CSoundFileReader::TakeLibraryLog()
{
    std::array<char, 16384> log{};
    sf_command(m_pFile, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
    const std::string text(log.data());
    size_t nLineStart = m_cbLogTaken;
    for (size_t nEnd = text.find('\n', nLineStart); nEnd != std::string::npos; nEnd = text.find('\n', nLineStart)) {
        const std::string line = text.substr(nLineStart, nEnd - nLineStart);
        nLineStart = nEnd + 1;
        const bool bProblem = line.find("should be") != std::string::npos || line.find("rror") != std::string::npos ||
                              line.find("arning") != std::string::npos || line.find("***") != std::string::npos;
        if (bProblem) {
            AddDecoderMessage("libsndfile: " + line);
        }
    }
    m_cbLogTaken = nLineStart;
    return text;
}

// Some files libsndfile opens but cannot decode (an Ogg Vorbis comment header it
// refuses, say): it then delivers nothing at all. Such a file fails here, so
// that another reader can try it.
bool CSoundFileReader::ReadLookahead()
{
    if (m_info.frames == 0) {
        return true;
    }
    m_lookahead.resize(static_cast<size_t>(kLookaheadFrames) * BytesPerFrame());
    const int64_t nGot = ReadFromFile(m_lookahead.data(), kLookaheadFrames);
    // A header that gives no length and a clean end at once: the file is empty.
    const bool bEmptyOfUnknownLength = nGot == 0 && m_info.frames == SF_COUNT_MAX;
    if (nGot <= 0 && !bEmptyOfUnknownLength) {
        m_error = "libsndfile decodes no audio from it" + (nGot < 0 ? " (" + m_error + ")" : std::string());
        return false;
    }
    m_lookahead.resize(static_cast<size_t>(nGot) * BytesPerFrame());
    return true;
}

void CSoundFileReader::DescribeSamples()
{
    // The mask removes the container and byte order bits, so 24-bit PCM in WAV and in AIFF take
    // the same case.
    switch (m_info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        m_format.nBits = 8;
        // libsndfile scales 8-bit samples up to the 16-bit range when read as short, so 0x40
        // arrives as 0x4000.
        m_kind = ESampleKind::Int16;
        return;
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_DWVW_24:
    case SF_FORMAT_ALAC_20:
    case SF_FORMAT_ALAC_24:
        m_format.nBits = 24;
        // Read as int, samples fill the upper bits: the 24-bit value 0x123456 arrives as
        // 0x12345600. 20-bit ALAC is reported as 24 bits.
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
        // Real float and double files give 32, as doubles are also read as float; the lossy codecs
        // have no depth of their own and give 16.
        m_format.nBits = (m_info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_DOUBLE ||
                                 (m_info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT
                             ? 32
                             : 16;
        m_kind = ESampleKind::Float;
        // Floats come unscaled: full scale is 1.0, and louder samples stay louder for
        // the host to clip and count.
        sf_command(m_pFile, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
        return;
    // Takes 16-bit PCM and the remaining encodings, such as G.711 and ADPCM, which libsndfile
    // decodes to 16-bit samples.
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
    // The size passed has to match one int per channel. The call does not return SF_TRUE when the
    // file has no map, and the WAVE order is then used.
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
    if (m_cbLookaheadUsed == m_lookahead.size()) {
        return ReadFromFile(pDest, nFrames);
    }
    const size_t cbTake =
        std::min(m_lookahead.size() - m_cbLookaheadUsed, static_cast<size_t>(nFrames) * BytesPerFrame());
    std::memcpy(pDest, m_lookahead.data() + m_cbLookaheadUsed, cbTake);
    m_cbLookaheadUsed += cbTake;
    return static_cast<int64_t>(cbTake / BytesPerFrame());
}

int64_t CSoundFileReader::ReadFromFile(void *pDest, int64_t nFrames)
{
    sf_count_t nGot = 0;
    switch (m_kind) {
    case ESampleKind::Int16: nGot = sf_readf_short(m_pFile, static_cast<short *>(pDest), nFrames); break;
    case ESampleKind::Int32: nGot = sf_readf_int(m_pFile, static_cast<int *>(pDest), nFrames); break;
    case ESampleKind::Float: nGot = sf_readf_float(m_pFile, static_cast<float *>(pDest), nFrames); break;
    }
    // Taken before the log is read: any sf_command clears the error.
    const bool bFailed = nGot < 0 || sf_error(m_pFile) != SF_ERR_NO_ERROR;
    if (bFailed) {
        m_error = sf_strerror(m_pFile);
    }
    if (nGot < nFrames) {
        TakeLibraryLog();
    }
    return bFailed ? -1 : nGot;
}

CStreamName CSoundFileReader::Name() const
{
    const CFormatName *pContainer = FindName(kContainers, m_info.format & SF_FORMAT_TYPEMASK);
    const CFormatName *pCodec = FindName(kCodecs, m_info.format & SF_FORMAT_SUBMASK);
    CStreamName name;
    name.container = pContainer != nullptr ? pContainer->pszName : "other";
    const bool bFlac = (m_info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC;
    name.codec = bFlac ? "flac" : pCodec != nullptr ? pCodec->pszName : "other";
    // An MPEG audio stream has no container beside its frames: it is named as they are.
    if ((m_info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
        name.container = name.codec;
    }
    name.nBits = pCodec != nullptr ? pCodec->nBits : 0;
    return name;
}

bool CSoundFileReader::SeekTo(int64_t nFrame)
{
    m_cbLookaheadUsed = m_lookahead.size();
    return sf_seek(m_pFile, nFrame, SEEK_SET) == nFrame;
}

std::vector<std::pair<std::string, std::string>> CSoundFileReader::Tags() const
{
    std::vector<std::pair<std::string, std::string>> tags;
    for (const CTagKey &key : kTagKeys) {
        const char *value = sf_get_string(m_pFile, key.nStringType);
        // Absent and empty strings are both left out, so a returned tag has a value.
        if (value != nullptr && *value != '\0') {
            tags.emplace_back(key.pszKey, value);
        }
    }
    return tags;
}
