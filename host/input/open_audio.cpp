#include "host/input/open_audio.h"

#include "host/input/media_decoder_reader.h"
#include "host/input/sound_file_reader.h"

namespace {

template <typename TReader>
std::unique_ptr<CAudioReader> TryReader(CInputFile &file, std::string *pError)
{
    const int fd = file.NewDescriptor();
    if (fd < 0) {
        *pError = file.Error();
        return nullptr;
    }
    auto pReader = std::make_unique<TReader>();
    if (pReader->Open(fd)) {
        return pReader;
    }
    *pError = pReader->Error();
    return nullptr;
}

} // namespace

std::unique_ptr<CAudioReader> OpenAudioReader(CInputFile &file, std::string *pError)
{
    std::string soundFileError;
    if (std::unique_ptr<CAudioReader> pReader = TryReader<CSoundFileReader>(file, &soundFileError)) {
        return pReader;
    }
    std::string decoderError;
    if (std::unique_ptr<CAudioReader> pReader = TryReader<CMediaDecoderReader>(file, &decoderError)) {
        return pReader;
    }
    if (!soundFileError.empty() && soundFileError.back() == '.') {
        soundFileError.pop_back();
    }
    *pError = soundFileError + "; " + decoderError;
    return nullptr;
}
