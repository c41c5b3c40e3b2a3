// CSndfileCore: PCM files through libsndfile: WAV, RF64, W64, AIFF and CAF,
// 1 to 8 channels, any rate, 16 or 24 bits, the samples bit-exact.
//
// Channel layouts: WAV and RF64 keep the caller's mask exactly (WAV is
// WAVE_FORMAT_EXTENSIBLE for more than 2 channels, more than 16 bits or a
// mask other than the usual one, plain PCM otherwise); AIFF and CAF store
// the layouts that have an Apple layout tag (mono, stereo, 3.0, 4.0, 5.0,
// 5.1, ...) and no layout for the others; W64 stores none (libsndfile
// writes no mask there). A stream without a frame is a file with its header
// and no samples.
//
// Tags: the comments StoresComment takes go into the header as libsndfile's
// strings (RIFF INFO in WAV and RF64, the info chunk in CAF, without the
// track number, which libsndfile names there as no other reader); W64 and AIFF
// take none here. WAV stops with a failure before its sizes would pass 4 GiB.
#pragma once

#include <sndfile.h>

#include <string_view>

#include "codecs/common/codec_tags.h"
#include "codecs/common/encoder_core.h"

enum class SndfileContainer { Wav, Rf64, W64, Aiff, Caf };

struct CSndfileSettings {
    CPcmFormat format;
    SndfileContainer eContainer = SndfileContainer::Wav;
    CCodecTags tags; // comments only; pictures and other keys are not stored
};

class CSndfileCore final : public CEncoderCore {
public:
    explicit CSndfileCore(const CSndfileSettings &settings);
    ~CSndfileCore() override;

    // Frames converted and handed to libsndfile at a time.
    static constexpr uint32_t kChunkFrames = 1024;

    // Whether the container stores comments at all (W64 and AIFF do not), and this one (TITLE, ARTIST, ...).
    static bool StoresComments(SndfileContainer eContainer);
    static bool StoresComment(SndfileContainer eContainer, std::string_view key);

private:
    bool CheckSettings() override;
    bool StartStream() override;
    bool EncodeFed() override;
    bool EndStream() override;
    void AbandonStream() override;
    int MajorFormat() const;
    SF_INFO Info() const;
    bool SetChannelMap();
    bool SetStrings();
    bool FailWithLibrary(const char *pszStep);

    static sf_count_t Length(void *pUser);
    static sf_count_t SeekTo(sf_count_t llOffset, int nWhence, void *pUser);
    static sf_count_t ReadBytes(void *pv, sf_count_t cb, void *pUser);
    static sf_count_t WriteBytes(const void *pv, sf_count_t cb, void *pUser);
    static sf_count_t Position(void *pUser);

    SndfileContainer m_eContainer;
    CCodecTags m_tags;
    SNDFILE *m_pFile = nullptr;
    int32_t m_anFrames[kChunkFrames * kMaxCoreChannels] = {};
};
