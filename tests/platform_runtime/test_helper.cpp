// The second process of the runtime tests. Commands:
//   reg-get KEY NAME              prints the REG_SZ value under HKEY_CLASSES_ROOT, or "error N"
//   reg-set KEY NAME TEXT         sets it, prints "ok" or "error N"
//   reg-set-many KEY PREFIX N     sets PREFIX0 .. PREFIX<N-1> one update each, prints "ok"
//   reg-replace KEY PREFIX ROUNDS  in each round one update that deletes KEY\Shared, creates it
//                                 again with the values v0 .. v9 and creates KEY\PREFIX<round>;
//                                 prints "ok" or "round R: error N"
//   reg-die-writing KEY NAME CB LIMIT
//                                 sets a REG_BINARY of CB bytes with the file size limited to
//                                 LIMIT bytes, so that the write of the registry kills the process
//   create                        creates the test module's object by its class id; prints the
//                                 module's path or "error 0xHRESULT"
//   hold PATH ACCESS SHARE        opens PATH (OPEN_ALWAYS), prints "held" or "error N", waits
//                                 for a line, closes
//   write-limited PATH LIMIT CB   with SIGXFSZ ignored and the file size limited to LIMIT,
//                                 writes CB bytes; prints "RESULT WRITTEN LASTERROR"
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <qrt/com.h>
#include <qrt/registry.h>
#include <qrt/strings.h>
#include <qrt/win32.h>

#include "test_module.h"

