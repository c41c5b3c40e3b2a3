// The file sink of CDump: the host names the output file, which is created
// empty at once (an existing file is truncated) and closed again.
#include <cstring>
#include <new>
#include <string>

#include "writers/create_file_with_retry.h"
#include "filter/dump.h"

// A name longer than MAX_PATH is refused as an HRESULT failure, so that a
// caller testing with FAILED sees it; nothing is stored then.
STDMETHODIMP CDump::SetFileName(LPCOLESTR pszFileName, const AM_MEDIA_TYPE * /*pmt*/)
{
    CheckPointer(pszFileName, E_POINTER);
    const size_t cchName = std::char_traits<WCHAR>::length(pszFileName);
    if (cchName > MAX_PATH) {
        return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    }
    delete[] m_pszOutFileName;
    m_pszOutFileName = new (std::nothrow) WCHAR[cchName + 1];
    if (m_pszOutFileName == nullptr) {
        return E_OUTOFMEMORY;
    }
    std::memcpy(m_pszOutFileName, pszFileName, (cchName + 1) * sizeof(WCHAR));
    const HRESULT hr = CreateOutputFile();
    CloseOutputFile();
    return hr;
}

STDMETHODIMP CDump::GetCurFile(LPOLESTR *ppszFileName, AM_MEDIA_TYPE *pmt)
{
    CheckPointer(ppszFileName, E_POINTER);
    *ppszFileName = nullptr;
    if (m_pszOutFileName != nullptr) {
        const size_t cbName = (std::char_traits<WCHAR>::length(m_pszOutFileName) + 1) * sizeof(WCHAR);
        auto *pszCopy = static_cast<LPOLESTR>(CoTaskMemAlloc(cbName));
        if (pszCopy != nullptr) {
            std::memcpy(pszCopy, m_pszOutFileName, cbName);
            *ppszFileName = pszCopy;
        }
    }
    if (pmt != nullptr) {
        std::memset(static_cast<void *>(pmt), 0, sizeof(*pmt));
    }
    return S_OK;
}

HRESULT CDump::CreateOutputFile()
{
    m_hOutFile = CreateFileWithRetry(m_pszOutFileName, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (m_hOutFile != INVALID_HANDLE_VALUE) {
        return S_OK;
    }
    return HRESULT_FROM_WIN32(GetLastError());
}

void CDump::CloseOutputFile()
{
    if (m_hOutFile != INVALID_HANDLE_VALUE) {
        CloseHandle(m_hOutFile);
        m_hOutFile = INVALID_HANDLE_VALUE;
    }
}
