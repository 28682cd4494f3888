// KSPathStore2, the immutable string every path operation answers: its
// characters live inline behind one word that holds the length (bits 20 to
// 31, at most 4095) and the reference count less one (bits 0 to 19; 0xFFFFF
// means saturated, and the store is then never freed). A store never ends
// in a separator unless it is "/" itself.
#pragma once

#include "keelson/text/KSString.h"

struct KSPathStore2 : KSString {
  template <class Self>
  struct Meta : KSString::Meta<Self> {
    // An autoreleased store of the characters without trailing separators;
    // nil for more than 4095 characters (a path is never cut to fit).
    Self* pathStoreWithCharacters_length(const unichar* characters, uint32_t length) {
      return ks::send<Self*>(this, ks::sel<"pathStoreWithCharacters:length:">(), characters, length);
    }
  };
  KS_CLASS_FACE(KSPathStore2)

  uint32_t _lengthAndRefCount;

  // The characters, stored right after the instance variables: raw memory
  // of the allocation read as characters.
  unichar* storedCharacters() { return reinterpret_cast<unichar*>(this + 1); }
  uint32_t storedLength() const { return __atomic_load_n(&_lengthAndRefCount, __ATOMIC_RELAXED) >> 20; }
};

namespace ks::paths {
// An autoreleased path store of the characters as they are (no stripping);
// nil beyond kMostPathCharacters.
KSString* newPathString(const unichar* characters, uint32_t length);
}  // namespace ks::paths
