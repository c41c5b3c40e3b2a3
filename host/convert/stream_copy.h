// A conversion that changes no sample: a WAVE or FLAC input going into output
// of its own format, rate, channels and width, with nothing computed on the
// way. The converter still makes the file from no audio at all (its header,
// and for WAVE the tags); the input's audio then goes behind it in one
// kernel-side copy (copy_file_range, or large reads and writes where it
// cannot):
// - WAVE: the data chunk's bytes, and the two sizes of the header set as the
//   converter's own rewrite sets them: the file is the converter's, byte for byte;
// - FLAC: the input's frames as they are, each checked on the way (its CRCs,
//   its place in the sequence), behind the input's STREAMINFO (its length,
//   frame sizes and MD5 belong to those frames) and seek table (whose offsets
//   count from the first frame, so they stay right), then the converter's
//   padding; the host adds the tags afterwards as for any FLAC output.
// The file stays the pending temporary file throughout, so a failed copy (a
// full disk) leaves nothing visible.
#pragma once

#include <qrt/wintypes.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/input/input_file.h"
#include "host/process/pcm_pipeline.h"

// Where the audio lies in the input, and for FLAC the metadata that goes with it.
struct CCopiedAudio {
    uint64_t cbOffset = 0;               // where the audio starts in the input
    uint64_t cbAudio = 0;                // its bytes, all inside the file
    std::vector<unsigned char> flacHead; // FLAC: STREAMINFO and SEEKTABLE blocks, headers included
};

class CStreamCopy {
public:
    // What the copy needs to know of the conversion.
    struct CShape {
        DWORD dwFormatValue;
        int nRate;
        int nChannels;
        int nBits;
    };

    // The copy for this conversion, or none when any sample would change, the
    // input is not a named file, or its audio is not laid out plainly: a PCM
    // WAVE file whose data chunk holds exactly the frames its reader declares,
    // a FLAC file whose STREAMINFO gives its length and MD5 (with --salvage a
    // FLAC file is left to the converter).
    static std::unique_ptr<CStreamCopy> For(CInputFile &input, bool bNamedInput, bool bSalvage,
                                            const CPcmPipeline &pipeline, const CShape &shape);
    ~CStreamCopy();
    CStreamCopy(const CStreamCopy &) = delete;
    CStreamCopy &operator=(const CStreamCopy &) = delete;

    uint64_t Frames() const { return m_ullFrames; }

    // Puts the audio into the finished file at path, which the converter wrote
    // from no audio; FLAC frames are checked on the way (CheckFlacFrames).
    // False with errno set when a read, a write or the file's shape fails, or
    // with InputProblem() when a frame of the input does not check out.
    bool AppendTo(const std::string &path);
    const std::string &InputProblem() const { return m_inputProblem; }

private:
    CStreamCopy(int fdInput, bool bFlac, CCopiedAudio audio, uint64_t ullFrames);
    bool AppendToWave(int fd);
    bool AppendToFlac(int fd);

    int m_fdInput;
    bool m_bFlac;
    CCopiedAudio m_audio;
    uint64_t m_ullFrames;
    std::string m_inputProblem;
};

// The sample bytes of a plain PCM WAVE file (format 1, or extensible with the
// PCM subtype) of nBits samples, read through fd: false when it is something
// else, or its data chunk reaches past the file's end. Whole frames only.
bool FindWaveSamples(int fd, int nBits, int nChannels, CCopiedAudio *pAudio);

// The frames of a native FLAC file whose STREAMINFO says nRate, nChannels and
// nBits, with a known length and an MD5 (*pullFrames gets the length): false
// otherwise, when no frame of fixed block size follows the metadata, or when
// an ID3v1 tag ends the file.
bool FindFlacFrames(int fd, int nRate, int nChannels, int nBits, CCopiedAudio *pAudio, uint64_t *pullFrames);
