#include "host/input/media_decoder_module.h"

#include <unistd.h>

#include <mutex>

#include "host/io/private_module.h"

namespace {

using PFNOPENMEDIADECODER = CAudioReader *(*)(int fd, std::string *pError);

struct CDecoderModule {
    PFNOPENMEDIADECODER pfnOpen = nullptr;
    std::string error;
};

CDecoderModule LoadModule()
{
    CDecoderModule module;
    module.pfnOpen = reinterpret_cast<PFNOPENMEDIADECODER>(
        PrivateModuleEntry("quarneldecoder.so", "QuarnelOpenMediaDecoder", "the decoder module", &module.error));
    return module;
}

// Loaded once per process, by the first job that needs it; kept loaded.
const CDecoderModule &DecoderModule()
{
    static std::once_flag once;
    static CDecoderModule module;
    std::call_once(once, [] { module = LoadModule(); });
    return module;
}

} // namespace

std::unique_ptr<CAudioReader> OpenMediaDecoder(int fd, std::string *pError)
{
    const CDecoderModule &module = DecoderModule();
    if (module.pfnOpen == nullptr) {
        close(fd);
        *pError = module.error;
        return nullptr;
    }
    return std::unique_ptr<CAudioReader>(module.pfnOpen(fd, pError));
}
