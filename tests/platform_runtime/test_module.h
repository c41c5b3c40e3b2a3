// The interface and class of the test COM module.
#pragma once

#include <qrt/com.h>

QRT_DEFINE_GUID(CLSID_QrtTestObject, 0x2F6C9A51, 0x7D04, 0x4E3B, 0xA1, 0x8E, 0x5B, 0x93, 0x0C, 0x27, 0xD4, 0x6A);
QRT_DEFINE_GUID(IID_IQrtTestObject, 0x9B0E4D17, 0x3A62, 0x48C5, 0xB7, 0x1F, 0x82, 0x6D, 0xE9, 0x05, 0x3C, 0xA4);

struct IQrtTestObject : public IUnknown {
    // Always 42.
    virtual HRESULT STDMETHODCALLTYPE GetValue(LONG *plValue) = 0;
    // The module's own file name, through its module handle.
    virtual HRESULT STDMETHODCALLTYPE GetModulePath(BSTR *pbstrPath) = 0;

    QRT_INTERFACE_DTOR(IQrtTestObject);
};
