// UTF-16 string helpers used inside the base classes.
#pragma once

#include <qrt/wintypes.h>

size_t WideLength(LPCWSTR psz);
// A new[] copy; NULL for a NULL source or when out of memory.
WCHAR *WideDuplicate(LPCWSTR psz);
// Copies at most cchDest - 1 characters and always terminates.
void WideCopyTruncate(WCHAR *pDest, size_t cchDest, LPCWSTR pSrc);
// A task-memory copy in *ppszCopy: E_POINTER, E_OUTOFMEMORY or S_OK.
HRESULT AMGetWideString(LPCWSTR psz, LPWSTR *ppszCopy);
bool WideEqual(LPCWSTR a, LPCWSTR b);
