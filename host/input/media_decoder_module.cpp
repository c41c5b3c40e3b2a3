#include "host/input/media_decoder_module.h"

#include <dlfcn.h>

#include <qrt/com.h>

#include <filesystem>
#include <mutex>
#include <system_error>

namespace {

using PFNOPENMEDIADECODER = CAudioReader *(*)(int fd, std::string *pError);

struct CDecoderModule {
    PFNOPENMEDIADECODER pfnOpen = nullptr;
    std::string error;
};

std::filesystem::path ExecutablePath()
{
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error);
}

// Installed beside the executable (../lib/quarnel), or the build tree's for the build tree's executable.
std::string ModulePath()
{
#if defined(QUARNEL_BUILD_TREE_EXE) && defined(QUARNEL_BUILD_TREE_DECODER)
    std::error_code error;
    if (std::filesystem::equivalent(ExecutablePath(), QUARNEL_BUILD_TREE_EXE, error)) {
        return QUARNEL_BUILD_TREE_DECODER;
    }
#endif
    return (ExecutablePath().parent_path() / ".." / QUARNEL_INSTALL_LIBDIR / "quarnel" / "host" / "quarneldecoder.so")
        .lexically_normal()
        .string();
}

// Code that someone else may have replaced is not loaded.
// The same rule as for the COM modules: nobody but root and the running user
// may be able to change the file or its folder.
bool SafeToLoad(const std::string &path, std::string *pError)
{
    char szWhy[512] = {};
    const HRESULT hr = QrtCheckModuleFile(path.c_str(), szWhy, sizeof szWhy);
    if (hr == CO_E_DLLNOTFOUND) {
        *pError = path + ": the decoder module is not installed";
    } else if (FAILED(hr)) {
        *pError = path + ": " + szWhy;
    }
    return SUCCEEDED(hr);
}

CDecoderModule LoadModule()
{
    CDecoderModule module;
    const std::string path = ModulePath();
    if (!SafeToLoad(path, &module.error)) {
        return module;
    }
    // Kept for the life of the process, like the readers it makes.
    void *hModule = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (hModule == nullptr) {
        const char *pszReason = dlerror();
        module.error = path + ": cannot load the decoder module: " + (pszReason != nullptr ? pszReason : "unknown");
        return module;
    }
    module.pfnOpen = reinterpret_cast<PFNOPENMEDIADECODER>(dlsym(hModule, "QuarnelOpenMediaDecoder"));
    if (module.pfnOpen == nullptr) {
        module.error = path + ": not a decoder module";
    }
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
