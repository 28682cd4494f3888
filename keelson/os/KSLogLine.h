// How a log line is put together, and the system-log sink it is copied to.
// The text builders are pure so that the exact line format can be checked
// against fixed dates; every built line ends with exactly one line feed.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace ks {

// A copy of a line longer than this many bytes (line feed included) is cut
// for the system log...
constexpr size_t systemLogLineLimit = 32300;
// ...after this many bytes, and followed by systemLogTooLongNotice.
constexpr size_t systemLogLineKept = 32201;
constexpr std::string_view systemLogTooLongNotice = "[KSLog log message too long; remainder deleted]";

// "Mon DD HH:MM:SS" (English month, two-digit day) of a broken-down time.
std::string logDateText(const std::tm& time);
// The C library's time text from its fifth to its nineteenth character:
// "Mon  D HH:MM:SS", the day padded with a blank. Used by a log call made
// from inside another, which must not format dates the usual way.
std::string nestedLogDateText(const std::tm& time);

// One line: with a date, "<date> <name>[<pid>] <message>"; without, the
// message alone; then one line feed unless the message already ends with one.
std::string logLine(const char* dateText, const char* processName, int processID, const char* message);

// The system-log copy of a line: cut with the notice when it is longer than
// systemLogLineLimit, otherwise the line without its final line feed.
std::string systemLogText(std::string_view line);

// Where the default writer sends its system-log copy: (process name, text).
// The default sink is syslog, with the process name as identity, opened on
// first use. setSystemLogSink answers the sink it replaces; null restores
// syslog. Tests use it to see the copy and to keep the system log clean.
using SystemLogSink = void (*)(const char* processName, const char* text);
SystemLogSink setSystemLogSink(SystemLogSink sink);
SystemLogSink currentSystemLogSink();

}  // namespace ks
