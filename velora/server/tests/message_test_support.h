// Helpers of the request, response and cookie tests: what a block raised,
// and strings and data between the runtime and std::string.
#pragma once

#include <functional>
#include <string>

#include "keelson/collections/KSData.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSString.h"

namespace velora_test {

inline std::string text(KSString* s) { return s ? std::string(s->UTF8String()) : std::string("(nil)"); }
inline std::string bytes(KSData* d) {
  return d ? std::string(static_cast<const char*>(d->bytes()), d->length()) : std::string("(nil)");
}
// An autoreleased string of the UTF-8 text.
inline KSString* str(const std::string& s) { return KSString::class_()->stringWithUTF8String(s.c_str()); }
// An autoreleased data object of the bytes.
inline KSData* data(const std::string& s) {
  return KSData::class_()->dataWithBytes_length(s.data(), static_cast<uint32_t>(s.size()));
}

// What a block raised: an empty name when it raised nothing.
struct Raised {
  std::string name;
  std::string reason;
};
inline Raised raisedBy(const std::function<void()>& block) {
  Raised raised;
  KS_DURING
    block();
  KS_HANDLER
    raised.name = text(localException->name());
    raised.reason = text(localException->reason());
  KS_ENDHANDLER
  return raised;
}

}  // namespace velora_test
