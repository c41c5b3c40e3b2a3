// Whether a module file may be loaded as code into this process.
#pragma once

#include <string>

#include <qrt/com.h>

// S_OK when neither the file nor its folder can be changed by a user other
// than root and the one running the process: each is owned by one of them and
// neither group- nor world-writable. E_ACCESSDENIED otherwise, with why saying
// which and how; CO_E_DLLNOTFOUND when the path names no regular file. The
// real path (symbolic links resolved) is what is checked, and the folder of
// the named link too, since whoever can write there can point it elsewhere.
HRESULT QrtCheckModule(const std::string &path, std::string &why);
