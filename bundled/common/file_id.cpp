/*
 * Makes a random identifier and renders it as text; the two functions share only the length
 * QCOMP_FILE_ID_BYTES and keep no state between calls.
 */
#include "bundled/common/file_id.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>

#include <qrt/win32.h>

HRESULT GenerateFileId(BYTE *pbFileId)
{
    size_t cbDone = 0;
    while (cbDone < QCOMP_FILE_ID_BYTES) {
        const ssize_t cb = getrandom(pbFileId + cbDone, QCOMP_FILE_ID_BYTES - cbDone, 0);
        if (cb < 0 && errno != EINTR) {
            return HRESULT_FROM_WIN32(QrtWin32ErrorFromErrno(errno));
        }
        // getrandom may deliver fewer bytes than asked, so the next call goes on at cbDone; a call
        // interrupted by a signal (EINTR) adds 0 and is repeated.
        cbDone += cb > 0 ? static_cast<size_t>(cb) : 0;
    }
    return S_OK;
}

std::string FileIdText(const BYTE *pbFileId)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    if (std::all_of(pbFileId, pbFileId + QCOMP_FILE_ID_BYTES, [](BYTE b) { return b == 0; })) {
        return {};
    }
    std::string text;
    for (UINT i = 0; i < QCOMP_FILE_ID_BYTES; ++i) {
        text += kDigits[pbFileId[i] >> 4];
        text += kDigits[pbFileId[i] & 0xF];
    }
    return text;
}
