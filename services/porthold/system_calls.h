// The few system services the emulation needs, over POSIX: sleeping, the
// process ID, time, error texts, the system log (with its fallback file),
// and whole memory pages. The page size is asked of the system once.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Sleeps the whole milliseconds in microseconds.
void __system_usleep(uint32_t microseconds);
int __system_getpid(void);
// Seconds since 1 January 1970.
int64_t __system_time(void);
// The calling thread's last system error (errno).
int __system_errno(void);
// The system's text for code in buffer (size bytes with its NUL, cut when
// longer); answers buffer.
char* __system_get_error_message(int code, char* buffer, uint32_t size);

// Sends text to the system log as one error-level line of the program (its
// file name as ident); when the log socket cannot be reached or refuses the
// line, appends "<ident>[0x<pid in 8 hex digits>]: <text>" to the fallback
// file (see __system_log_file_path) instead.
void __system_log_message(const char* text);
// The same under another ident (null: the program's file name).
void __system_log_message_as(const char* ident, const char* text);
// The Unix datagram socket of the system log; null restores "/dev/log".
void __system_set_log_socket(const char* path);
// The fallback file's path, "<state directory>/porthold/machlog.txt", the
// state directory being $XDG_STATE_HOME or else ~/.local/state. Answers 0
// when no home is known or the path does not fit in size bytes.
int __system_log_file_path(char* buffer, uint32_t size);

// The system page size, a power of two.
size_t __vm_page_size(void);
// Zero-filled read-write pages covering size bytes, or null when the system
// refuses (a size of 0 included).
void* __vm_allocate_self(size_t size);
// Returns pages of __vm_allocate_self; 0 on success, -1 when the system refuses.
int __vm_deallocate_self(void* address, size_t size);

// Case-insensitive comparison that also orders null texts: a null first
// text gives -1, a null second text 1; otherwise the lowered characters are
// compared, the first difference answered as a signed 8-bit value, and at
// the end of either text the raw difference of the characters.
int __mach_strcasecmp(const char* a, const char* b);

}  // extern "C"
