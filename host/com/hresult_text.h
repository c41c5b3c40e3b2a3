// Result codes as a user reads them: "0x80070003" with the meaning where it is known.
#pragma once

#include <qrt/wintypes.h>

#include <string>

std::string HresultText(HRESULT hr);
