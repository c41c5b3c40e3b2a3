/*
 * Recognises fields bound to one file by exact, case-sensitive comparison of their names.
 */
#include "host/tags/private_fields.h"

bool IsFileIdField(const std::string &name) { return name == kFileIdFieldName; }

bool IsEncodingOnlyField(const std::string &name) { return name == "ITUNSMPB" || name == "COMMENT:ITUNSMPB"; }

bool IsChannelMaskField(const std::string &name) { return name == kChannelMaskFieldName; }
