// Fuzz targets over the base library write no log lines: most malformed
// inputs would log one, and the output would drown the fuzzer's own.
#pragma once

#include <cstdint>

#include "keelson/os/KSLog.h"

namespace fuzzing {

inline bool silenceLog() {
  _KSSetLogCStringFunction([](const char*, uint32_t, BOOL) {});
  return true;
}

}  // namespace fuzzing