namespace {

DWORD Number(const char *text) { return static_cast<DWORD>(std::strtoul(text, nullptr, 0)); }

void LimitFileSize(rlim_t limit)
{
    const rlimit rl{limit, limit};
    setrlimit(RLIMIT_FSIZE, &rl);
}

int RegGet(char **argv)
{
    HKEY hKey = nullptr;
    LSTATUS status = RegOpenKeyExW(HKEY_CLASSES_ROOT, qrt::ToUtf16(argv[0]).c_str(), 0, KEY_READ, &hKey);
    WCHAR text[1024] = {};
    DWORD cb = sizeof(text) - sizeof(WCHAR);
    if (status == ERROR_SUCCESS) {
        status = RegQueryValueExW(hKey, qrt::ToUtf16(argv[1]).c_str(), nullptr, nullptr, reinterpret_cast<BYTE *>(text),
                                  &cb);
        RegCloseKey(hKey);
    }
    if (status != ERROR_SUCCESS) {
        std::cout << "error " << status << std::endl;
    } else {
        std::cout << qrt::ToUtf8(text) << std::endl;
    }
    return 0;
}

LSTATUS SetValue(const char *key, const char *name, DWORD type, const void *data, DWORD cb)
{
    HKEY hKey = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_CLASSES_ROOT, qrt::ToUtf16(key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                     nullptr, &hKey, nullptr);
    if (status == ERROR_SUCCESS) {
        status = RegSetValueExW(hKey, qrt::ToUtf16(name).c_str(), 0, type, static_cast<const BYTE *>(data), cb);
        RegCloseKey(hKey);
    }
    return status;
}

int RegSet(char **argv)
{
    const std::u16string text = qrt::ToUtf16(argv[2]);
    const LSTATUS status =
        SetValue(argv[0], argv[1], REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
    if (status == ERROR_SUCCESS) {
        std::cout << "ok" << std::endl;
    } else {
        std::cout << "error " << status << std::endl;
    }
    return 0;
}

int RegSetMany(char **argv)
{
    const DWORD count = Number(argv[2]);
    for (DWORD i = 0; i < count; ++i) {
        const std::string name = argv[1] + std::to_string(i);
        if (SetValue(argv[0], name.c_str(), REG_DWORD, &i, sizeof(i)) != ERROR_SUCCESS) {
            std::cout << "failed at " << i << std::endl;
            return 0;
        }
    }
    std::cout << "ok" << std::endl;
    return 0;
}

// Deletes and re-creates key\Shared, writing its values through the new key's handle.
LSTATUS ReplaceShared(const std::string &key)
{
    const std::u16string shared = qrt::ToUtf16(key + "\\Shared");
    LSTATUS status = RegDeleteTreeW(HKEY_CLASSES_ROOT, shared.c_str());
    if (status != ERROR_SUCCESS && status != static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND)) {
        return status;
    }
    HKEY hKey = nullptr;
    status = RegCreateKeyExW(HKEY_CLASSES_ROOT, shared.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr);
    for (DWORD i = 0; i < 10 && status == ERROR_SUCCESS; ++i) {
        status = RegSetValueExW(hKey, qrt::ToUtf16("v" + std::to_string(i)).c_str(), 0, REG_DWORD,
                                reinterpret_cast<const BYTE *>(&i), sizeof(i));
    }
    if (hKey != nullptr) {
        RegCloseKey(hKey);
    }
    return status;
}

int RegReplace(char **argv)
{
    const DWORD rounds = Number(argv[2]);
    for (DWORD round = 0; round < rounds; ++round) {
        LSTATUS status = QrtRegistryBeginUpdate();
        if (status == ERROR_SUCCESS) {
            status = ReplaceShared(argv[0]);
            const std::string own = std::string(argv[0]) + "\\" + argv[1] + std::to_string(round);
            if (status == ERROR_SUCCESS) {
                status = SetValue(own.c_str(), "round", REG_DWORD, &round, sizeof(round));
            }
            const LSTATUS ended = QrtRegistryEndUpdate(status == ERROR_SUCCESS);
            status = status != ERROR_SUCCESS ? status : ended;
        }
        if (status != ERROR_SUCCESS) {
            std::cout << "round " << round << ": error " << status << std::endl;
            return 0;
        }
    }
    std::cout << "ok" << std::endl;
    return 0;
}

int RegDieWriting(char **argv)
{
    const std::vector<BYTE> data(Number(argv[2]), 0x5A);
    LimitFileSize(Number(argv[3]));
    const LSTATUS status = SetValue(argv[0], argv[1], REG_BINARY, data.data(), static_cast<DWORD>(data.size()));
    std::cout << "survived " << status << std::endl;
    return 0;
}

int Create(char **)
{
    CoInitialize(nullptr);
    IQrtTestObject *pObject = nullptr;
    const HRESULT hr = CoCreateInstance(CLSID_QrtTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IQrtTestObject,
                                        reinterpret_cast<void **>(&pObject));
    BSTR bstrPath = nullptr;
    if (SUCCEEDED(hr) && SUCCEEDED(pObject->GetModulePath(&bstrPath))) {
        std::cout << qrt::ToUtf8(bstrPath) << std::endl;
        SysFreeString(bstrPath);
    } else {
        char text[32];
        std::snprintf(text, sizeof(text), "error 0x%08X", static_cast<unsigned>(hr));
        std::cout << text << std::endl;
    }
    if (pObject != nullptr) {
        pObject->Release();
    }
    CoUninitialize();
    return 0;
}

int Hold(char **argv)
{
    const HANDLE h =
        CreateFileW(qrt::ToUtf16(argv[0]).c_str(), Number(argv[1]), Number(argv[2]), nullptr, OPEN_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        std::cout << "error " << GetLastError() << std::endl;
        return 0;
    }
    std::cout << "held" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    CloseHandle(h);
    return 0;
}

int WriteLimited(char **argv)
{
    // A process that exceeds its file size limit gets SIGXFSZ, which ends it
    // unless ignored; ignored, the write fails with EFBIG instead.
    std::signal(SIGXFSZ, SIG_IGN);
    LimitFileSize(Number(argv[1]));
    const HANDLE h = CreateFileW(qrt::ToUtf16(argv[0]).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    const std::vector<BYTE> data(Number(argv[2]), 0xA5);
    DWORD written = 0;
    const BOOL ok = WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
    const DWORD dwError = GetLastError();
    CloseHandle(h);
    std::cout << ok << " " << written << " " << dwError << std::endl;
    return 0;
}

struct Command {
    const char *name;
    int argc;
    int (*run)(char **argv);
};

constexpr Command kCommands[] = {
    {"reg-get", 2, RegGet},
    {"reg-set", 3, RegSet},
    {"reg-set-many", 3, RegSetMany},
    {"reg-replace", 3, RegReplace},
    {"reg-die-writing", 4, RegDieWriting},
    {"create", 0, Create},
    {"hold", 3, Hold},
    {"write-limited", 3, WriteLimited},
};

} // namespace

int main(int argc, char **argv)
{
    for (const Command &command : kCommands) {
        if (argc == command.argc + 2 && std::string(argv[1]) == command.name) {
            return command.run(argv + 2);
        }
    }
    std::cerr << "usage: qrt_test_helper COMMAND ARGS..." << std::endl;
    return 2;
}
