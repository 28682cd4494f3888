// Raising from the platform layer: a KSException with the named exception
// and a reason formatted to its full length, never cut.
#include "keelson/os/KSPlatformRaise.h"

#include <cstdarg>

#include "keelson/objects/KSRaise.h"

void _KSPlatformRaise(const char* exceptionName, const char* format, ...) {
  va_list args;
  va_start(args, format);
  ks::raiseCFormat(exceptionName, format ? format : "", args);
}
