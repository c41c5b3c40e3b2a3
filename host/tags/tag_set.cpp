/*
 * Add creates a field only together with a value, so First can take front() of what it finds.
 */
#include "host/tags/tag_set.h"

void CTagSet::Set(const std::string &name, const std::vector<std::string> &values)
{
    // Erased first, so a list of only empty strings leaves no field.
    fields.erase(name);
    for (const std::string &value : values) {
        Add(name, value);
    }
}

void CTagSet::Add(const std::string &name, const std::string &value)
{
    if (!value.empty()) {
        fields[name].push_back(value);
    }
}

std::string CTagSet::First(const std::string &name) const
{
    const auto found = fields.find(name);
    return found == fields.end() ? std::string() : found->second.front();
}
