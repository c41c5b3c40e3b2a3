// The WAVE header rewrite on arbitrary file contents. The first bytes choose
// the output format and the data size; the rest is the file. The rewrite must
// end, and it must never make the file larger.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <qrt/strings.h>
#include <qrt/win32.h>

#include "writers/format_wav.h"

namespace {

constexpr size_t kParamBytes = 6;

const std::string &TempPath()
{
    static const std::string path = [] {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/fuzz-wave-XXXXXX";
        const int fd = mkstemp(pattern.data());
        if (fd >= 0) {
            close(fd);
        }
        return pattern;
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < kParamBytes) {
        return 0;
    }
    const UINT nBits = (data[0] & 1) != 0 ? 24 : 16;
    const UINT nChannels = 1 + data[1] % 8;
    UINT cbData = 0;
    std::memcpy(&cbData, data + 2, sizeof(cbData));
    const std::u16string widePath = qrt::ToUtf16(TempPath());
    HANDLE hFile = CreateFileW(widePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) {
        std::abort();
    }
    DWORD cbWritten = 0;
    const auto cbFile = static_cast<DWORD>(size - kParamBytes);
    if (!WriteFile(hFile, data + kParamBytes, cbFile, &cbWritten, nullptr) || cbWritten != cbFile) {
        std::abort();
    }
    CFormatWAV::UpdateWaveHeader(hFile, 44100, nBits, nChannels, cbData);
    LARGE_INTEGER liSize;
    if (!GetFileSizeEx(hFile, &liSize) || liSize.QuadPart != static_cast<LONGLONG>(cbFile)) {
        std::abort();
    }
    CloseHandle(hFile);
    return 0;
}
