// Writes its first argument (or a fixed greeting) as one log line on
// standard error, through whatever line writer is installed:
// "Mon DD HH:MM:SS name[pid] message".
#include <cstring>

#include "keelson/os/KSLog.h"
#include "keelson/os/KSPlatformStartUp.h"

int main(int argc, char** argv) {
  _KSInitializePlatform();
  const char* message = argc > 1 ? argv[1] : "hello from the platform layer";
  _KSLogCStringFunction()(message, static_cast<uint32_t>(strlen(message)), YES);
  return 0;
}
