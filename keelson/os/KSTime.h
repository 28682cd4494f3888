// The current time in the two counts the library uses, and sleeping.
// The reference date of time intervals is 1 January 2001 00:00:00 UTC,
// 978307200 seconds after the UNIX epoch.
#pragma once

#include <cstdint>

extern "C" {

// Seconds since 1 January 2001 00:00:00 UTC, with the fraction; never fails.
double _KSCurrentTime(void);
// Whole seconds since 1 January 1970 00:00:00 UTC.
int64_t _KSCurrentUNIXTime(void);
// Sleeps for at least the given milliseconds; signals do not cut it short.
void _KSMilliSleep(uint32_t milliseconds);
}

namespace ks {

constexpr int64_t referenceDateUNIXSeconds = 978307200;

// A UNIX time (seconds and nanoseconds) as seconds since the reference date.
inline double referenceTimeFromUNIX(int64_t seconds, long nanoseconds) {
  // Subtracting before converting keeps the sub-microsecond part.
  return static_cast<double>(seconds - referenceDateUNIXSeconds) + static_cast<double>(nanoseconds) * 1e-9;
}

}  // namespace ks
