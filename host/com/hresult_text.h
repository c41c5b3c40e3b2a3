// Result codes as a user reads them: "folder not found, 0x80070003" where the
// meaning is known, the code alone otherwise.
#pragma once

#include <qrt/wintypes.h>

#include <string>

std::string HresultText(HRESULT hr);
