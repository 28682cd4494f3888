// Directory calls by C path: create, remove, delete a file, change and read
// the current directory, and the directory for temporary files. Each
// answers a boolean and leaves errno of a failing call; none raises.
#pragma once

#include <cstddef>

#include "runtime/obrt_types.h"

extern "C" {

// Creates one directory (0777 less the umask).
BOOL _KSCreateDirectory2(const char* path);
// Removes an empty directory.
BOOL _KSRemoveDirectory2(const char* path);
// Deletes a file (not a directory).
BOOL _KSDeleteFile2(const char* path);
// Makes path the current directory.
BOOL _KSSetDirectory2(const char* path);
// Copies the current directory into buffer; NO when it fails or does not
// fit with its terminating zero.
BOOL _KSGetDirectory2(char* buffer, size_t size);
// Copies the directory for temporary files (TMPDIR when it names an absolute
// path, else "/tmp"), trailing slashes removed, into buffer; NO when it does
// not fit with its terminating zero.
BOOL _KSTempDirectory(char* buffer, size_t size);
}
