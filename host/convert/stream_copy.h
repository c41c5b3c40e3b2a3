// A conversion that changes no sample: a WAVE input going into WAVE output of
// the same rate, channels and width, with nothing computed on the way. The
// converter still makes the file, header and tags, from no audio at all; the
// input's sample bytes then go behind that header in one kernel-side copy
// (copy_file_range, or large reads and writes where it cannot), and the two
// sizes of the header are set as the converter's own rewrite sets them. The
// file is the one the converter would have written from the samples, byte for
// byte, at a copy's cost. It stays the pending temporary file throughout, so a
// failed copy (a full disk) leaves nothing visible.
#pragma once

#include <qrt/wintypes.h>

#include <cstdint>
#include <memory>
#include <string>

#include "host/input/input_file.h"
#include "host/process/pcm_pipeline.h"

struct CWaveSamples {
    uint64_t cbOffset = 0; // where the samples start in the input
    uint64_t cbData = 0;   // their bytes: whole frames, all inside the file
};

class CStreamCopy {
public:
    // The copy for this conversion, or none when any sample would change, the
    // output is not WAVE, or the input is not a plain PCM WAVE file whose data
    // chunk holds exactly the frames its reader declares.
    static std::unique_ptr<CStreamCopy> ForWave(CInputFile &input, const CPcmPipeline &pipeline,
                                                DWORD dwFormatValue, int nOutputRate, int nOutputChannels,
                                                int nOutputBits);
    ~CStreamCopy();
    CStreamCopy(const CStreamCopy &) = delete;
    CStreamCopy &operator=(const CStreamCopy &) = delete;

    uint64_t Frames() const { return m_ullFrames; }
    uint64_t Bytes() const { return m_samples.cbData; }

    // Appends the samples to the finished WAVE file at path, whose last chunk
    // is an empty data chunk, and sets its RIFF and data sizes. False with
    // errno set when a read, write or the file's shape fails.
    bool AppendTo(const std::string &path);

private:
    CStreamCopy(int fdInput, const CWaveSamples &samples, uint64_t ullFrames);

    int m_fdInput;
    CWaveSamples m_samples;
    uint64_t m_ullFrames;
};

// The sample bytes of a plain PCM WAVE file (format 1, or extensible with the
// PCM subtype) of nBits samples, read through fd: none when it is something
// else, its data chunk does not hold whole frames or reaches past the file's end.
bool FindWaveSamples(int fd, int nBits, int nChannels, CWaveSamples *pSamples);
