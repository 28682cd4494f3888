// Helpers of the web library's tests: strings from C text and back, the
// name and reason of what a block raises, and a capture of log lines that
// keeps them off standard error.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/os/KSLog.h"
#include "keelson/text/KSString.h"

namespace vltest {

inline KSString* S(const char* text) { return KSString::class_()->stringWithCString(text); }
inline std::string text(KSString* s) { return s ? std::string(s->cString(), s->cStringLength()) : "(nil)"; }

// "name: reason" of the exception the block raises, "" when it raises none.
inline std::string raised(const std::function<void()>& block) {
  std::string what;
  KS_DURING
    block();
  KS_HANDLER
    what = text(localException->name()) + ": " + text(localException->reason());
  KS_ENDHANDLER
  return what;
}

// Catches log lines while it lives; one capture at a time.
struct LogCapture {
  static inline std::vector<std::string>* lines = nullptr;
  std::vector<std::string> captured;
  KSLogCStringFunction saved;
  LogCapture() : saved(_KSLogCStringFunction()) {
    lines = &captured;
    _KSSetLogCStringFunction([](const char* t, uint32_t n, BOOL) { lines->emplace_back(t, n); });
  }
  ~LogCapture() {
    _KSSetLogCStringFunction(saved);
    lines = nullptr;
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
};

}  // namespace vltest
