// TDoubleObject: the test COM object of the component doubles, counted among
// the doubles alive in the process, so that a test can prove that every
// reference the converter took was given back.
#pragma once

#include <atomic>

#include <qrt/com_object.h>

// The number of double objects constructed and not yet destroyed.
long LiveDoubles();
std::atomic<long> *LiveDoubleCount();

template <class... TEntries>
class TDoubleObject : public TComObject<TEntries...> {
protected:
    TDoubleObject() : TComObject<TEntries...>(LiveDoubleCount()) {}
};
