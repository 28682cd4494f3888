// KSCheapMutableString: a reusable, read-only string view over a caller's
// buffer of 8-bit bytes (taken to be in the default C-string encoding) or
// 16-bit characters. It edits nothing (the mutable primitive raises); its
// owner points it at new contents as often as it likes, and it frees a
// buffer only when told the buffer goes with it.
#pragma once

#include "keelson/text/KSMutableString.h"

namespace ks::cheapflags {
constexpr uint32_t isFat = 1u << 0;  // the buffer holds 16-bit characters
constexpr uint32_t freeWhenDone = 1u << 1;
}  // namespace ks::cheapflags

struct KSCheapMutableString : KSMutableString {
  KS_CLASS_FACE(KSCheapMutableString)
  void* contents;
  uint32_t flags;
  uint32_t numCharacters;
  void* _reserved;

  // Frees the previous buffer when it went with the string, then views
  // count units of buffer (16-bit when isUnicode).
  void setContentsNoCopy_length_freeWhenDone_isUnicode(void* buffer, uint32_t count, BOOL freeWhenDone,
                                                       BOOL isUnicode) {
    ks::send<void>(this, ks::sel<"setContentsNoCopy:length:freeWhenDone:isUnicode:">(), buffer, count, freeWhenDone,
                   isUnicode);
  }
};
