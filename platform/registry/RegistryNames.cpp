// Name comparison and path splitting for the registry store. Folding is
// ASCII-only so that the result never depends on the locale: two names that
// compare equal today compare equal in every process that reads the hive.
#include "platform/registry/RegistryNames.h"

namespace registry {

namespace {

char foldASCII(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (foldASCII(a[i]) != foldASCII(b[i])) return false;
  return true;
}

std::string foldedName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = foldASCII(c);
  return folded;
}

bool splitKeyPath(std::string_view path, std::vector<std::string>& names) {
  names.clear();
  if (path.empty()) return true;
  size_t start = 0;
  for (;;) {
    size_t end = path.find('\\', start);
    std::string_view name = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (name.empty() || name.find('\0') != std::string_view::npos) return false;
    names.emplace_back(name);
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

}  // namespace registry
