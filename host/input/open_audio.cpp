#include "host/input/open_audio.h"

#include "host/input/sound_file_reader.h"

std::unique_ptr<CAudioReader> OpenAudioReader(CInputFile &file, std::string *pError)
{
    const int fd = file.NewDescriptor();
    if (fd < 0) {
        *pError = file.Error();
        return nullptr;
    }
    auto pReader = std::make_unique<CSoundFileReader>();
    if (pReader->Open(fd)) {
        return pReader;
    }
    *pError = pReader->Error();
    return nullptr;
}
