// The process-wide multithreaded word.
#include "keelson/objects/KSSpinLock.h"

extern "C" {
uint32_t _KSIsMultiThreaded = 0;
}
