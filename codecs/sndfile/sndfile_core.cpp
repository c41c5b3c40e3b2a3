/*
 * Writes PCM to WAV, RF64, W64, AIFF or CAF with libsndfile, which does its file access through
 * virtual I/O callbacks onto the core's output. Info describes the stream both for the check in
 * CheckSettings and for the opening in StartStream, so what was checked is what is opened. The
 * channel map and the strings are set right after opening, before EncodeFed sends samples.
 * EndStream closes the file, and that close can still write and fail.
 */
#include "codecs/sndfile/sndfile_core.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

// libsndfile's names of the WAVE speaker bits, bit by bit.
constexpr int kSpeakerMaps[] = {
    SF_CHANNEL_MAP_LEFT,
    SF_CHANNEL_MAP_RIGHT,
    SF_CHANNEL_MAP_CENTER,
    SF_CHANNEL_MAP_LFE,
    SF_CHANNEL_MAP_REAR_LEFT,
    SF_CHANNEL_MAP_REAR_RIGHT,
    SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER,
    SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER,
    SF_CHANNEL_MAP_REAR_CENTER,
    SF_CHANNEL_MAP_SIDE_LEFT,
    SF_CHANNEL_MAP_SIDE_RIGHT,
    SF_CHANNEL_MAP_TOP_CENTER,
    SF_CHANNEL_MAP_TOP_FRONT_LEFT,
    SF_CHANNEL_MAP_TOP_FRONT_CENTER,
    SF_CHANNEL_MAP_TOP_FRONT_RIGHT,
    SF_CHANNEL_MAP_TOP_REAR_LEFT,
    SF_CHANNEL_MAP_TOP_REAR_CENTER,
    SF_CHANNEL_MAP_TOP_REAR_RIGHT,
};

// The comments libsndfile stores as strings, under its own ids.
struct CStringKey {
    std::string_view key;
    int nId;
};

constexpr CStringKey kStringKeys[] = {
    {"TITLE", SF_STR_TITLE},
    {"ARTIST", SF_STR_ARTIST},
    {"ALBUM", SF_STR_ALBUM},
    {"GENRE", SF_STR_GENRE},
    {"DATE", SF_STR_DATE},
    {"COMMENT", SF_STR_COMMENT},
    {"TRACKNUMBER", SF_STR_TRACKNUMBER},
    {"COPYRIGHT", SF_STR_COPYRIGHT},
};

// Keys match exactly, upper case included; null means that libsndfile has no string for the key.
// The result points into the constant table and is not to be freed.
const CStringKey *FindStringKey(std::string_view key)
{
    const auto it = std::find_if(std::begin(kStringKeys), std::end(kStringKeys),
                                 [key](const CStringKey &stringKey) { return stringKey.key == key; });
    return it != std::end(kStringKeys) ? &*it : nullptr;
}

// The most sample bytes a WAV file's 32-bit RIFF sizes leave room for beside
// libsndfile's header and strings; libsndfile would wrap the sizes past it.
constexpr uint64_t kWaveMaxDataBytes = 0xFFFFFFFFull - (1u << 20);

// Holds as long as the user pointer given to sf_open_virtual is a CEncodedOutput, as it is in
// StartStream.
CEncodedOutput &OutputOf(void *pUser) { return *static_cast<CEncodedOutput *>(pUser); }

} // namespace

CSndfileCore::CSndfileCore(const CSndfileSettings &settings)
    : CEncoderCore(settings.format, "libsndfile"), m_eContainer(settings.eContainer), m_tags(settings.tags)
{}

bool CSndfileCore::StoresComments(SndfileContainer eContainer)
{
    // The other two containers, W64 and AIFF, get no comments from this core.
    return eContainer == SndfileContainer::Wav || eContainer == SndfileContainer::Rf64 ||
           eContainer == SndfileContainer::Caf;
}

// libsndfile names CAF's track number "tracknumber", which CAF readers do not
// take for the "track number" of the format: it is left out there.
bool CSndfileCore::StoresComment(SndfileContainer eContainer, std::string_view key)
{
    const bool bCafTrack = eContainer == SndfileContainer::Caf && key == "TRACKNUMBER";
    return StoresComments(eContainer) && !bCafTrack && FindStringKey(key) != nullptr;
}

CSndfileCore::~CSndfileCore() { AbandonStream(); }

