// Questions about a file by its path: access tests, kind and size, and the
// modification time in UNIX seconds. Nothing here changes a file except
// _KSSetFileModificationUNIXTime, which changes only its times.
#pragma once

#include <cstdint>

#include "runtime/obrt_types.h"

// YES when the C library's access test succeeds for mode (4 read, 2 write,
// 1 execute, 0 existence). A null path answers NO.
BOOL _KSFileAccessibleForMode(const char* path, int mode);

// Clears every out argument given (null ones are skipped); then, when the
// file can be examined, sets exists, the three access tests, whether it is a
// directory, and its size in bytes.
void _KSFileAccessModes(const char* path, BOOL* exists, BOOL* readable, BOOL* writable, BOOL* executable,
                        BOOL* isDirectory, uint64_t* size);

// The modification time in seconds since 1970; 0 when the file cannot be examined.
int64_t _KSFileModificationUNIXTime(const char* path);

// Sets the access and modification times to seconds since 1970. NO (errno
// set) when the file cannot be examined or the times cannot be set.
BOOL _KSSetFileModificationUNIXTime(const char* path, int64_t seconds);
