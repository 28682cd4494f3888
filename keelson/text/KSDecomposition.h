// Canonical decomposition of one character, read from the resource
// "NonHangulDecomp.data" on first use. Without the file every character is
// its own decomposition (one warning in the log).
#pragma once

#include <cstdint>

#include "keelson/text/KSString.h"

// Room the callers give: a decomposition two levels deep is at most this
// many characters (a file with longer runs is refused when loaded).
inline constexpr uint32_t KSMaxDecompositionLength = 16;
inline constexpr uint32_t KSMaxDecompositionStep = 4;

extern "C" {

// Loads the decomposition file; answers whether it is loaded. Safe to call
// from several threads; a failed load is not tried again.
BOOL KSReadDecompFile(void);
// One level of decomposition into out (room for KSMaxDecompositionStep).
uint32_t KSSimplyDecomposeCharacter(unichar character, unichar* out);
// Two levels into out (room for KSMaxDecompositionLength).
uint32_t KSDecomposeCharacter(unichar character, unichar* out);
}