void CSndfileCore::AbandonStream()
{
    // sf_close frees the handle, so the pointer is cleared to keep the destructor from closing it
    // again.
    if (m_pFile != nullptr) {
        sf_close(m_pFile);
        m_pFile = nullptr;
    }
}

bool CSndfileCore::CheckSettings()
{
    if (!CheckFormat()) {
        return false;
    }
    SF_INFO info = Info();
    // Asked before any file is opened, so an impossible combination of container, channels and
    // bits fails without output.
    if (!sf_format_check(&info)) {
        return Fail(CodecFailure::Format, "libsndfile cannot write this container with " +
                                              std::to_string(Format().nChannels) + " channels of " +
                                              std::to_string(Format().nBits) + " bits");
    }
    m_unpacker.SetFormat(Format().nBits, Format().nChannels);
    return true;
}

SF_INFO CSndfileCore::Info() const
{
    SF_INFO info{};
    info.samplerate = static_cast<int>(Format().nRate);
    info.channels = static_cast<int>(Format().nChannels);
    // Any depth other than 24 is written as 16 bits.
    info.format = MajorFormat() | (Format().nBits == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_16);
    return info;
}

int CSndfileCore::MajorFormat() const
{
    const CPcmFormat &format = Format();
    switch (m_eContainer) {
    case SndfileContainer::Wav:
        // Plain WAV has no field for a speaker mask, so it serves just up to 16 bits and two
        // channels in their usual layout. Stereo at 16 bits with the default mask stays plain; 24
        // bits, six channels or an unusual stereo mask give the extensible header. SetChannelMap
        // relies on this choice when it skips plain WAV.
        return format.nChannels > 2 || format.nBits > 16 ||
                       ChannelMaskOf(format) != DefaultChannelMask(format.nChannels)
                   ? SF_FORMAT_WAVEX
                   : SF_FORMAT_WAV;
    case SndfileContainer::Rf64: return SF_FORMAT_RF64;
    case SndfileContainer::W64: return SF_FORMAT_W64;
    case SndfileContainer::Aiff: return SF_FORMAT_AIFF;
    default: return SF_FORMAT_CAF;
    }
}

sf_count_t CSndfileCore::Length(void *pUser)
{
    CEncodedOutput &output = OutputOf(pUser);
    int64_t llHere = 0;
    int64_t llEnd = 0;
    // Measuring moves the position to the end, so it is put back before returning; libsndfile
    // would otherwise go on at the wrong place. A failed restore counts as a failure too.
    if (!output.Seek(0, SEEK_CUR, &llHere) || !output.Seek(0, SEEK_END, &llEnd) ||
        !output.Seek(llHere, SEEK_SET, nullptr)) {
        return -1;
    }
    return llEnd;
}

sf_count_t CSndfileCore::SeekTo(sf_count_t llOffset, int nWhence, void *pUser)
{
    int64_t llPosition = 0;
    // libsndfile expects the new absolute position from a seek, not a success flag.
    return OutputOf(pUser).Seek(llOffset, nWhence, &llPosition) ? llPosition : -1;
}

sf_count_t CSndfileCore::ReadBytes(void *pv, sf_count_t cb, void *pUser)
{
    size_t cbRead = 0;
    // The count read is what signals the end of the data, so the call's own result is not needed.
    OutputOf(pUser).Read(pv, static_cast<size_t>(cb), &cbRead);
    return static_cast<sf_count_t>(cbRead);
}

sf_count_t CSndfileCore::WriteBytes(const void *pv, sf_count_t cb, void *pUser)
{
    // All or nothing: a failed write reports 0 bytes, which libsndfile sees as a short write.
    return OutputOf(pUser).Write(pv, static_cast<size_t>(cb)) ? cb : 0;
}

sf_count_t CSndfileCore::Position(void *pUser)
{
    int64_t llPosition = 0;
    return OutputOf(pUser).Seek(0, SEEK_CUR, &llPosition) ? llPosition : -1;
}

bool CSndfileCore::FailWithLibrary(const char *pszStep)
{
    // When opening failed m_pFile is null, and sf_strerror then gives the library's last error
    // from outside any open file.
    return FailUnlessOutput(CodecFailure::Encoder,
                            std::string("libsndfile failed ") + pszStep + " (" + sf_strerror(m_pFile) + ")");
}

