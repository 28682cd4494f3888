// The UTF-8 side of formatting from C++: ks::formatText answers a C format
// filled with arguments as std::string, and text moves to and from strings
// and log lines. Apart from KSLogFormat.h so that the many files that only
// format strings or log do not parse <string>.
//
//   std::string line = ks::formatText("%@ (%d)", name, count);
#pragma once

#include <string>

#include "keelson/objects/KSLogFormat.h"
#include "runtime/ks_arglist.h"

struct KSString;

namespace ks {

// The text of the C format filled with arguments, in UTF-8.
std::string formatTextWithCString(const char* format, KSArgList arguments);

template <class... A>
std::string formatText(const char* format, A... args) {
  return formatTextWithCString(format, FormatArgs<A...>(args...).list());
}

// A new autoreleased string of UTF-8 text (malformed bytes become U+FFFD).
KSString* stringFromText(const std::string& text);

// Writes UTF-8 text as one log line with the banner through the current line writer.
void logText(const std::string& text);

}  // namespace ks
