// The reader of like patterns that the in-memory matcher and the database
// layer share: a record holding a 32-character window of the pattern and the
// character at the reading position (0xFFFF once the pattern is used up).
// Its user fills the starting state; _OVFNextCharacterInPattern advances it.
#pragma once

#include <cstdint>

#include "runtime/obrt_types.h"

struct KSString;

extern "C" {

typedef struct OVFPatternBuffer {
  uint32_t chunkCount;  // characters now in chunkCharacters
  uint32_t chunkIndex;  // index of the character after currentCharacter
  KSString* pattern;
  uint32_t patternLength;  // in 16-bit characters
  uint32_t chunkStart;     // pattern position of chunkCharacters[0]
  unichar chunkCharacters[32];
  unichar currentCharacter;  // 0xFFFF once the pattern is exhausted
} OVFPatternBuffer;

// Sets the starting state for pattern (nil reads as empty).
void OVFPatternBufferStart(OVFPatternBuffer* buffer, KSString* pattern);

// The next pattern character, 0 at the end. *special is set for an unescaped
// star, question mark or bracket; a backslash answers the character after it
// (0xFFFF when the backslash ends the pattern), not special.
unichar _OVFNextCharacterInPattern(OVFPatternBuffer* buffer, unsigned char* special);
}

namespace ov {
// The steps the calling thread's last like match took (one per pattern
// element tried against the string): a match is bounded by string length
// times pattern length plus both lengths.
uint64_t likeMatchSteps();
}  // namespace ov