bool CSndfileCore::StartStream()
{
    static SF_VIRTUAL_IO kIo = {Length, SeekTo, ReadBytes, WriteBytes, Position};
    SF_INFO info = Info();
    // libsndfile may alter the SF_INFO it is given, so it gets a local copy. The output's address
    // comes back as pUser in each callback.
    m_pFile = sf_open_virtual(&kIo, SFM_WRITE, &info, &Output());
    if (m_pFile == nullptr) {
        return FailWithLibrary("creating the file");
    }
    return SetChannelMap() && SetStrings();
}

// Before the first samples, so that the strings go into the header.
bool CSndfileCore::SetStrings()
{
    for (const auto &[key, value] : m_tags.comments) {
        // Comments this container does not store are passed over silently and are not an error.
        const CStringKey *pKey = StoresComment(m_eContainer, key) ? FindStringKey(key) : nullptr;
        if (pKey != nullptr && sf_set_string(m_pFile, pKey->nId, value.c_str()) != 0) {
            return FailWithLibrary("storing the tags");
        }
    }
    return true;
}

// WAV and RF64 take every mask; AIFF and CAF refuse the layouts that have no
// Apple layout tag and then store none; W64 takes no map.
bool CSndfileCore::SetChannelMap()
{
    const uint32_t dwMask = ChannelMaskOf(Format());
    const int nMajor = MajorFormat();
    if (nMajor == SF_FORMAT_WAV || nMajor == SF_FORMAT_W64) {
        return true;
    }
    int anMap[kMaxCoreChannels] = {};
    int nChannel = 0;
    // Walking the bits upwards gives the map in WAVE channel order. The mask 0x3F fills six
    // entries, left, right, center, LFE, rear left and rear right, and the size passed below is
    // then six ints.
    for (uint32_t nBit = 0; nBit < std::size(kSpeakerMaps); ++nBit) {
        if ((dwMask >> nBit & 1) != 0) {
            anMap[nChannel++] = kSpeakerMaps[nBit];
        }
    }
    const bool bSet = sf_command(m_pFile, SFC_SET_CHANNEL_MAP_INFO, anMap,
                                 static_cast<int>(sizeof(int) * Format().nChannels)) == SF_TRUE;
    // A refused map is fatal just for WAVEX and RF64; for AIFF and CAF the file goes on without
    // one.
    if (!bSet && (nMajor == SF_FORMAT_WAVEX || nMajor == SF_FORMAT_RF64)) {
        return Fail(CodecFailure::Format, "libsndfile cannot store the channel layout " + SpeakerNames(dwMask) + " (" +
                                              MaskText(dwMask) + ")");
    }
    return true;
}

bool CSndfileCore::EncodeFed()
{
    // The product is formed in 64 bits. Stereo at 16 bits has 4 bytes a frame, so the limit of
    // 4293918719 bytes allows 1073479679 frames. The test comes before the loop, so a call that
    // would pass the limit writes none of its samples.
    const uint64_t cbFrame = uint64_t{Format().nChannels} * (Format().nBits / 8);
    if (m_eContainer == SndfileContainer::Wav && FramesTaken() * cbFrame > kWaveMaxDataBytes) {
        return Fail(CodecFailure::Format, "a WAV file holds at most 4 GiB; convert to RF64 (-f rf64) or FLAC");
    }
    while (m_unpacker.FramesLeft() > 0) {
        const uint32_t nFrames = m_unpacker.TakeInterleaved(m_anFrames, kChunkFrames);
        // sf_writef_int counts in frames, not single samples, so its result compares directly with
        // nFrames. The output is asked as well, for a write that failed behind the library's back.
        if (sf_writef_int(m_pFile, m_anFrames, nFrames) != nFrames || Output().WriteFailed()) {
            return FailWithLibrary("writing the samples");
        }
    }
    return true;
}

bool CSndfileCore::EndStream()
{
    const int nResult = sf_close(m_pFile);
    // The handle is gone even when the close fails, so it is cleared first, and the message comes
    // from the error number instead of the file.
    m_pFile = nullptr;
    // Closing completes the header with the final sizes, so a write can fail as late as this.
    if (nResult != 0 || Output().WriteFailed()) {
        return FailUnlessOutput(CodecFailure::Encoder, std::string("libsndfile failed completing the file (") +
                                                           sf_error_number(nResult) + ")");
    }
    return true;
}
