// Filter setup records and the registration of a module's classes and filters.
#pragma once

#include <qds/interfaces.h>

using AMOVIESETUP_MEDIATYPE = REGPINTYPES;
using PAMOVIESETUP_MEDIATYPE = REGPINTYPES *;
using LPAMOVIESETUP_MEDIATYPE = REGPINTYPES *;

using AMOVIESETUP_PIN = REGFILTERPINS;
using PAMOVIESETUP_PIN = REGFILTERPINS *;
using LPAMOVIESETUP_PIN = REGFILTERPINS *;

struct AMOVIESETUP_FILTER {
    const CLSID *clsID;
    const WCHAR *strName;
    DWORD dwMerit;
    UINT nPins;
    const AMOVIESETUP_PIN *lpPin;
};
static_assert(sizeof(AMOVIESETUP_FILTER) == 32);
using PAMOVIESETUP_FILTER = AMOVIESETUP_FILTER *;
using LPAMOVIESETUP_FILTER = AMOVIESETUP_FILTER *;

// Registering (TRUE), for each template of g_Templates: HKCR\CLSID\{clsid}
// with the template name as default value, its InprocServer32 key with the
// module's path and ThreadingModel "Both"; then, with COM initialised, each
// template's setup record with the filter mapper (IFilterMapper2, or
// IFilterMapper when that is missing), an earlier registration removed first.
// Unregistering (FALSE): the filters are removed from the mapper, and only
// when that succeeded the HKCR\CLSID\{clsid} trees. A filter that is not
// registered counts as success. Registry failures are HRESULT_FROM_WIN32.
HRESULT AMovieDllRegisterServer2(BOOL bRegister);

// Writes HKCR\CLSID\{clsServer} = szDescription and its szServerType subkey
// (normally "InprocServer32") = szFileName with ThreadingModel.
HRESULT AMovieSetupRegisterServer(CLSID clsServer, LPCWSTR szDescription, LPCWSTR szFileName, LPCWSTR szThreadingModel,
                                  LPCWSTR szServerType);
// Deletes the HKCR\CLSID\{clsServer} tree; a missing key counts as success.
HRESULT AMovieSetupUnregisterServer(CLSID clsServer);
// Registers (or removes) one filter record with the mapper.
HRESULT AMovieSetupRegisterFilter2(const AMOVIESETUP_FILTER *psetupdata, IFilterMapper2 *pIFM2, BOOL bRegister);
HRESULT AMovieSetupRegisterFilter(const AMOVIESETUP_FILTER *psetupdata, IFilterMapper *pIFM, BOOL bRegister);
