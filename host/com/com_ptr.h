// Holds one reference on a COM interface and releases it when it goes.
#pragma once

#include <qrt/unknwn.h>

#include <utility>

template <class T>
class CComPtr {
public:
    CComPtr() = default;
    ~CComPtr() { Reset(); }
    CComPtr(const CComPtr &) = delete;
    CComPtr &operator=(const CComPtr &) = delete;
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
    static CComPtr Attach(T *p)
    {
        CComPtr ptr;
        ptr.m_p = p;
        return ptr;
    }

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

    T *Get() const { return m_p; }
    T *operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T *m_p = nullptr;
};
