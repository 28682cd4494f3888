// The emulation's log: one line per call, built under the log lock in one
// shared buffer of fixed size (a longer message is cut) and handed to the
// current target. Nothing here raises; a fatal error ends the process.
#pragma once

#include <cstdint>

extern "C" {

typedef void (*mach_log_target)(const char* text);

// The four targets: nothing; standard error (text and a newline); the
// system log; both standard error and the system log.
void __mach_log_none(const char* text);
void __mach_log_stderr(const char* text);
void __mach_log_system(const char* text);
void __mach_log_stderr_system(const char* text);

// Makes target the current one (null: the system log, the default) and
// answers the previous target.
mach_log_target __mach_set_log_target(mach_log_target target);

// The message as it stands.
void message(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "warning: " and the message.
void __mach_warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "FATAL ERROR: " and the message; then the process aborts.
[[noreturn]] void __mach_fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "system error <errno> (<its text>): " and the message.
void __mach_system_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Logs "mach error <code>: <text>".
void mach_error(const char* text, int code);
// "mach error <code>", from a buffer of the calling thread that the next
// call on the same thread overwrites.
const char* mach_error_string(int code);

}  // extern "C"
