/*
 * Loads the decoder module and passes the descriptor to its entry point, whose signature must
 * match PFNOPENMEDIADECODER because the cast checks nothing.
 */
#include "host/input/media_decoder_module.h"

#include <unistd.h>

#include "host/io/private_module.h"

namespace {

using PFNOPENMEDIADECODER = CAudioReader *(*)(int fd, std::string *pError);

} // namespace

std::unique_ptr<CAudioReader> OpenMediaDecoder(int fd, std::string *pError)
{
    // Loaded by the first job that needs it, once per process.
    static const CPrivateModuleEntry module =
        LoadPrivateModuleEntry("quarneldecoder.so", "QuarnelOpenMediaDecoder", "the decoder module");
    // The static keeps a failed load too, so later calls fail with the same error.
    if (module.pEntry == nullptr) {
        close(fd);
        *pError = module.error;
        return nullptr;
    }
    return std::unique_ptr<CAudioReader>(reinterpret_cast<PFNOPENMEDIADECODER>(module.pEntry)(fd, pError));
}
