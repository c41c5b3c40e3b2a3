// Who keeps an output that several inputs of a run would write: the first, in
// the plan's order, whose conversion succeeds (or, with -n, finds the output
// there and leaves it). A later one waits until the earlier ones have ended;
// an earlier one that failed leaves the name free. Waiting cannot deadlock:
// workers take conversions in the plan's order, so every earlier conversion
// has been taken by a worker that runs it to its end.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "host/convert/conversion_plan.h"

class COutputClaims {
public:
    explicit COutputClaims(const CConversionPlan &plan);

    // Waits for the earlier conversions of the same output to end; the input
    // of the one that holds it, or empty when none does.
    std::string WaitForHolder(size_t nConversion);
    // Records how a conversion ended: bHolds when its output is there (written,
    // in a dry run would be, or left as it was). Every conversion a worker takes
    // is settled, run or not.
    void Settle(size_t nConversion, bool bHolds);

private:
    struct CState {
        bool bSettled = false;
        bool bHolds = false;
    };

    const CConversionPlan &m_plan;
    std::mutex m_lock;
    std::condition_variable m_settled;
    std::vector<CState> m_states;
};
