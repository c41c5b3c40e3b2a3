// CComPtr: holds one reference on a COM interface and releases it when it
// goes. Header only, for hosts, components and tests alike.
#pragma once

#include "unknwn.h"

#include <utility>

template <class T>
class CComPtr {
public:
    CComPtr() = default;
    // Takes over a reference that the caller owns.
    explicit CComPtr(T *p) : m_p(p) {}
    ~CComPtr() { Reset(); }
    CComPtr(const CComPtr &other) : m_p(other.m_p)
    {
        if (m_p != nullptr) {
            m_p->AddRef();
        }
    }
    CComPtr &operator=(const CComPtr &other)
    {
        CComPtr copy(other);
        std::swap(m_p, copy.m_p);
        return *this;
    }
    CComPtr(CComPtr &&other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    CComPtr &operator=(CComPtr &&other) noexcept
    {
        if (this != &other) {
            Reset();
            m_p = std::exchange(other.m_p, nullptr);
        }
        return *this;
    }

    // Takes over a reference that the caller owns.
    static CComPtr Attach(T *p) { return CComPtr(p); }

    // Hands the held reference to the caller.
    T *Detach() { return std::exchange(m_p, nullptr); }

    void Reset()
    {
        if (m_p != nullptr) {
            std::exchange(m_p, nullptr)->Release();
        }
    }

    // For out arguments: releases what is held and hands out the slot.
    void **PutVoid()
    {
        Reset();
        return reinterpret_cast<void **>(&m_p);
    }
    T **Put()
    {
        Reset();
        return &m_p;
    }

    // Asks the held object for another interface.
    template <class U>
    HRESULT QueryInto(REFIID riid, CComPtr<U> &target) const
    {
        return m_p == nullptr ? E_POINTER : m_p->QueryInterface(riid, target.PutVoid());
    }
    // The same, for a caller that only looks at whether it came.
    template <class U>
    CComPtr<U> Query(REFIID riid) const
    {
        CComPtr<U> target;
        QueryInto(riid, target);
        return target;
    }

    T *Get() const { return m_p; }
    T *operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T *m_p = nullptr;
};
