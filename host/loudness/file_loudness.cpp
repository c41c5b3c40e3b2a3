/*
 * Measures one audio input from start to end by passing the frames of its reader to a caller's
 * loudness meter. Both entry points run the same sequence of empty check, reader, meter start and
 * frames; the path version only opens the input first. The first step that fails ends the run with
 * a message. A read error can leave part of the audio in the meter, so its result counts only
 * after a return of true.
 */
#include "host/loudness/file_loudness.h"

#include <unistd.h>

#include <cstdint>
#include <vector>

#include "host/input/open_audio.h"

namespace {

constexpr int64_t kReadFrames = 4096;

EMeterSamples MeterSamples(ESampleKind kind)
{
    switch (kind) {
    case ESampleKind::Int32: return EMeterSamples::Int32;
    case ESampleKind::Float: return EMeterSamples::Float;
    case ESampleKind::Int16: break;
    }
    return EMeterSamples::Int16;
}

// True when the input holds no byte at all: no reader could say more than that it is not audio.
bool IsEmpty(CInputFile &input)
{
    const int fd = input.NewDescriptor();
    // Without a descriptor nothing is known about the size, so the input passes as not empty and
    // OpenAudioReader gets to judge it.
    if (fd < 0) {
        return false;
    }
    char ch = 0;
    const ssize_t nRead = read(fd, &ch, 1);
    close(fd);
    // Only 0 means the end at the very first byte; a failed read gives -1 and counts as not empty.
    return nRead == 0;
}

// Adds every frame the reader delivers; false on a read error.
bool AddAllFrames(CAudioReader &reader, CLoudnessMeter &meter)
{
    std::vector<unsigned char> buffer(reader.BytesPerFrame() * static_cast<size_t>(kReadFrames));
    for (;;) {
        const int64_t nGot = reader.Read(buffer.data(), kReadFrames);
        if (nGot <= 0) {
            return nGot == 0;
        }
        meter.Add(buffer.data(), static_cast<size_t>(nGot));
    }
}

} // namespace

bool MeasureFileLoudness(const std::string &path, CLoudnessMeter &meter, std::string &error)
{
    CInputFile input;
    if (!input.Open(path)) {
        error = input.Error();
        return false;
    }
    return MeasureInputLoudness(input, meter, error);
}

bool MeasureInputLoudness(CInputFile &input, CLoudnessMeter &meter, std::string &error)
{
    if (IsEmpty(input)) {
        error = "the file is empty: there is no audio to measure";
        return false;
    }
    std::unique_ptr<CAudioReader> pReader = OpenAudioReader(input, &error);
    if (!pReader) {
        error = "cannot read it as audio: " + error;
        return false;
    }
    const CInputFormat &format = pReader->Format();
    if (!meter.Start(format.nRate, format.positions, MeterSamples(pReader->Kind()))) {
        error = meter.Error();
        return false;
    }
    if (!AddAllFrames(*pReader, meter)) {
        std::string cause = pReader->Error();
        // The cause is put in parentheses inside a sentence, so its own full stop goes: "bad
        // frame." becomes "(bad frame)".
        if (!cause.empty() && cause.back() == '.') {
            cause.pop_back();
        }
        error = "cannot read all of its audio (" + cause +
                "): the file may be damaged or truncated; its loudness is not measured";
        return false;
    }
    return true;
}
