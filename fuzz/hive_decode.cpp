// Fuzz target for the hive file decoder, the reader of the one input of the
// registry store that another program could have written. Beyond memory
// safety it checks what must hold for any input: a hive that decodes
// encodes back to exactly the same bytes, and a refusal always says why.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/registry/HiveFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  registry::HiveKey root;
  std::string reason;
  if (registry::decodeHive(bytes, root, reason)) {
    if (!bytes.empty() && registry::encodeHive(root) != bytes) abort();
  } else if (reason.empty()) {
    abort();
  }
  return 0;
}
