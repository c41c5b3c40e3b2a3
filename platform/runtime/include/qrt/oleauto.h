// BSTR and VARIANT.
#pragma once

#include "unknwn.h"

// A BSTR points at the first character; the 4 bytes before it hold the byte
// length (without the terminating zero), and two zero bytes follow the data.
using BSTR = OLECHAR *;
using VARTYPE = uint16_t;
using VARIANT_BOOL = int16_t;
using DATE = double;

#define VARIANT_TRUE static_cast<VARIANT_BOOL>(-1)
#define VARIANT_FALSE static_cast<VARIANT_BOOL>(0)

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_UNKNOWN = 13,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
};

// A record held by a VARIANT (its layout only; this runtime holds no records).
struct QRT_BRECORD {
    void *pvRecord;
    void *pRecInfo;
};

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        ULONGLONG ullVal;
        LONG lVal;
        ULONG ulVal;
        INT intVal;
        UINT uintVal;
        SHORT iVal;
        USHORT uiVal;
        CHAR cVal;
        BYTE bVal;
        float fltVal;
        double dblVal;
        DATE date;
        VARIANT_BOOL boolVal;
        SCODE scode;
        BSTR bstrVal;
        IUnknown *punkVal;
        IDispatch *pdispVal;
        QRT_BRECORD brecVal;
    };
};
static_assert(sizeof(VARIANT) == 24, "VARIANT has its 64-bit layout");
using VARIANTARG = VARIANT;
using LPVARIANT = VARIANT *;

extern "C" {
QRT_API BSTR SysAllocString(const OLECHAR *psz);
QRT_API BSTR SysAllocStringLen(const OLECHAR *strIn, UINT ui);
QRT_API BSTR SysAllocStringByteLen(LPCSTR psz, UINT len);
QRT_API void SysFreeString(BSTR bstrString);
QRT_API UINT SysStringLen(BSTR pbstr);
QRT_API UINT SysStringByteLen(BSTR bstr);

QRT_API void VariantInit(VARIANT *pvarg);
QRT_API HRESULT VariantClear(VARIANT *pvarg);
QRT_API HRESULT VariantCopy(VARIANT *pvargDest, const VARIANT *pvargSrc);
}
