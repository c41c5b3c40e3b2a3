/*
 * Creates the MP4 core through a function looked up in a separately loaded module.
 */
#include "host/encoders/mp4_core_module.h"

#include <utility>

#include "host/io/private_module.h"

namespace {

using PFNNEWMP4CORE = CEncoderCore *(*)(CMp4Settings *pSettings);

} // namespace

std::unique_ptr<CEncoderCore> NewMp4Core(CMp4Settings settings, std::string *pError)
{
    // Loaded by the first job that needs it, once per process.
    static const CPrivateModuleEntry module =
        LoadPrivateModuleEntry("quarnelmp4enc.so", "QuarnelNewMp4Core", "the MP4 encoder module");
    // The static keeps a failed load too, so later calls report the same error without trying
    // again.
    if (module.pEntry == nullptr) {
        *pError = module.error;
        return nullptr;
    }
    // The entry takes a pointer and moves from this function's own copy of the settings.
    std::unique_ptr<CEncoderCore> pCore(reinterpret_cast<PFNNEWMP4CORE>(module.pEntry)(&settings));
    if (!pCore) {
        *pError = "out of memory for the encoder";
    }
    return pCore;
}
