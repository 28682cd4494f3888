// KSLog, through which every log line of the base library goes: a format
// string object and its arguments, formatted by the format engine and
// written as one line, with the banner, through the current line writer
// (keelson/os/KSLog.h). The writer receives the text in UTF-8.
//
//   KSLog(ks::str<"Syntax error in strings file %@: %@">(), path, reason);
#pragma once

#include "keelson/objects/KSLogFormat.h"
#include "runtime/ks_arglist.h"

struct KSString;

extern "C" {
// Formats format with arguments and writes the text as one log line.
void KSLogv(KSString* format, KSArgList arguments);
}

// The C++ face: the arguments keep their real types.
template <class... A>
inline void KSLog(KSString* format, A... args) {
  KSLogv(format, ks::FormatArgs<A...>(args...).list());
}
