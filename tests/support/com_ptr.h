// A minimal owning interface pointer for tests.
#pragma once

#include <qrt/com.h>

template <typename T> class TComPtr {
public:
    TComPtr() = default;
    // Takes over one reference.
    explicit TComPtr(T *p) : m_p(p) {}
    TComPtr(const TComPtr &other) : m_p(other.m_p)
    {
        if (m_p != nullptr) {
            m_p->AddRef();
        }
    }
    TComPtr &operator=(const TComPtr &other)
    {
        TComPtr copy(other);
        Swap(copy);
        return *this;
    }
    ~TComPtr() { Reset(); }

    void Reset()
    {
        if (m_p != nullptr) {
            T *p = m_p;
            m_p = nullptr;
            p->Release();
        }
    }
    T *Get() const { return m_p; }
    T *operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // Out argument of a call that hands over a reference.
    T **Out()
    {
        Reset();
        return &m_p;
    }
    void **OutVoid() { return reinterpret_cast<void **>(Out()); }

    // The interface of another identifier, queried from this one.
    template <typename U> TComPtr<U> Query(REFIID riid) const
    {
        TComPtr<U> other;
        if (m_p != nullptr) {
            m_p->QueryInterface(riid, other.OutVoid());
        }
        return other;
    }

private:
    void Swap(TComPtr &other)
    {
        T *p = m_p;
        m_p = other.m_p;
        other.m_p = p;
    }

    T *m_p = nullptr;
};
