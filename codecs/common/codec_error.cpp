/*
 * Classifies a failed output by its errno and words it for the user; both functions count a spent
 * quota as a full disk.
 */
#include "codecs/common/codec_error.h"

#include <cerrno>
#include <cstring>

bool CCodecError::DiskFull() const
{
    return eFailure == CodecFailure::Output && (nErrno == ENOSPC || nErrno == EDQUOT);
}

std::string OutputFailureText(int nErrno)
{
    // An errno of 0 is worded as EIO, so the text never reads as success.
    const std::string reason = std::strerror(nErrno != 0 ? nErrno : EIO);
    if (nErrno == ENOSPC || nErrno == EDQUOT) {
        return "the disk is full (" + reason + "); free some space and try again";
    }
    if (nErrno == ESPIPE) {
        return "the output cannot be moved in (" + reason + "); this format needs a regular file";
    }
    return "the output could not be written (" + reason + ")";
}
