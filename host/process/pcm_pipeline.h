// The processing stage between a reader and the source pin: delivers
// interleaved little-endian PCM of 16 or 24 bits at the delivered rate and
// channel count. When nothing needs to change (same width or a lossless
// widening, same rate, same channels, no gain) the samples are only moved:
// 16-bit data is read straight into the caller's buffer. Otherwise it works in
// float from the input's full precision (channel mix, gain, rate conversion)
// and rounds once to the delivered width, with TPDF dither unless turned off;
// samples beyond full scale are clipped and counted.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/input/audio_reader.h"
#include "host/loudness/loudness_meter.h"
#include "host/process/channel_mix.h"
#include "host/process/host_resampler.h"
#include "host/process/tpdf_dither.h"

struct CProcessSettings {
    int nRate = 0;     // delivered rate: the input's, or another that the host resamples to
    int nChannels = 0; // delivered channel count
    int nBits = 16;    // delivered width, 16 or 24
    EChannelMix mix = EChannelMix::Average;
    double dGainDb = 0.0; // applied here
    bool bDither = true;
    bool bMeasureOnly = false; // always work in float, to find the peak
    bool bSalvage = false;     // a read error ends the input, with a warning, instead of failing it
};

class CPcmPipeline {
public:
    CPcmPipeline() = default;
    CPcmPipeline(const CPcmPipeline &) = delete;
    CPcmPipeline &operator=(const CPcmPipeline &) = delete;

    // Returns false and sets Error() when the settings cannot be met for this input.
    bool Initialize(std::unique_ptr<CAudioReader> pReader, const CProcessSettings &settings);

    int Rate() const { return m_settings.nRate; }
    int Channels() const { return m_settings.nChannels; }
    int Bits() const { return m_settings.nBits; }
    int BytesPerFrame() const { return m_settings.nChannels * (m_settings.nBits / 8); }
    // The frames the stream should deliver in all, or -1 when the input does not say.
    int64_t ExpectedFrames() const;
    const CAudioReader &Reader() const { return *m_pReader; }

    // Fills up to nFrames frames of BytesPerFrame() at pDest; returns the frames
    // written, 0 at the end, -1 on failure (Error() says which).
    int64_t Read(uint8_t *pDest, int64_t nFrames);

    // Every frame Read delivers from now on is also added to the meter (started
    // on the delivered rate, channels and width); nullptr measures nothing.
    void MeasureInto(CLoudnessMeter *pMeter) { m_pMeter = pMeter; }

    // True when the samples are computed (and rounded once), false when only moved.
    bool Processes() const { return m_bProcess; }
    uint64_t ClippedSamples() const { return m_ullClipped; }
    // The largest magnitude met before clipping, full scale 1.0.
    float Peak() const { return m_fPeak; }
    // What the user should know of the input once it has ended ("input ends at ...").
    const std::vector<std::string> &Warnings() const { return m_warnings; }

    const std::string &Error() const { return m_error; }

private:
    int64_t ReadInput(int64_t nFrames);
    // The reader's frames into pDest; a read error ends the input with --salvage.
    int64_t ReadFromReader(void *pDest, int64_t nFrames);
    int64_t ReadMoved(uint8_t *pDest, int64_t nFrames);
    int64_t ReadProcessed(uint8_t *pDest, int64_t nFrames);
    bool RefillFloat();
    void MixBlock(int64_t nFrames);
    void Quantise(const float *pIn, size_t nSamples, uint8_t *pDest);
    bool EndOfInput();
    void WarnOfShortInput();

    std::unique_ptr<CAudioReader> m_pReader;
    CLoudnessMeter *m_pMeter = nullptr;
    CProcessSettings m_settings;
    CChannelMatrix m_matrix;
    bool m_bProcess = false;
    bool m_bResample = false;
    bool m_bRound = false; // new sample values: round (and dither) them
    CHostResampler m_resampler;
    CTpdfDither m_dither;

    std::vector<uint8_t> m_raw;        // one block as the reader delivers it
    std::vector<float> m_mixed;        // the block mixed, with the gain, full scale 1.0
    int64_t m_nInputBlockFrames = 0;   // input frames per block
    const float *m_pPending = nullptr; // float frames not yet delivered
    int64_t m_nPendingFrames = 0;
    bool m_bInputEnded = false;
    bool m_bDrained = false;
    bool m_bEndChecked = false;
    std::string m_salvagedError; // the read error --salvage stopped at

    int64_t m_nFramesRead = 0;
    uint64_t m_ullClipped = 0;
    float m_fPeak = 0.0f;
    std::vector<std::string> m_warnings;
    std::string m_error;
};
