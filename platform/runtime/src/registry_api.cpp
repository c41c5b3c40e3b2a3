// The registry calls. A key handle names a key by its path from a root; each
// call finds the key again in the current tree, so a handle whose key was
// deleted reports ERROR_KEY_DELETED.
#include <functional>
#include <mutex>
#include <new>
#include <set>

#include <qrt/strings.h>
#include <qrt/unknwn.h>

#include "registry_file.h"

// Implements the registry calls on handles that hold only a path, whose first component is the
// name of a root. A call turns its handle into a path under the handle lock, then walks that path
// from the top of the tree inside a Read or Write of CRegistryFile and works on the node it finds
// there. No node pointer is kept after that callback, so a key can be deleted while handles to it
// are open. The handle lock is released before the registry is entered, so the two are never
// nested.
struct QRT_HKEY__ {
    std::vector<std::u16string> path;
};

namespace {

using KeyPath = std::vector<std::u16string>;

std::mutex g_handleLock;
// The handles now open. Membership is tested before a handle is dereferenced, so a closed or
// invented value is refused without touching its memory.
std::set<HKEY> g_handles;

bool PredefinedRoot(HKEY hKey, std::u16string &root)
{
    if (hKey == HKEY_CLASSES_ROOT) {
        root = u"HKEY_CLASSES_ROOT";
    } else if (hKey == HKEY_CURRENT_USER) {
        root = u"HKEY_CURRENT_USER";
    } else if (hKey == HKEY_LOCAL_MACHINE) {
        root = u"HKEY_LOCAL_MACHINE";
    } else {
        return false;
    }
    return true;
}

// Gives the caller a copy of the path, made under the lock, because another thread may close and
// delete the handle as soon as the lock is released. Predefined roots are constants rather than
// allocated objects and must be recognised before the set is consulted.
LSTATUS PathOfHandle(HKEY hKey, KeyPath &path)
{
    std::u16string root;
    if (PredefinedRoot(hKey, root)) {
        path = {root};
        return ERROR_SUCCESS;
    }
    std::lock_guard<std::mutex> guard(g_handleLock);
    if (hKey == nullptr || g_handles.count(hKey) == 0) {
        return static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
    }
    path = hKey->path;
    return ERROR_SUCCESS;
}

// The components of a subkey name; empty ones (doubled or outer separators) are skipped.
KeyPath SplitSubKey(LPCWSTR lpSubKey)
{
    KeyPath parts;
    std::u16string part;
    for (const char16_t c : qrt::View(lpSubKey)) {
        if (c == u'\\') {
            if (!part.empty()) {
                parts.push_back(std::move(part));
            }
            // A moved-from string has an unspecified value, so it is emptied before the next
            // component is collected.
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) {
        parts.push_back(std::move(part));
    }
    return parts;
}

// Walks one component at a time and returns null at the first that is absent; an empty path gives
// the starting node itself. The cast lets reads and updates share the walk, so only code inside an
// update may modify the result.
RegKeyNode *FindKey(const RegKeyNode &tree, const KeyPath &path)
{
    const RegKeyNode *key = &tree;
    for (const std::u16string &name : path) {
        key = key->FindSubkey(name);
        if (key == nullptr) {
            return nullptr;
        }
    }
    return const_cast<RegKeyNode *>(key);
}

// The key that a handle names, or ERROR_KEY_DELETED.
LSTATUS KeyOfHandle(const RegKeyNode &tree, const KeyPath &path, RegKeyNode *&key)
{
    key = FindKey(tree, path);
    return key != nullptr ? ERROR_SUCCESS : static_cast<LSTATUS>(ERROR_KEY_DELETED);
}

// Registers a new handle that the caller must release with RegCloseKey. The result is stored only
// on success.
LSTATUS NewHandle(KeyPath path, PHKEY phkResult)
{
    auto *hKey = new (std::nothrow) QRT_HKEY__{std::move(path)};
    if (hKey == nullptr) {
        return static_cast<LSTATUS>(ERROR_NOT_ENOUGH_MEMORY);
    }
    std::lock_guard<std::mutex> guard(g_handleLock);
    g_handles.insert(hKey);
    *phkResult = hKey;
    return ERROR_SUCCESS;
}

KeyPath Join(KeyPath base, const KeyPath &more)
{
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

// Runs fn on the key that hKey names, in a read of the registry.
LSTATUS ReadKey(HKEY hKey, const std::function<LSTATUS(const RegKeyNode &)> &fn)
{
    KeyPath path;
    const LSTATUS status = PathOfHandle(hKey, path);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    // The path is resolved inside the callback, so the node passed to fn belongs to the tree being
    // read and must not be kept after fn returns.
    return CRegistryFile::Instance().Read([&](const RegKeyNode &tree) -> LSTATUS {
        RegKeyNode *key = nullptr;
        const LSTATUS found = KeyOfHandle(tree, path, key);
        return found != ERROR_SUCCESS ? found : fn(*key);
    });
}

// Runs fn on the key that hKey names, in an update of the registry.
LSTATUS WriteKey(HKEY hKey, const std::function<LSTATUS(RegKeyNode &, bool &)> &fn)
{
    KeyPath path;
    const LSTATUS status = PathOfHandle(hKey, path);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    return CRegistryFile::Instance().Write([&](RegKeyNode &tree, bool &changed) -> LSTATUS {
        RegKeyNode *key = nullptr;
        const LSTATUS found = KeyOfHandle(tree, path, key);
        return found != ERROR_SUCCESS ? found : fn(*key, changed);
    });
}

// Copies data into a caller's buffer of *lpcbData bytes, as RegQueryValueExW does.
LSTATUS CopyValueData(const RegValue &value, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    if (lpType != nullptr) {
        *lpType = value.type;
    }
    const auto cb = static_cast<DWORD>(value.data.size());
    if (lpcbData == nullptr) {
        return ERROR_SUCCESS;
    }
    // The buffer size is saved before the full size replaces it, so the caller learns the size
    // needed even on failure: a 10-byte value and a 4-byte buffer give ERROR_MORE_DATA, *lpcbData
    // 10 and no copied bytes. A null lpData makes the call a pure size query.
    const DWORD cbBuffer = *lpcbData;
    *lpcbData = cb;
    if (lpData == nullptr) {
        return ERROR_SUCCESS;
    }
    if (cbBuffer < cb) {
        return static_cast<LSTATUS>(ERROR_MORE_DATA);
    }
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (cb > 0) {
        std::memcpy(lpData, value.data.data(), cb);
    }
    return ERROR_SUCCESS;
}

LSTATUS DeleteChild(RegKeyNode &parent, const std::u16string &name, bool wholeTree)
{
    const auto it = parent.subkeys.find(FoldName(name));
    if (it == parent.subkeys.end()) {
        return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
    }
    // Without wholeTree, a key that still has subkeys is refused; its values do not prevent
    // deletion.
    if (!wholeTree && !it->second->subkeys.empty()) {
        return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
    }
    parent.subkeys.erase(it);
    return ERROR_SUCCESS;
}

// Deletes the key at base + sub (the key itself when sub is empty; roots stay).
LSTATUS DeleteKeyAt(HKEY hKey, LPCWSTR lpSubKey, bool wholeTree)
{
    KeyPath path;
    LSTATUS status = PathOfHandle(hKey, path);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    path = Join(path, SplitSubKey(lpSubKey));
    // A path of one component is a root itself. HKEY_CLASSES_ROOT with CLSID has two and passes:
    // the root becomes the parent and CLSID the child to erase.
    if (path.size() < 2) {
        return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
    }
    const std::u16string name = path.back();
    path.pop_back();
    return CRegistryFile::Instance().Write([&](RegKeyNode &tree, bool &changed) -> LSTATUS {
        RegKeyNode *parent = FindKey(tree, path);
        if (parent == nullptr) {
            return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
        }
        const LSTATUS deleted = DeleteChild(*parent, name, wholeTree);
        changed = deleted == ERROR_SUCCESS;
        return deleted;
    });
}

} // namespace

extern "C" {

// Creates every missing component on the way, not just the last. For A\B\C with only A present, B
// and C are added and the disposition is REG_CREATED_NEW_KEY; it stays REG_OPENED_EXISTING_KEY
// when nothing had to be added. The unnamed parameters have no effect.
LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM, SECURITY_ATTRIBUTES *,
                        PHKEY phkResult, LPDWORD lpdwDisposition)
{
    if (phkResult == nullptr) {
        return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
    }
    *phkResult = nullptr;
    const KeyPath sub = SplitSubKey(lpSubKey);
    KeyPath path;
    DWORD dwDisposition = REG_OPENED_EXISTING_KEY;
    LSTATUS status = WriteKey(hKey, [&](RegKeyNode &key, bool &changed) -> LSTATUS {
        RegKeyNode *current = &key;
        for (const std::u16string &name : sub) {
            if (RegKeyNode *existing = current->FindSubkey(name)) {
                current = existing;
            } else {
                current = &current->AddSubkey(name);
                changed = true;
                dwDisposition = REG_CREATED_NEW_KEY;
            }
        }
        return ERROR_SUCCESS;
    });
    if (status == ERROR_SUCCESS) {
        status = PathOfHandle(hKey, path);
    }
    // The handle is made after the update has ended, from the base path and the subkey's
    // components, so that the handle lock is not taken inside the registry callback.
    if (status == ERROR_SUCCESS) {
        status = NewHandle(Join(path, sub), phkResult);
    }
    if (status == ERROR_SUCCESS && lpdwDisposition != nullptr) {
        *lpdwDisposition = dwDisposition;
    }
    return status;
}

LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM, PHKEY phkResult)
{
    if (phkResult == nullptr) {
        return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
    }
    *phkResult = nullptr;
    const KeyPath sub = SplitSubKey(lpSubKey);
    // This only checks that the key exists now. If it is deleted before or after the handle is
    // made, later calls through the handle report ERROR_KEY_DELETED.
    LSTATUS status = ReadKey(hKey, [&](const RegKeyNode &key) -> LSTATUS {
        return FindKey(key, sub) != nullptr ? ERROR_SUCCESS : static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
    });
    KeyPath path;
    if (status == ERROR_SUCCESS) {
        status = PathOfHandle(hKey, path);
    }
    return status == ERROR_SUCCESS ? NewHandle(Join(path, sub), phkResult) : status;
}

LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE *lpData, DWORD cbData)
{
    if (lpData == nullptr && cbData > 0) {
        return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
    }
    // The data is copied from the caller's buffer before the update begins.
    RegValue value{std::u16string(qrt::View(lpValueName)), dwType,
                   lpData == nullptr ? std::vector<BYTE>() : std::vector<BYTE>(lpData, lpData + cbData)};
    return WriteKey(hKey, [&](RegKeyNode &key, bool &changed) -> LSTATUS {
        // Names that fold alike share one entry, so an existing value is replaced whole: type,
        // data and the spelling of its name. The folding reads the name before the assignment
        // moves it away.
        key.values[FoldName(value.name)] = std::move(value);
        changed = true;
        return ERROR_SUCCESS;
    });
}

LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    // A buffer without a size cannot be filled within bounds. Both may be null, which tests for
    // the value or asks for its type.
    if (lpData != nullptr && lpcbData == nullptr) {
        return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
    }
    return ReadKey(hKey, [&](const RegKeyNode &key) -> LSTATUS {
        const RegValue *value = key.FindValue(qrt::View(lpValueName));
        if (value == nullptr) {
            return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
        }
        return CopyValueData(*value, lpType, lpData, lpcbData);
    });
}

// The index counts positions in the container as it is at this call, so adding or deleting subkeys
// during an enumeration can shift the keys that follow.
LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD, LPWSTR lpClass,
                      LPDWORD lpcchClass, void *lpftLastWriteTime)
{
    if (lpName == nullptr || lpcchName == nullptr) {
        return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
    }
    return ReadKey(hKey, [&](const RegKeyNode &key) -> LSTATUS {
        if (dwIndex >= key.subkeys.size()) {
            return static_cast<LSTATUS>(ERROR_NO_MORE_ITEMS);
        }
        const std::u16string &name = std::next(key.subkeys.begin(), dwIndex)->second->name;
        // On entry the count includes the terminator, on return it does not: a name of 5 units
        // needs a count of at least 6 and gives back 5.
        if (*lpcchName <= name.size()) {
            return static_cast<LSTATUS>(ERROR_MORE_DATA);
        }
        name.copy(lpName, name.size());
        lpName[name.size()] = 0;
        *lpcchName = static_cast<DWORD>(name.size());
        if (lpClass != nullptr && lpcchClass != nullptr && *lpcchClass > 0) {
            lpClass[0] = 0;
            *lpcchClass = 0;
        }
        // The time is reported as zero; the caller's buffer must have room for a whole FILETIME.
        if (lpftLastWriteTime != nullptr) {
            std::memset(lpftLastWriteTime, 0, sizeof(FILETIME));
        }
        return ERROR_SUCCESS;
    });
}

LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName)
{
    return WriteKey(hKey, [&](RegKeyNode &key, bool &changed) -> LSTATUS {
        changed = key.values.erase(FoldName(qrt::View(lpValueName))) > 0;
        return changed ? ERROR_SUCCESS : static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
    });
}

LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey)
{
    if (lpSubKey == nullptr) {
        return static_cast<LSTATUS>(ERROR_INVALID_PARAMETER);
    }
    return DeleteKeyAt(hKey, lpSubKey, false);
}

LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey)
{
    if (lpSubKey != nullptr) {
        return DeleteKeyAt(hKey, lpSubKey, true);
    }
    // With a null subkey the key is emptied but stays, so its handle remains usable. An already
    // empty key succeeds without being marked as changed.
    return WriteKey(hKey, [](RegKeyNode &key, bool &changed) -> LSTATUS {
        changed = !key.subkeys.empty() || !key.values.empty();
        key.subkeys.clear();
        key.values.clear();
        return ERROR_SUCCESS;
    });
}

LSTATUS RegCloseKey(HKEY hKey)
{
    std::u16string root;
    if (PredefinedRoot(hKey, root)) {
        return ERROR_SUCCESS;
    }
    {
        std::lock_guard<std::mutex> guard(g_handleLock);
        // Erasing under the lock decides which caller owns the deletion: a second close of the
        // same handle finds nothing and gets ERROR_INVALID_HANDLE.
        if (hKey == nullptr || g_handles.erase(hKey) == 0) {
            return static_cast<LSTATUS>(ERROR_INVALID_HANDLE);
        }
    }
    // Once out of the set, the handle can no longer be looked up, and earlier lookups copied the
    // path under the lock, so deleting outside it is sound.
    delete hKey;
    return ERROR_SUCCESS;
}

LSTATUS QrtRegistryBeginUpdate() { return CRegistryFile::Instance().BeginUpdate(); }

LSTATUS QrtRegistryEndUpdate(BOOL bCommit) { return CRegistryFile::Instance().EndUpdate(bCommit != FALSE); }

DWORD QrtGetRegistryPath(char *pszPath, DWORD cchPath)
{
    const std::string path = QrtRegistryPath();
    // For a path of 20 bytes, a buffer of 20 is left untouched and the result is 21, the size
    // needed; a buffer of 21 is filled and the result is 20. With a buffer given, a result above
    // cchPath means that nothing was written.
    if (pszPath == nullptr || cchPath <= path.size()) {
        return static_cast<DWORD>(path.size() + 1);
    }
    path.copy(pszPath, path.size());
    pszPath[path.size()] = '\0';
    return static_cast<DWORD>(path.size());
}
}
