// The C++ formatting conveniences over the format engine. Each keeps the
// engine's text in a FormatBuffer and turns it into what its caller wants:
// a string object, UTF-8 bytes, or a log line.
#include "keelson/objects/KSLogFormat.h"

#include <vector>

#include "keelson/objects/KSObject.h"
#include "keelson/os/KSLog.h"
#include "keelson/text/KSFormatEngine.h"
#include "keelson/text/KSLogMessage.h"

namespace ks {

KSString* formatWithCString(const char* format, KSArgList arguments) {
  FormatBuffer text;
  formatCStringInto(text, format, nil, arguments);
  return KSAutorelease(text.newString(nullptr));
}

std::string formatTextWithCString(const char* format, KSArgList arguments) {
  FormatBuffer text;
  formatCStringInto(text, format, nil, arguments);
  return text.utf8();
}

// Both log through KSLogv's path, in an autorelease level of their own.
void logWithCString(const char* format, KSArgList arguments) {
  if (!format) return;
  LogLevel level;
  FormatBuffer text;
  formatCStringInto(text, format, nil, arguments);
  writeLogMessage(text);
}

KSString* stringFromText(const std::string& text) {
  FormatBuffer buffer;
  appendUTF8(buffer, text.data(), text.size());
  return KSAutorelease(buffer.newString(nullptr));
}

void logText(const std::string& text) {
  LogLevel level;
  FormatBuffer buffer;
  appendUTF8(buffer, text.data(), text.size());
  writeLogMessage(buffer);
}

std::string formatArgs(const char* format, const LogArg* args, size_t count) {
  std::vector<KSArg> slots;
  slots.reserve(count);
  for (size_t i = 0; i < count; i++) {
    const LogArg& a = args[i];
    switch (a.kind) {
      case LogArg::Signed:
        slots.push_back(a.i >= INT32_MIN && a.i <= INT32_MAX ? formatArg(static_cast<int>(a.i)) : formatArg(a.i));
        break;
      case LogArg::Unsigned:
        slots.push_back(a.u <= UINT32_MAX ? formatArg(static_cast<unsigned>(a.u)) : formatArg(a.u));
        break;
      case LogArg::Double:
        slots.push_back(formatArg(a.d));
        break;
      case LogArg::CString:
        slots.push_back(formatArg(a.s));
        break;
      case LogArg::Object:
        slots.push_back(formatArg(a.o));
        break;
      case LogArg::Pointer:
        slots.push_back(formatArg(a.p));
        break;
    }
  }
  return formatTextWithCString(format, KSArgList{slots.data(), static_cast<uint32_t>(slots.size())});
}

}  // namespace ks
