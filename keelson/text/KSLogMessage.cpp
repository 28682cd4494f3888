// KSLogv: the message is formatted by the engine, made displayable (control
// characters and what the default C-string encoding cannot show become
// escapes) and handed to the line writer as its lossy C string, so a line
// never carries terminal escapes or an embedded zero byte. Every temporary
// object lives in an autorelease level that the call opens and closes.
#include "keelson/text/KSLogMessage.h"

#include <cstring>
#include <exception>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSLog.h"
#include "keelson/text/KSFormatEngine.h"
#include "keelson/text/KSString.h"

namespace {
thread_local int logDepth = 0;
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
  const char* line = message->displayableString()->lossyCString();
  _KSLogCStringFunction()(line, static_cast<uint32_t>(strlen(line)), YES);
}

extern "C" void KSLogv(KSString* format, KSArgList arguments) {
  if (!format) return;
  ks::LogLevel level;
  ks::FormatBuffer text;
  ks::formatInto(text, format, nil, arguments);
  ks::writeLogMessage(text);
}
