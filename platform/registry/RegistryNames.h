// How key and value names are compared and how a key path is split. Names
// are bytes; only the ASCII letters A-Z and a-z are folded for comparison,
// every other byte (UTF-8 included) compares exactly.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace registry {

// Two names are the same name when they differ only in ASCII letter case.
bool sameName(std::string_view a, std::string_view b);
// The name with ASCII letters in lower case: equal for exactly the names
// that sameName finds the same.
std::string foldedName(std::string_view name);

// Splits a backslash-separated path into its key names. An empty path gives
// no names. Answers false for an empty name (a leading, trailing or doubled
// backslash) or a name holding a zero byte.
bool splitKeyPath(std::string_view path, std::vector<std::string>& names);

}  // namespace registry
