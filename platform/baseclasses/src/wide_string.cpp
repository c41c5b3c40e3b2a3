/*
 * Measures, copies and compares terminated UTF-16 strings, with copies going to new[] memory, a
 * caller's buffer or task memory.
 */
#include "wide_string.h"

#include <new>
#include <string>

#include <qrt/com.h>

size_t WideLength(LPCWSTR psz) { return std::char_traits<WCHAR>::length(psz); }

WCHAR *WideDuplicate(LPCWSTR psz)
{
    if (psz == nullptr) {
        return nullptr;
    }
    const size_t cch = WideLength(psz) + 1;
    WCHAR *pCopy = new (std::nothrow) WCHAR[cch];
    if (pCopy != nullptr) {
        std::char_traits<WCHAR>::copy(pCopy, psz, cch);
    }
    return pCopy;
}

void WideCopyTruncate(WCHAR *pDest, size_t cchDest, LPCWSTR pSrc)
{
    size_t cch = pSrc != nullptr ? WideLength(pSrc) : 0;
    // cchDest must be at least 1. With cchDest 4, "Video" is cut to "Vid" plus the terminator.
    if (cch >= cchDest) {
        cch = cchDest - 1;
    }
    if (cch != 0) {
        std::char_traits<WCHAR>::copy(pDest, pSrc, cch);
    }
    pDest[cch] = 0;
}

HRESULT AMGetWideString(LPCWSTR psz, LPWSTR *ppszCopy)
{
    if (ppszCopy == nullptr) {
        return E_POINTER;
    }
    // psz must not be null. The byte count includes the terminator, so the copy below needs no
    // extra step.
    const size_t cb = (WideLength(psz) + 1) * sizeof(WCHAR);
    *ppszCopy = static_cast<LPWSTR>(CoTaskMemAlloc(cb));
    if (*ppszCopy == nullptr) {
        return E_OUTOFMEMORY;
    }
    std::memcpy(*ppszCopy, psz, cb);
    return S_OK;
}

// Comparing one character past the length of a includes its terminator, so "ab" and "abc" differ
// at index 2.
bool WideEqual(LPCWSTR a, LPCWSTR b) { return std::char_traits<WCHAR>::compare(a, b, WideLength(a) + 1) == 0; }
