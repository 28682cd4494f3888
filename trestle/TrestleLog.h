// The bridge's log: where its lines go (the system log, standard output,
// standard error or a file), the banner that heads the next group of
// complaints, and the once-flags that let an obsolete call complain only
// once per group. A line is written whole: to the system log as one entry
// never read as a format again, to a descriptor as its bytes and one
// newline. Banner and once-flags are taken under a lock, so a once-only
// complaint prints once even when threads complain together.
//
//   _BRIDGEResetComplaints(ks::stringFromText("while loading Foo"));
//   BRIDGEComplain(3, "%s is obsolete", name);   // printed once until the next reset
#pragma once

#include <string>

#include "keelson/objects/KSLogFormat.h"
#include "runtime/ks_arglist.h"
#include "runtime/obrt_types.h"

struct KSString;

extern "C" {

// Where lines go: -1 the system log, 1 standard output, 2 standard error,
// any other value an open file.
extern int BRIDGELogFileFd;

// Opens the destination that BRIDGELogFileName names (bridge start): absent
// or "KSLog" the system log, "stdout", "stderr", else a file opened for
// appending and created 0644. A file that cannot be opened leaves the
// system log as the destination, with a line saying why.
void ComplaintInitialization(void);

// The formatted line (the format engine's C format, %@ for objects).
void _BRIDGELogv(const char* format, KSArgList arguments);
// A complaint: types 1 to 6 are reported once until the next reset, type 0
// every time.
void _BRIDGEComplainv(int type, const char* format, KSArgList arguments);
// Starts a new group: its banner "Trestle: <context>:" ("from user code"
// for nil) is printed before the group's first line, and every once-flag
// is cleared.
void _BRIDGEResetComplaints(KSString* context);
}

// C++ faces keeping the arguments' real types.
template <class... A>
inline void _BRIDGELog(const char* format, A... args) {
  _BRIDGELogv(format, ks::FormatArgs<A...>(args...).list());
}
template <class... A>
inline void _BRIDGEComplain(int type, const char* format, A... args) {
  _BRIDGEComplainv(type, format, ks::FormatArgs<A...>(args...).list());
}

namespace trestle {
// Writes an already formatted line to the bridge log's destination.
void writeLogLine(const std::string& text);
}  // namespace trestle
