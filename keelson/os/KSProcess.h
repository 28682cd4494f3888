// Facts about the running process: its program path and name, its ID, and
// the text of the last C-library error. The path and name are worked out
// once and then kept, unchanged, for the life of the process.
#pragma once

#include <string>
#include <string_view>

extern "C" {

// The full path of the program file: the environment variable KSProcessPath
// when set, else the running executable, else the first argument, else "".
// Never null.
const char* _KSProcessPath(void);
// The program's name: the process path without its directory and without a
// trailing ".exe" or ".exe." (any letter case). Never null.
const char* _KSProcessName(void);
// The process ID.
int _KSProcessID(void);
// The name the log writes: the program's name until the process info object
// is given another (setProcessName:). Never null; a replaced name stays
// readable, since a line may be in the middle of writing it.
const char* _KSLogProcessName(void);
void _KSSetLogProcessName(const char* name);
// The C library's text for the current errno; "unknown error" when errno is
// not positive or not a known error. The text belongs to the calling thread
// and stays valid until its next call.
const char* _KSErrnoMessage(void);
}

namespace ks {

// The process name that a program path gives (the rule of _KSProcessName).
std::string processNameFromPath(std::string_view path);

}  // namespace ks
