/*
 * Feeds interleaved PCM to a libebur128 state and reads the loudness figures back from it. Start
 * must succeed before Add, which passes the state on unchecked, while Result and Together take a
 * meter without a state as having nothing to tell. 32-bit and float frames go to the library in
 * place; packed 16-bit and 24-bit ones are widened first, in a buffer sized by Start.
 */
#include "host/loudness/loudness_meter.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace {

constexpr size_t kChunkFrames = 4096;
constexpr size_t kMaxChannels = 8;
// In libebur128 the true peak mode includes the sample peak mode, so RaisePeaks can ask for both.
constexpr int kMode = EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK;

// The channel kind libebur128 weights a position by.
int Ebur128Channel(EChannelPosition position)
{
    using P = EChannelPosition;
    switch (position) {
    // An unused channel adds nothing to the loudness sum, but RaisePeaks still reads its peaks.
    case P::LowFrequency: return EBUR128_UNUSED;
    case P::BackLeft:
    case P::SideLeft: return EBUR128_LEFT_SURROUND;
    case P::BackRight:
    case P::SideRight: return EBUR128_RIGHT_SURROUND;
    case P::FrontLeft: return EBUR128_LEFT;
    case P::FrontRight: return EBUR128_RIGHT;
    default:
        // Mono, centre, the pairs beside the centre, back centre (behind, at
        // 180 degrees), the heights and unknown positions all count at 1.0.
        return EBUR128_CENTER;
    }
}

void ThrowOnNoMemory(int nResult)
{
    if (nResult == EBUR128_ERROR_NOMEM) {
        throw std::bad_alloc();
    }
}

// The bytes land in the top half, so the sign bit and full scale carry over: 00 80 (-32768)
// becomes 0x80000000, which is -2147483648. The shifts are unsigned because a byte promoted to int
// can overflow when shifted by 24.
int Widened16(const unsigned char *p) { return static_cast<int>((uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 24)); }

int Widened24(const unsigned char *p)
{
    // The value is scaled by 256 and the low byte stays zero: FF FF FF (-1) becomes 0xFFFFFF00,
    // which is -256.
    return static_cast<int>((uint32_t{p[0]} << 8) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 24));
}

} // namespace

CLoudnessMeter::~CLoudnessMeter() { Stop(); }

// ebur128_destroy takes no null state.
void CLoudnessMeter::Stop()
{
    if (m_pState != nullptr) {
        // The library also sets the pointer to null through its address, so a second Stop does
        // nothing.
        ebur128_destroy(&m_pState);
    }
}

bool CLoudnessMeter::Start(int nRate, const std::vector<EChannelPosition> &positions, EMeterSamples samples)
{
    // The old state goes before anything is checked, so after a failed Start the meter holds no
    // earlier measurement and Result returns the defaults.
    Stop();
    if (positions.empty() || positions.size() > kMaxChannels) {
        m_error = "cannot measure the loudness of " + std::to_string(positions.size()) +
                  " channels: 1 to 8 channels can be measured";
        return false;
    }
    // The test keeps a negative rate from becoming a huge unsigned one. A rate of 0 or less leaves
    // the state null and so ends in the same message as a failed init.
    if (nRate > 0) {
        m_pState = ebur128_init(static_cast<unsigned>(positions.size()), static_cast<unsigned long>(nRate), kMode);
    }
    if (m_pState == nullptr) {
        m_error = "cannot measure the loudness of audio at " + std::to_string(nRate) + " Hz";
        return false;
    }
    for (size_t i = 0; i < positions.size(); ++i) {
        // Replaces the channel map that libebur128 assumes from the channel count alone.
        ebur128_set_channel(m_pState, static_cast<unsigned>(i), Ebur128Channel(positions[i]));
    }
    m_samples = samples;
    m_nChannels = positions.size();
    m_widened.assign(kChunkFrames * m_nChannels, 0);
    return true;
}

void CLoudnessMeter::Add(const void *pFrames, size_t nFrames)
{
    switch (m_samples) {
    case EMeterSamples::Int32:
        ThrowOnNoMemory(ebur128_add_frames_int(m_pState, static_cast<const int *>(pFrames), nFrames));
        return;
    case EMeterSamples::Float:
        ThrowOnNoMemory(ebur128_add_frames_float(m_pState, static_cast<const float *>(pFrames), nFrames));
        return;
    case EMeterSamples::Int16:
    case EMeterSamples::Int24: AddWidened(static_cast<const unsigned char *>(pFrames), nFrames); return;
    }
}

// Packed little-endian integers go through m_widened a chunk at a time, at full 32-bit scale.
void CLoudnessMeter::AddWidened(const unsigned char *pBytes, size_t nFrames)
{
    const size_t cbSample = m_samples == EMeterSamples::Int16 ? 2 : 3;
    while (nFrames > 0) {
        // The buffer holds kChunkFrames frames, so 10000 frames go in as 4096, 4096 and 1808.
        const size_t nTake = std::min(nFrames, kChunkFrames);
        const size_t nSamples = nTake * m_nChannels;
        int *pWidened = m_widened.data();
        if (cbSample == 2) {
            for (size_t i = 0; i < nSamples; ++i) {
                pWidened[i] = Widened16(pBytes + 2 * i);
            }
        } else {
            for (size_t i = 0; i < nSamples; ++i) {
                pWidened[i] = Widened24(pBytes + 3 * i);
            }
        }
        ThrowOnNoMemory(ebur128_add_frames_int(m_pState, pWidened, nTake));
        pBytes += nSamples * cbSample;
        nFrames -= nTake;
    }
}

CLoudness CLoudnessMeter::Result() const
{
    CLoudness result;
    if (m_pState == nullptr) {
        return result;
    }
    ebur128_loudness_global(m_pState, &result.dIntegratedLufs);
    ThrowOnNoMemory(ebur128_loudness_range(m_pState, &result.dRangeLu));
    RaisePeaks(result);
    return result;
}

void CLoudnessMeter::RaisePeaks(CLoudness &result) const
{
    for (unsigned c = 0; c < m_nChannels; ++c) {
        double dTrue = 0.0;
        double dSample = 0.0;
        ebur128_true_peak(m_pState, c, &dTrue);
        ebur128_sample_peak(m_pState, c, &dSample);
        // The larger value is kept rather than stored outright, since the result may already hold
        // peaks of other channels or, in Together, of other meters.
        result.dTruePeak = std::max(result.dTruePeak, dTrue);
        result.dSamplePeak = std::max(result.dSamplePeak, dSample);
    }
}

CLoudness CLoudnessMeter::Together(const std::vector<const CLoudnessMeter *> &meters)
{
    std::vector<ebur128_state *> states;
    CLoudness result;
    for (const CLoudnessMeter *pMeter : meters) {
        if (pMeter->m_pState == nullptr) {
            // The skip must come before RaisePeaks, which uses the state without a check.
            continue;
        }
        states.push_back(pMeter->m_pState);
        pMeter->RaisePeaks(result);
    }
    if (!states.empty()) {
        // The blocks of all states are gated as one programme. An average of the separate results
        // would differ, because the relative gate depends on the joint loudness.
        ebur128_loudness_global_multiple(states.data(), states.size(), &result.dIntegratedLufs);
        ThrowOnNoMemory(ebur128_loudness_range_multiple(states.data(), states.size(), &result.dRangeLu));
    }
    return result;
}
