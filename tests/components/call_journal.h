// CCallJournal: the ordered record of every call that the component and host
// doubles receive, shared by the doubles of one test, and the script of the
// failures they return on demand.
#pragma once

#include <qrt/oleauto.h>

#include <mutex>
#include <string>
#include <vector>

class CCallJournal {
public:
    // Records "method(args)" and returns the scripted result of this call: S_OK
    // unless a FailOn entry for the method matches it.
    HRESULT Record(const std::string &method, const std::string &args = std::string());
    // The method fails with hr: on its nCall-th call (counted from 1), or on every call for 0.
    void FailOn(const std::string &method, HRESULT hr, int nCall = 0);
    // Records the pointer of a path that a double received, for identity checks.
    void NotePath(const std::string &method, BSTR bstrPath);

    std::vector<std::string> Calls() const;
    // The calls whose text starts with prefix (an object name such as "Tamo.").
    std::vector<std::string> CallsOf(const std::string &prefix) const;
    int Count(const std::string &method) const;
    // The path pointers noted for a method, in call order.
    std::vector<const void *> PathsOf(const std::string &method) const;

private:
    struct Failure {
        std::string method;
        HRESULT hr;
        int nCall;
    };
    struct NotedPath {
        std::string method;
        const void *pPath;
    };

    mutable std::mutex m_lock;
    std::vector<std::string> m_calls;
    std::vector<std::string> m_methods;
    std::vector<Failure> m_failures;
    std::vector<NotedPath> m_paths;
};

// Argument texts used in the journal entries.
std::string HexText(DWORD dwValue);
std::string PathText(BSTR bstrPath);
std::string FileIdText(const BYTE *pbFileId);
// The text of a VARIANT array: "[a,b]" (BSTRs as they are, numbers in decimal).
std::string ValuesText(DWORD cValues, const VARIANT *pValues);
