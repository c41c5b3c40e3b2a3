/*
 * Chooses the decoding library for an input by trying readers in turn and returning the first that
 * opens. Each attempt gets a new descriptor, because a reader takes over the one it is given and
 * closes it even when it fails.
 */
#include "host/input/open_audio.h"

#include <unistd.h>

#include "host/input/media_decoder_module.h"
#include "host/input/mpeg_audio_reader.h"
#include "host/input/sound_file_reader.h"

namespace {

using PFNOPENREADER = std::unique_ptr<CAudioReader> (*)(int fd, std::string *pError);

std::unique_ptr<CAudioReader> OpenMpegAudio(int fd, std::string *pError)
{
    auto pReader = std::make_unique<CMpegAudioReader>();
    if (pReader->Open(fd)) {
        return pReader;
    }
    *pError = pReader->Error();
    return nullptr;
}

std::unique_ptr<CAudioReader> OpenSoundFile(int fd, std::string *pError)
{
    auto pReader = std::make_unique<CSoundFileReader>();
    if (pReader->Open(fd)) {
        return pReader;
    }
    *pError = pReader->Error();
    return nullptr;
}

std::unique_ptr<CAudioReader> TryReader(CInputFile &file, PFNOPENREADER pfnOpen, std::string *pError)
{
    const int fd = file.NewDescriptor();
    if (fd < 0) {
        *pError = file.Error();
        return nullptr;
    }
    // Ownership of fd passes on here, so it is not closed in this function.
    return pfnOpen(fd, pError);
}

bool IsMpegAudio(CInputFile &file)
{
    const int fd = file.NewDescriptor();
    const bool bMpeg = fd >= 0 && CMpegAudioReader::Recognises(fd);
    if (fd >= 0) {
        // Recognises only looks at the descriptor, so the probe closes it itself.
        close(fd);
    }
    return bMpeg;
}

} // namespace

std::unique_ptr<CAudioReader> OpenAudioReader(CInputFile &file, std::string *pError)
{
    // A streamed input gets a single attempt, as the probe and the fallback below both need to
    // read its beginning again.
    if (file.IsStreamed()) {
        return TryReader(file, OpenSoundFile, pError);
    }
    if (IsMpegAudio(file)) {
        return TryReader(file, OpenMpegAudio, pError);
    }
    std::string soundFileError;
    if (std::unique_ptr<CAudioReader> pReader = TryReader(file, OpenSoundFile, &soundFileError)) {
        return pReader;
    }
    std::string decoderError;
    if (std::unique_ptr<CAudioReader> pReader = TryReader(file, OpenMediaDecoder, &decoderError)) {
        return pReader;
    }
    // Drops the full stop so that the two messages join cleanly with a semicolon.
    if (!soundFileError.empty() && soundFileError.back() == '.') {
        soundFileError.pop_back();
    }
    *pError = soundFileError + "; " + decoderError;
    return nullptr;
}
