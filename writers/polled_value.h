// The writer status and the written-sample counters are advanced on the
// streaming thread and polled by the host from its own thread, with no lock
// between them. Each is read and written as one relaxed atomic access: the
// host sees some recent value, never a torn one, and nothing else is ordered
// by it.
#pragma once

#include <atomic>

template <class T>
T LoadPolled(const T &value)
{
    return std::atomic_ref<T>(const_cast<T &>(value)).load(std::memory_order_relaxed);
}

template <class T, class U>
void StorePolled(T &value, U newValue)
{
    std::atomic_ref<T>(value).store(static_cast<T>(newValue), std::memory_order_relaxed);
}

template <class T, class U>
void AddPolled(T &value, U increment)
{
    std::atomic_ref<T>(value).fetch_add(static_cast<T>(increment), std::memory_order_relaxed);
}
