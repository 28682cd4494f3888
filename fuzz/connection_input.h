// The input of the fuzz targets over the worker's request reader: the first
// byte sets how many bytes each read gives (1 to 64), so that requests split
// anywhere across reads; the rest is one connection's bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "velora/server/VLByteSource.h"

namespace fuzzing {

// size must be at least 1.
inline void fillConnectionInput(velora::MemorySource& source, const uint8_t* data, size_t size) {
  source.piece = 1 + data[0] % 64;
  source.bytes = data + 1;
  source.length = size - 1;
}

}  // namespace fuzzing
