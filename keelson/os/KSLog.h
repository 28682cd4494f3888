// The C-level half of the log: the replaceable line writer, the default
// writer, and the minimal writer for code that must not create objects.
// Exactly one line writer is current at any time; it starts as
// _KSDefaultLogCString and changes only through _KSSetLogCStringFunction.
#pragma once

#include <cstdint>

#include "runtime/obrt_types.h"

// Receives one message: its text, its length in bytes, and whether the line
// gets the banner (date, process name and ID).
typedef void (*KSLogCStringFunction)(const char* text, uint32_t length, BOOL banner);

extern "C" {

// Default-writer calls in progress (their nesting depth, under _KSLogLock
// once that exists): above 1, the banner date is the C library's text,
// which cannot log.
extern uint32_t _KSLocalizeLogDate;

// The current line writer.
KSLogCStringFunction _KSLogCStringFunction(void);
// Installs a line writer; null brings back _KSDefaultLogCString.
void _KSSetLogCStringFunction(KSLogCStringFunction function);

// The default writer. Writes one line, "Mon DD HH:MM:SS name[pid] text"
// with the banner or the text alone without, ended by exactly one line feed,
// to standard error; when no debugger is attached, also to the system log
// under the process's name (a line longer than 32300 bytes is cut there
// after 32201 bytes and followed by "[KSLog log message too long; remainder
// deleted]"). A null text or a length above 0x3FFFFFFF writes nothing;
// otherwise the text is read up to its terminating zero. Runs under
// _KSLogLock once it exists, so lines of different threads never interleave.
void _KSDefaultLogCString(const char* text, uint32_t length, BOOL banner);

// Writes "name[pid] " and the printf-formatted text, at most 1023 bytes in
// all, to standard error in one write. No date and no line end are added.
// Takes no lock and allocates nothing, so it is safe while memory is exhausted.
void _KSBasicStdErrLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// YES when a debugger (any tracer) is attached to the process.
BOOL _KSIsDebuggerPresent(void);
}
