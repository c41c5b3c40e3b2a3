// BSTR: a 4-byte byte-length prefix, the characters, and two zero bytes,
// allocated from task memory.
#include <string>

#include <qrt/com.h>

namespace {

constexpr size_t kPrefix = sizeof(uint32_t);
constexpr size_t kTerminator = sizeof(OLECHAR);

// A BSTR of cb bytes whose content is copied from data, or zero-filled when data is NULL.
BSTR AllocBytes(const void *data, size_t cb)
{
    if (cb > UINT32_MAX - kPrefix - kTerminator) {
        return nullptr;
    }
    auto *block = static_cast<unsigned char *>(CoTaskMemAlloc(kPrefix + cb + kTerminator));
    if (block == nullptr) {
        return nullptr;
    }
    const auto length = static_cast<uint32_t>(cb);
    std::memcpy(block, &length, kPrefix);
    if (data != nullptr) {
        std::memcpy(block + kPrefix, data, cb);
    } else {
        std::memset(block + kPrefix, 0, cb);
    }
    std::memset(block + kPrefix + cb, 0, kTerminator);
    return reinterpret_cast<BSTR>(block + kPrefix);
}

unsigned char *BlockOf(BSTR bstr) { return reinterpret_cast<unsigned char *>(bstr) - kPrefix; }

} // namespace

extern "C" {

BSTR SysAllocString(const OLECHAR *psz)
{
    if (psz == nullptr) {
        return nullptr;
    }
    return AllocBytes(psz, std::char_traits<char16_t>::length(psz) * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(const OLECHAR *strIn, UINT ui) { return AllocBytes(strIn, size_t{ui} * sizeof(OLECHAR)); }

BSTR SysAllocStringByteLen(LPCSTR psz, UINT len) { return AllocBytes(psz, len); }

void SysFreeString(BSTR bstrString)
{
    if (bstrString != nullptr) {
        CoTaskMemFree(BlockOf(bstrString));
    }
}

UINT SysStringByteLen(BSTR bstr)
{
    if (bstr == nullptr) {
        return 0;
    }
    uint32_t length = 0;
    std::memcpy(&length, BlockOf(bstr), kPrefix);
    return length;
}

UINT SysStringLen(BSTR pbstr) { return SysStringByteLen(pbstr) / UINT{sizeof(OLECHAR)}; }
}
