// The process's arguments and environment, the unsigned-number reader used
// for numeric switches, and the installation root. Arguments are captured
// once when the library loads; the environment is read live each time.
#pragma once

#include <cstdint>
#include <string>

extern "C" {

// The program's argument count and vector as main received them (0 and null
// when the loader did not pass them).
extern int _KSArgc;
extern char** _KSArgv;

// The process environment vector ("name=value" entries, null-terminated).
char** _KSEnviron(void);

// The value part of the environment entry "name=value" whose name equals
// name byte for byte; null when name is null or no entry has that name.
// The pointer is the environment's own; it stays valid until the entry changes.
const char* _KSGetEnvironmentVariable(const char* name);

// Reads an unsigned number the way the C library's strtoul does with base
// detection: leading white space skipped, an optional sign ("-" negates,
// modulo 2^32), "0x"/"0X" hexadecimal, a leading "0" octal, else decimal.
// A value beyond 32 bits sets errno to ERANGE and answers 0xFFFFFFFF. end
// (when given) receives the position after the digits, or text itself when
// there were none (the answer is then 0). A null text answers 0.
uint32_t _KSCStringToUnsignedLong(const char* text, const char** end);
}

namespace ks {

// The installation root: TARVO_ROOT when it is set and not empty (repeated
// and trailing slashes removed), otherwise the tree this library was
// installed in (libraryRootPath), otherwise "/".
std::string rootDirectoryPath();

// The tree this library lies in: the parent of the directory that holds
// libKeelson when that directory is named "Executables", as in an installed
// tree and in the build tree; empty when it lies anywhere else. Found once.
const std::string& libraryRootPath();

}  // namespace ks
