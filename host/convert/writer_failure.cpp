#include "host/convert/writer_failure.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

#include "host/com/hresult_text.h"

namespace {

// How close to a limit the file must have come for the limit to be the cause:
// the largest block a writer appends at once, with room to spare.
constexpr uint64_t kLimitMargin = 1u << 20;

bool Reached(uint64_t nBytes, uint64_t nLimit) { return nBytes + std::min(kLimitMargin, nLimit / 2) >= nLimit; }

std::string HexCode(HRESULT hr)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<uint32_t>(hr));
    return hex;
}

// "4 GiB": a size limit, rounded up to whole GiB.
std::string LimitText(uint64_t nBytes)
{
    constexpr uint64_t kGiB = uint64_t{1} << 30;
    return std::to_string((nBytes + kGiB - 1) / kGiB) + " GiB";
}

std::string HoldsAtMost(const COutputFormat &format)
{
    return "a " + std::string(format.pszKind) + " file holds at most " + LimitText(format.nMaxFileBytes);
}

// The converter's result that says more than E_FAIL, if there is one.
HRESULT TellingResult(const CWriterFailure &failure)
{
    for (const HRESULT hr : {failure.hrStream, failure.hrEnd}) {
        if (FAILED(hr) && hr != E_FAIL) {
            return hr;
        }
    }
    return S_OK;
}

} // namespace

std::string DescribeWriterFailure(const CWriterFailure &failure)
{
    if (failure.bDiskFull) {
        return "the disk is full; make room and convert it again (" + HexCode(HRESULT_FROM_WIN32(ERROR_DISK_FULL)) +
               ")";
    }
    if (failure.nFileSizeLimit != 0 && Reached(failure.nBytesWritten, failure.nFileSizeLimit)) {
        return "the file-size limit of " + std::to_string(failure.nFileSizeLimit) +
               " bytes (ulimit -f) was reached; raise it or write a smaller file (" +
               HexCode(HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE)) + ")";
    }
    const std::string status = "writer status " + std::to_string(failure.dwStatus);
    const COutputFormat *format = failure.pFormat;
    if (format != nullptr && format->nMaxFileBytes != 0 && Reached(failure.nBytesWritten, format->nMaxFileBytes)) {
        return HoldsAtMost(*format) +
               " and this one would be larger; convert to flac, "
               "or to a lower rate, width or channel count (" +
               status + ")";
    }
    const HRESULT hr = TellingResult(failure);
    // The encoder's own words say what failed: the converter's code of it
    // (the connection it then refused) is shown as a number only.
    if (!failure.encoderText.empty()) {
        return failure.encoderText + " (" + (FAILED(hr) ? HexCode(hr) : status) + ")";
    }
    return "the converter could not write the file (" + (FAILED(hr) ? HresultText(hr) : status) + ")";
}

std::string DescribeFileTooLarge(const COutputFormat &format, uint64_t nBytes)
{
    char szSize[32];
    std::snprintf(szSize, sizeof szSize, "%.2f GiB", static_cast<double>(nBytes) / (1ull << 30));
    return "the " + std::string(format.pszKind) + " output would be " + szSize + " and " + HoldsAtMost(format) +
           ": convert to FLAC (-f flac) or split the input into shorter files; a lower rate, width or channel count "
           "also makes it smaller";
}

uint64_t FileSizeLimit()
{
    struct rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return 0;
    }
    return static_cast<uint64_t>(limit.rlim_cur);
}
