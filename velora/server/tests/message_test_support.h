// Helpers of the request, response and cookie tests: strings and data
// between the runtime and std::string in UTF-8 and as raw bytes, and the
// name and reason of what a block raised, apart.
#pragma once

#include <string>

#include "keelson/collections/KSData.h"
#include "velora/server/tests/velora_test_support.h"

namespace velora_test {

// The string's text in UTF-8, "(nil)" for nil.
inline std::string utf8Text(KSString* s) { return s ? std::string(s->UTF8String()) : std::string("(nil)"); }
inline std::string bytes(KSData* d) {
  return d ? std::string(static_cast<const char*>(d->bytes()), d->length()) : std::string("(nil)");
}
// An autoreleased string of the UTF-8 text.
inline KSString* stringOfUTF8(const std::string& s) { return KSString::class_()->stringWithUTF8String(s.c_str()); }
// An autoreleased data object of the bytes.
inline KSData* data(const std::string& s) {
  return KSData::class_()->dataWithBytes_length(s.data(), static_cast<uint32_t>(s.size()));
}

// What a block raised, split at the first ": " of "name: reason"; empty when nothing.
struct Raised {
  std::string name;
  std::string reason;
};
inline Raised raisedBy(const std::function<void()>& block) {
  std::string both = vltest::raised(block);
  size_t colon = both.find(": ");
  if (colon == std::string::npos) return {both, ""};
  return {both.substr(0, colon), both.substr(colon + 2)};
}

}  // namespace velora_test
