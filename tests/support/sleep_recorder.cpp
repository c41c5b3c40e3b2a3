/*
 * Routes Sleep requests through one process-wide hook to the innermost living recorder. Each
 * recorder remembers the one it replaced and restores it, so nested recorders must go in reverse
 * order of creation.
 */
#include "tests/support/sleep_recorder.h"

#include <qrt_testing/sleep_hook.h>

#include <atomic>

namespace {
// The recorder the hook reports to: the one made last that is still alive.
std::atomic<CSleepRecorder *> g_pActive{nullptr};
} // namespace

CSleepRecorder::CSleepRecorder() : m_pOuter(g_pActive.exchange(this))
{
    QrtSetSleepHookForTests(&CSleepRecorder::Record);
}

CSleepRecorder::~CSleepRecorder()
{
    g_pActive.store(m_pOuter);
    // Only the outermost recorder removes the hook; an enclosing one still needs it.
    if (m_pOuter == nullptr) {
        QrtSetSleepHookForTests(nullptr);
    }
}

std::vector<DWORD> CSleepRecorder::Requests() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

void CSleepRecorder::Record(DWORD dwMilliseconds)
{
    CSleepRecorder *pActive = g_pActive.load();
    if (pActive == nullptr) {
        return;
    }
    const std::lock_guard<std::mutex> lock(pActive->m_mutex);
    pActive->m_requests.push_back(dwMilliseconds);
}
