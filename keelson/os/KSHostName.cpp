// The host name, read from the system on each call (it may change while the
// process runs; the process info object keeps the first answer).
#include "keelson/os/KSHostName.h"

#include <unistd.h>

#include "keelson/text/KSString.h"

extern "C" KSString* KSHostName(void) {
  char name[257];
  if (gethostname(name, sizeof name) != 0) return KSString::class_()->string();
  name[sizeof name - 1] = '\0';
  return KSString::class_()->stringWithCString(name);
}
