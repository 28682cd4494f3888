// A coder for archiving fault handlers in tests: it keeps what is encoded
// and decodes it back in the same order, objects by identity, so the
// editing context an archive would carry comes back as itself.
#pragma once

#include <vector>

#include "keelson/objects/KSCoder.h"

struct FaultTestCoder : KSCoder {
  KS_CLASS_FACE(FaultTestCoder)
  static inline std::vector<id> items;
  static inline size_t next = 0;

  // Forgets what was encoded, ready for the next archive.
  static void reset() {
    items.clear();
    next = 0;
  }
};
