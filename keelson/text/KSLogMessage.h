// KSLog, through which every log line of the base library goes: a format
// string object and its arguments, formatted by the format engine and
// written as one line, with the banner, through the current line writer
// (keelson/os/KSLog.h). The writer receives the displayable form of the
// text as a lossy C string: control characters and characters the default
// C-string encoding cannot show arrive as escapes ("\033", "\U00e9").
//
//   KSLog(ks::str<"Syntax error in strings file %@: %@">(), path, reason);
#pragma once

#include "keelson/objects/KSLogFormat.h"
#include "runtime/ks_arglist.h"

struct KSString;

namespace ks {
class FormatBuffer;

// The autorelease level of one log call, opened and closed around it. A log
// call made while another is running on the same thread (from a dealloc the
// closing level causes, or the frame logging of that pop itself) uses the
// outer call's level, so closing a level never logs its way into another.
class LogLevel {
 public:
  LogLevel();
  ~LogLevel();
  LogLevel(const LogLevel&) = delete;
  LogLevel& operator=(const LogLevel&) = delete;

 private:
  uint32_t level_ = 0;
  bool opened_ = false;
  int unwinding_;
};

// Writes the engine's text as one log line, in its displayable form, inside
// a LogLevel of the caller's.
void writeLogMessage(FormatBuffer& text);
}  // namespace ks

extern "C" {
// Formats format with arguments and writes the text as one log line, inside
// an autorelease level of its own; a nil format writes nothing.
void KSLogv(KSString* format, KSArgList arguments);
}

// The C++ face: the arguments keep their real types.
template <class... A>
inline void KSLog(KSString* format, A... args) {
  KSLogv(format, ks::FormatArgs<A...>(args...).list());
}
