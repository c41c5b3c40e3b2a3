#include "host/encoders/mp4_core_module.h"

#include <mutex>
#include <utility>

#include "host/io/private_module.h"

namespace {

using PFNNEWMP4CORE = CEncoderCore *(*)(CMp4Settings *pSettings);

struct CMp4Module {
    PFNNEWMP4CORE pfnNew = nullptr;
    std::string error;
};

// Loaded once per process, by the first job that needs it; kept loaded.
const CMp4Module &Mp4Module()
{
    static std::once_flag once;
    static CMp4Module module;
    std::call_once(once, [] {
        module.pfnNew = reinterpret_cast<PFNNEWMP4CORE>(
            PrivateModuleEntry("quarnelmp4enc.so", "QuarnelNewMp4Core", "the MP4 encoder module", &module.error));
    });
    return module;
}

} // namespace

std::unique_ptr<CEncoderCore> NewMp4Core(CMp4Settings settings, std::string *pError)
{
    const CMp4Module &module = Mp4Module();
    if (module.pfnNew == nullptr) {
        *pError = module.error;
        return nullptr;
    }
    std::unique_ptr<CEncoderCore> pCore(module.pfnNew(&settings));
    if (!pCore) {
        *pError = "out of memory for the encoder";
    }
    return pCore;
}
