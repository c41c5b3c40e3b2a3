// Splitting the relative paths that names are made for.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The names of a '/'-separated path, empty ones left out.
std::vector<std::string> SplitPath(std::string_view path);
