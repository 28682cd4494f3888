// KSLogv: the message is formatted by the engine, made displayable (control
// characters and what the default C-string encoding cannot show become
// escapes) and handed to the line writer as its lossy C string, so a line
// never carries terminal escapes or an embedded zero byte. Line feeds and
// carriage returns inside the message become "\n" and "\r" too: a value
// logged (an exception's reason, a request's field) cannot add a line that
// reads as an entry of its own. Every temporary object lives in an
// autorelease level that the call opens and closes.
#include "keelson/text/KSLogMessage.h"

#include <cstring>
#include <exception>
#include <string>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSLog.h"
#include "keelson/text/KSFormatEngine.h"
#include "keelson/text/KSString.h"

namespace {
thread_local int logDepth = 0;

// The line with its inner line breaks escaped; one line feed at the very
// end is the line's own end and stays, as the writer expects it.
const char* withoutInnerBreaks(const char* line, std::string* escaped) {
  size_t length = strlen(line);
  if (length > 0 && line[length - 1] == '\n') length--;
  if (strcspn(line, "\r\n") >= length) return line;
  escaped->reserve(length + 16);
  for (size_t i = 0; i < length; i++) {
    if (line[i] == '\n')
      escaped->append("\\n");
    else if (line[i] == '\r')
      escaped->append("\\r");
    else
      escaped->push_back(line[i]);
  }
  escaped->append(line + length);
  return escaped->c_str();
}
}  // namespace

ks::LogLevel::LogLevel() : unwinding_(std::uncaught_exceptions()) {
  if (logDepth++ == 0) {
    level_ = KSPushAutoreleasePool(0);
    opened_ = true;
  }
}

ks::LogLevel::~LogLevel() {
  // A raise out of the call leaves the level to the handler that catches it.
  if (opened_ && std::uncaught_exceptions() <= unwinding_) KSPopAutoreleasePool(level_);
  logDepth--;
}

void ks::writeLogMessage(FormatBuffer& text) {
  KSString* message = KSAutorelease(text.newString(nullptr));
  std::string escaped;
  const char* line = withoutInnerBreaks(message->displayableString()->lossyCString(), &escaped);
  _KSLogCStringFunction()(line, static_cast<uint32_t>(strlen(line)), YES);
}

extern "C" void KSLogv(KSString* format, KSArgList arguments) {
  if (!format) return;
  ks::LogLevel level;
  ks::FormatBuffer text;
  ks::formatInto(text, format, nil, arguments);
  ks::writeLogMessage(text);
}
