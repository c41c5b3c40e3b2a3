// Track and disc numbers with their totals. The tag set keeps them as ID3v2
// and MP4 do, "3/12" under TRACKNUMBER; Vorbis comments keep the total apart
// (TRACKNUMBER=3, TRACKTOTAL=12; some taggers write TOTALTRACKS).
#pragma once

#include "host/tags/tag_set.h"

// "3" (or "3/10") and a total of "12" become "3/12"; the total field goes.
void JoinNumberTotals(CTagSet &tags);
// "3/12" becomes "3" and a total field of "12", unless there is one already.
void SplitNumberTotals(CTagSet &tags);
