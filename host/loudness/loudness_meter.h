// Measures integrated loudness, loudness range, true peak and sample peak of
// interleaved PCM with libebur128, channels weighted by their positions as
// BS.1770 gives them: front and centre 1.0, the surrounds (back and side,
// left and right) +1.5 dB, the LFE not counted. Peaks are over every channel.
//
// The meter keeps one conversion buffer made at Start, so Add allocates
// nothing of its own; libebur128 keeps one small record per 100 ms block of
// history, which the integrated loudness and the range are gated over.
#pragma once

#include <ebur128.h>

#include <cstddef>
#include <string>
#include <vector>

#include "host/input/channel_position.h"
#include "host/loudness/loudness.h"

// How the frames handed to Add are stored.
enum class EMeterSamples {
    Int16, // little-endian 16-bit integers, packed, as the converter writes them
    Int24, // little-endian 24-bit integers, packed (3 bytes), as the converter writes them
    Int32, // the machine's 32-bit integers at full 32-bit scale, as the host's readers deliver them
    Float, // the machine's floats with full scale at 1.0, as the host's readers deliver them
};

class CLoudnessMeter {
public:
    CLoudnessMeter() = default;
    ~CLoudnessMeter();
    CLoudnessMeter(const CLoudnessMeter &) = delete;
    CLoudnessMeter &operator=(const CLoudnessMeter &) = delete;

    // One position per channel (1 to 8; WaveChannelOrder gives the WAVE order).
    // Returns false and sets Error() when the audio cannot be measured. A new
    // Start begins a new measurement.
    bool Start(int nRate, const std::vector<EChannelPosition> &positions, EMeterSamples samples);

    // Measures nFrames more interleaved frames (after a Start that succeeded);
    // throws std::bad_alloc when libebur128 runs out of memory, as a growing
    // container would.
    void Add(const void *pFrames, size_t nFrames);

    // The figures of everything added so far.
    CLoudness Result() const;

    const std::string &Error() const { return m_error; }

    // The figures of several meters' programmes played one after another: the
    // loudness and range gated over all their blocks together, the peaks the
    // largest of them. A meter never started counts for nothing.
    static CLoudness Together(const std::vector<const CLoudnessMeter *> &meters);

private:
    void Stop();
    void AddWidened(const unsigned char *pBytes, size_t nFrames);
    // Raises the result's peaks to this meter's where they are higher.
    void RaisePeaks(CLoudness &result) const;

    ebur128_state *m_pState = nullptr;
    EMeterSamples m_samples = EMeterSamples::Int16;
    size_t m_nChannels = 0;
    std::vector<int> m_widened; // packed integers widened to full 32-bit scale, a chunk at a time
    std::string m_error;
};
