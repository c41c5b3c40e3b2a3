// Module handles: the base address at which a loaded object is mapped, and
// the absolute path of that object.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include <qrt/strings.h>
#include <qrt/win32.h>

namespace {

// Turns an address into a module handle with dladdr, and a handle back into a file path by walking
// the loaded objects until one has that base address. A null handle, or the main program's own,
// takes its path from /proc/self/exe instead. The structure carries the handle into the walk and
// the match out of it.
struct ModuleSearch {
    HMODULE hModule;
    bool found;
    bool mainProgram;
    std::string name;
};

// The lowest address of an object's loadable segments, which dladdr reports as its base.
uintptr_t MappedBase(const dl_phdr_info *info)
{
    uintptr_t lowest = UINTPTR_MAX;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &ph = info->dlpi_phdr[i];
        if (ph.p_type == PT_LOAD && ph.p_vaddr < lowest) {
            lowest = ph.p_vaddr;
        }
    }
    // The load bias plus the lowest address is rounded down to a page boundary: with 4096-byte
    // pages, bias 0 and lowest 0x401234 give 0x401000.
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    return (info->dlpi_addr + lowest) & ~(page - 1);
}

// Callback for dl_iterate_phdr: 0 goes on to the next object, 1 ends the walk. The main program is
// listed with an empty name, so it is only flagged here.
int MatchModule(dl_phdr_info *info, size_t, void *data)
{
    auto *search = static_cast<ModuleSearch *>(data);
    if (MappedBase(info) != reinterpret_cast<uintptr_t>(search->hModule)) {
        return 0;
    }
    search->found = true;
    search->mainProgram = info->dlpi_name == nullptr || info->dlpi_name[0] == '\0';
    search->name = search->mainProgram ? "" : info->dlpi_name;
    return 1;
}

bool ExecutablePath(std::string &path)
{
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer));
    // readlink adds no terminator and cuts without notice, so a completely filled buffer counts as
    // failure.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof(buffer)) {
        return false;
    }
    path.assign(buffer, static_cast<size_t>(n));
    return true;
}

bool ModulePath(HMODULE hModule, std::string &path)
{
    if (hModule == nullptr) {
        return ExecutablePath(path);
    }
    ModuleSearch search{hModule, false, false, ""};
    dl_iterate_phdr(MatchModule, &search);
    if (!search.found) {
        return false;
    }
    if (search.mainProgram) {
        return ExecutablePath(path);
    }
    if (search.name[0] == '/') {
        path = search.name;
        return true;
    }
    char *resolved = realpath(search.name.c_str(), nullptr);
    path = resolved != nullptr ? resolved : search.name;
    std::free(resolved);
    return true;
}

} // namespace

extern "C" {

HMODULE QrtModuleFromAddress(const void *address)
{
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0) {
        return nullptr;
    }
    return info.dli_fbase;
}

DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize)
{
    std::string path;
    std::u16string wide;
    if (!ModulePath(hModule, path) || !qrt::Utf8ToUtf16(path, wide)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (lpFilename == nullptr || nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // The terminator needs a place too: for a path of 10 units, nSize 10 stores 9 and returns 10,
    // while nSize 11 stores all 10. A result equal to nSize therefore marks a cut path.
    if (wide.size() >= nSize) {
        // Cut to the buffer, zero-terminated, as Windows does from Vista on.
        wide.copy(lpFilename, nSize - 1);
        lpFilename[nSize - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    wide.copy(lpFilename, wide.size());
    lpFilename[wide.size()] = 0;
    return static_cast<DWORD>(wide.size());
}
}
