/*
 * Hashes the identifier's text and keeps 31 bits, so the serial number is never negative.
 */
#include "codecs/common/file_id_field.h"

#include <functional>

int OggSerialNumber(const std::string &fileIdText)
{
    return static_cast<int>(std::hash<std::string>()(fileIdText) & 0x7FFFFFFF);
}
