/*
 * Runs of '/' and those at either end add no names: "/a//b/" gives "a" and "b".
 */
#include "host/library/path_names.h"

#include <algorithm>

std::vector<std::string> SplitPath(std::string_view path)
{
    std::vector<std::string> names;
    for (size_t nStart = 0; nStart < path.size();) {
        const size_t nEnd = std::min(path.find('/', nStart), path.size());
        if (nEnd > nStart) {
            names.emplace_back(path.substr(nStart, nEnd - nStart));
        }
        nStart = nEnd + 1;
    }
    return names;
}
