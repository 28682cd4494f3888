// Time from the system's real-time clock. The clock never fails on this
// platform, so neither function has a failure path.
#include "keelson/os/KSTime.h"

#include <cerrno>
#include <ctime>

extern "C" {

double _KSCurrentTime(void) {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return ks::referenceTimeFromUNIX(now.tv_sec, now.tv_nsec);
}

int64_t _KSCurrentUNIXTime(void) {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

void _KSMilliSleep(uint32_t milliseconds) {
  timespec remaining{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

}  // extern "C"
