/*
 * Makes conversions that share an output wait for one another, through per-conversion states
 * guarded by one mutex.
 */
#include "host/convert/output_claims.h"

COutputClaims::COutputClaims(const CConversionPlan &plan) : m_plan(plan), m_states(plan.conversions.size()) {}

std::string COutputClaims::WaitForHolder(size_t nConversion)
{
    std::unique_lock<std::mutex> lock(m_lock);
    // Goes back link by link, nearest first: if 5 follows 3 and 3 follows 1, conversion 5 waits
    // for 3, then for 1 only if 3 failed.
    for (std::optional<size_t> earlier = m_plan.conversions[nConversion].sameOutputBefore; earlier;
         earlier = m_plan.conversions[*earlier].sameOutputBefore) {
        const CState &state = m_states[*earlier];
        m_settled.wait(lock, [&state] { return state.bSettled; });
        if (state.bHolds) {
            return m_plan.conversions[*earlier].input;
        }
    }
    return {};
}

void COutputClaims::Settle(size_t nConversion, bool bHolds)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_states[nConversion] = {true, bHolds};
    }
    m_settled.notify_all();
}
