// Carries a sync plan out: removes what --delete asks (before anything is
// made, never a file that is another source's output now), then makes the
// outputs on the worker threads of the conversion runner, each reserved in the
// record before it is made and recorded as soon as it is in place, its old
// output (under a name it no longer has) removed after; prints the --json
// lines, the summary and a line of what sync did.
#pragma once

#include "host/com/converter_factory.h"
#include "host/library/sync_record.h"
#include "host/options/convert_options.h"
#include "host/sync/sync_plan.h"

// pRecord: none in a dry run before the first sync. Returns the exit code.
int RunSync(const CSyncPlan &plan, const CConvertOptions &options, const CConverterFactory &factory,
            CSyncRecord *pRecord);

// Whether any item of the plan may need the converter.
bool NeedsConverter(const CSyncPlan &plan);
