// C-library file descriptors as the rest of the library uses them: opened
// in byte mode and never inherited by child processes. A descriptor that
// _KSOpenFileDescriptor answers never refers to a directory.
#pragma once

#include <cstdint>

extern "C" {

// Opens path with the open flags (O_CLOEXEC is always added) and, for a new
// file, the permission bits (the umask applies). Answers the descriptor, or
// -1 with errno set when the file cannot be opened or is a directory (EISDIR).
int _KSOpenFileDescriptor(const char* path, int flags, int mode);
// One read of at most count bytes: the number read, 0 at the end of the
// file, negative on error (errno set). A read cut short by a signal is retried.
int _KSReadFromFileDescriptor(int descriptor, void* buffer, uint32_t count);
// Writes all length bytes (at most 0x7FFFF000 per call), continuing after
// short writes. Answers the number written: all of them on success, fewer
// when a write failed after some bytes went out, -1 (errno set) when none did.
int _KSWriteToFileDescriptor(int descriptor, const void* bytes, uint32_t length);
// The C library's close result (0, or -1 with errno set).
int _KSCloseFileDescriptor(int descriptor);

// One read or write on a descriptor that may be a socket. *socketState is
// -1 when not yet known (the call finds out and stores 0 or 1), 0 for any
// other descriptor, 1 for a socket. Sockets are written with MSG_NOSIGNAL
// and other descriptors with SIGPIPE held off, so a write to a pipe or
// socket whose reader has gone fails with EPIPE instead of ending the
// process. A call cut short by a signal is repeated. Answers the count
// moved, or -1 with errno set.
int _KSReadFromFileDescriptorMayBeSocket(int descriptor, void* buffer, uint32_t size, int* socketState);
int _KSWriteToFileDescriptorMayBeSocket(int descriptor, const void* bytes, uint32_t length, int* socketState);
}
