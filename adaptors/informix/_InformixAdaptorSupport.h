// What the files of the Informix adaptor share besides the classes' faces:
// the message text of a client status and the once-per-process thread
// warning of raiseInformixError:.
#pragma once

#include <string>

namespace informix {

// `text` with its first "%s" replaced by `parameter`; every other "%" is
// kept as it stands (the text is never used as a format).
std::string fillMessage(const std::string& text, const std::string& parameter);

// Lets the next error on another thread, or in a multithreaded process,
// carry its warning again (a fresh start for tests).
void resetThreadWarning();

// The number "%*.*f" prints for value with width and digits, in a buffer of
// the printed size, read back.
double roundedThroughText(double value, int width, int digits);

}  // namespace informix
