/*
 * Logs the calls made on the doubles and answers each with a scripted result. Record stores the
 * call text and the bare method name together, then searches the entries left by FailOn, so a
 * failure must be scripted before the call it is meant for. The journal's methods take one mutex,
 * and the queries return copies that stay valid while other threads go on recording. The free
 * functions at the end build the argument texts that tests compare literally.
 */
#include "tests/components/call_journal.h"

#include <qrt/strings.h>

#include <algorithm>
#include <cstdio>

HRESULT CCallJournal::Record(const std::string &method, const std::string &args)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.push_back(method + "(" + args + ")");
    m_methods.push_back(method);
    // The call was just added, so the count includes it: the first call gives 1 and matches an
    // entry with nCall 1.
    const int nCall = static_cast<int>(std::count(m_methods.begin(), m_methods.end(), method));
    // The first matching entry wins, in the order of the FailOn calls. A failed call stays in the
    // log.
    for (const Failure &failure : m_failures) {
        if (failure.method == method && (failure.nCall == 0 || failure.nCall == nCall)) {
            return failure.hr;
        }
    }
    return S_OK;
}

void CCallJournal::FailOn(const std::string &method, HRESULT hr, int nCall)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_failures.push_back(Failure{method, hr, nCall});
}

void CCallJournal::NotePath(const std::string &method, BSTR bstrPath)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_paths.push_back(NotedPath{method, bstrPath});
}

std::vector<std::string> CCallJournal::Calls() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls;
}

std::vector<std::string> CCallJournal::CallsOf(const std::string &prefix) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<std::string> calls;
    // rfind with position 0 tests only the start of the text, so a prefix found further in does
    // not match.
    std::copy_if(m_calls.begin(), m_calls.end(), std::back_inserter(calls),
                 [&](const std::string &call) { return call.rfind(prefix, 0) == 0; });
    return calls;
}

int CCallJournal::Count(const std::string &method) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<int>(std::count(m_methods.begin(), m_methods.end(), method));
}

std::vector<const void *> CCallJournal::PathsOf(const std::string &method) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<const void *> paths;
    for (const NotedPath &noted : m_paths) {
        if (noted.method == method) {
            paths.push_back(noted.pPath);
        }
    }
    return paths;
}

std::string HexText(DWORD dwValue)
{
    char szText[16];
    std::snprintf(szText, sizeof(szText), "0x%08X", static_cast<unsigned>(dwValue));
    return szText;
}

std::string PathText(BSTR bstrPath)
{
    return bstrPath == nullptr ? std::string("null") : qrt::ToUtf8(qrt::View(bstrPath));
}

std::string FileIdText(const BYTE *pbFileId)
{
    std::string text;
    char szByte[3];
    // Reads exactly 20 bytes, giving 40 upper-case digits.
    for (int i = 0; i < 20; ++i) {
        std::snprintf(szByte, sizeof(szByte), "%02X", static_cast<unsigned>(pbFileId[i]));
        text += szByte;
    }
    return text;
}

std::string ValuesText(DWORD cValues, const VARIANT *pValues)
{
    std::string text = "[";
    for (DWORD i = 0; i < cValues; ++i) {
        if (i > 0) {
            text += ",";
        }
        // Whatever is not a BSTR is read through lVal, whatever its vt says.
        text += pValues[i].vt == VT_BSTR ? PathText(pValues[i].bstrVal) : std::to_string(pValues[i].lVal);
    }
    return text + "]";
}
