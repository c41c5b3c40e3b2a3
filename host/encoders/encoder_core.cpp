/*
 * Treats an exhausted disk quota like a full disk.
 */
#include "host/encoders/encoder_core.h"

#include <cerrno>

bool CEncoderFailure::IsDiskFull() const { return nErrno == ENOSPC || nErrno == EDQUOT; }
