#include "host/info/audio_file_info.h"

#include <algorithm>

#include "host/input/input_file.h"
#include "host/input/open_audio.h"
#include "host/tags/conversion_tags.h"

namespace {

void Describe(const CAudioReader &reader, CAudioFileInfo &info)
{
    const CStreamName name = reader.Name();
    const CInputFormat &format = reader.Format();
    info.container = name.container;
    info.codec = name.codec;
    info.nBits = name.nBits;
    info.nRate = static_cast<unsigned>(format.nRate);
    info.nChannels = static_cast<unsigned>(format.nChannels);
    info.layout = ChannelLayoutText(format.positions);
    if (format.nFrames >= 0) {
        info.llFrames = format.nFrames;
        info.llDurationMs = format.nFrames * 1000 / format.nRate;
    }
}

// Frames that decode from the reader's position to the end (or the first error).
int64_t CountFrames(CAudioReader &reader)
{
    constexpr int64_t kChunkFrames = 8192;
    std::vector<uint8_t> buffer(static_cast<size_t>(kChunkFrames) * reader.BytesPerFrame());
    int64_t nFrames = 0;
    for (int64_t nGot = 0; (nGot = reader.Read(buffer.data(), kChunkFrames)) > 0;) {
        nFrames += nGot;
    }
    return nFrames;
}

// A length the header declares is checked near its end; only a file that does
// not reach it is decoded whole, to tell what decodes.
void CheckDecodableLength(CInputFile &file, std::unique_ptr<CAudioReader> pReader, CAudioFileInfo &info)
{
    const CInputFormat format = pReader->Format();
    if (!format.bDeclaredLength || format.nFrames <= 0 || !pReader->SeekTo(0)) {
        return;
    }
    const int64_t nProbe = std::max<int64_t>(0, format.nFrames - format.nRate / 10);
    if (pReader->SeekTo(nProbe) && !EndsEarly(format, nProbe + CountFrames(*pReader))) {
        return;
    }
    std::string ignored;
    pReader = OpenAudioReader(file, &ignored);
    const int64_t nDecoded = pReader ? CountFrames(*pReader) : 0;
    if (EndsEarly(format, nDecoded)) {
        info.llFrames = nDecoded;
        info.llDurationMs = nDecoded * 1000 / format.nRate;
        info.warnings.push_back(InputEndText(format, nDecoded));
    }
}

} // namespace

// Every read goes through the one read-only opening of the file (a FIFO is read once, into a copy).
bool ReadAudioFileInfo(const std::string &path, CAudioFileInfo &info, std::string &error)
{
    info = CAudioFileInfo();
    CInputFile input;
    if (!input.Open(path)) {
        error = input.Error();
        return false;
    }
    std::string readerError;
    std::unique_ptr<CAudioReader> pReader = OpenAudioReader(input, &readerError);
    if (!pReader) {
        error = "cannot read it as audio: " + readerError;
        return false;
    }
    Describe(*pReader, info);
    info.tags = ConversionTags(input, path, pReader->Tags(), CConvertOptions());
    CheckDecodableLength(input, std::move(pReader), info);
    return true;
}
