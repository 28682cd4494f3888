// Fuzz target for the like-pattern matcher: the first byte splits the rest
// into a pattern and a string, each byte one character. Only a bracket never
// closed may raise (KSInternalInconsistencyException); a match stays within
// (string length + 1) x (pattern length + 2) steps; a case-sensitive match
// is also a case-insensitive one; a pattern without special characters
// matches exactly the equal string.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzzing.h"
#include "fuzz/quiet_log.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVFPatternBuffer.h"

namespace {

using fuzzing::check;

const bool configured = fuzzing::silenceLog();

KSString* stringOf(const uint8_t* bytes, size_t count) {
  std::vector<unichar> characters(bytes, bytes + count);
  return KSString::class_()->stringWithCharacters_length(characters.data(), static_cast<uint32_t>(count));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)configured;
  if (size == 0 || size > 4096) return 0;
  ks::AutoreleasePool pool;
  size_t split = data[0] < size - 1 ? data[0] : size - 1;
  const uint8_t* patternBytes = data + 1;
  const uint8_t* stringBytes = data + 1 + split;
  size_t stringLength = size - 1 - split;
  KSString* pattern = stringOf(patternBytes, split);
  KSString* string = stringOf(stringBytes, stringLength);
  bool hasBracket = memchr(patternBytes, '[', split) != nullptr;
  bool plain = true;
  for (size_t i = 0; i < split; i++) plain = plain && !strchr("*?[\\", patternBytes[i]);
  uint64_t bound = (stringLength + 1) * (split + 2);
  KS_DURING
    BOOL sensitive = string->matchesPattern_caseInsensitive(pattern, NO);
    check(ov::likeMatchSteps() <= bound);
    BOOL insensitive = string->matchesPattern_caseInsensitive(pattern, YES);
    check(ov::likeMatchSteps() <= bound);
    check(!sensitive || insensitive);
    if (plain) check(bool(sensitive) == (split == stringLength && memcmp(patternBytes, stringBytes, split) == 0));
  KS_HANDLER
    check(hasBracket);
    check(localException->name()->isEqualToString(KSInternalInconsistencyException));
  KS_ENDHANDLER
  return 0;
}
