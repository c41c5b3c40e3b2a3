/*
 * Converts between one "number/total" text and two separate fields, for tracks and discs alike.
 * Both directions edit the tag set in place and leave a number field with several values alone,
 * since no total could be matched to one of them.
 */
#include "host/tags/number_totals.h"

#include <array>

namespace {

struct CNumberTotal {
    const char *pszNumber;
    const char *pszTotal;
    const char *pszOtherTotal;
};
constexpr std::array<CNumberTotal, 2> kNumberTotals = {{
    {"TRACKNUMBER", "TRACKTOTAL", "TOTALTRACKS"},
    {"DISCNUMBER", "DISCTOTAL", "TOTALDISCS"},
}};

// The one value of a field; null when it has none or several.
std::string *SingleValue(CTagSet &tags, const char *pszName)
{
    // The pointer leads into the map's own storage and is valid only until that field is erased or
    // its values change.
    const auto found = tags.fields.find(pszName);
    return found == tags.fields.end() || found->second.size() != 1 ? nullptr : &found->second.front();
}

} // namespace

void JoinNumberTotals(CTagSet &tags)
{
    for (const CNumberTotal &number : kNumberTotals) {
        for (const char *pszTotal : {number.pszTotal, number.pszOtherTotal}) {
            // With both total fields present, the later one wins: "3" with totals 12 and 14
            // becomes "3/12", then "3/14".
            std::string *pNumber = SingleValue(tags, number.pszNumber);
            const std::string *pTotal = SingleValue(tags, pszTotal);
            if (pNumber != nullptr && pTotal != nullptr) {
                *pNumber = pNumber->substr(0, pNumber->find('/')) + "/" + *pTotal;
                tags.fields.erase(pszTotal);
            }
        }
    }
}

void SplitNumberTotals(CTagSet &tags)
{
    for (const CNumberTotal &number : kNumberTotals) {
        std::string *pNumber = SingleValue(tags, number.pszNumber);
        const size_t nSlash = pNumber != nullptr ? pNumber->find('/') : std::string::npos;
        if (nSlash == std::string::npos || tags.Has(number.pszTotal)) {
            continue;
        }
        // Copied before the resize below cuts it off.
        const std::string total = pNumber->substr(nSlash + 1);
        pNumber->resize(nSlash);
        tags.Add(number.pszTotal, total);
        // "/12" has a total but no number, so only the total field remains.
        if (pNumber->empty()) {
            tags.fields.erase(number.pszNumber);
        }
    }
}
