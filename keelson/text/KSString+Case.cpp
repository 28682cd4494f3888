// The category Case on KSString: upper-case, lower-case and capitalized
// copies. A character begins a word unless the one before it is a letter or
// an apostrophe, so "don't" capitalizes as one word and "x-ray" as two. The
// result is always a new 16-bit string, even when no character changed.
#include <clocale>
#include <cwctype>

#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSScratchBuffer.h"
#include "keelson/text/KSCaseMapping.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSPlaceholderString.h"

namespace {

constexpr uint32_t kWindow = 32;
constexpr uint32_t kStackCharacters = 256;
constexpr uint32_t kLongestMapping = 3;

// The letters among the first 256 characters, as the letter set has them
// (it counts ^, ` and the spacing accents among them).
bool isLatinLetter(uint32_t c) {
  return (c >= 0x41 && c <= 0x5A) || c == 0x5E || (c >= 0x60 && c <= 0x7A) || c == 0xA8 || c == 0xAA ||
         c == 0xAF || c == 0xB4 || c == 0xB5 || c == 0xB8 || c == 0xBA || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || c >= 0xF8;
}

// Beyond them, the C library's letter class in its UTF-8 locale.
bool isLetter(unichar c) {
  if (c <= 0xFF) return isLatinLetter(c);
  static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return utf8 && iswalpha_l(static_cast<wint_t>(c), utf8);
}

bool continuesWord(unichar c) { return c == 0x0027 || c == 0x02BC || isLetter(c); }

KSString* caseCopy(KSString* self, SEL _cmd, KSCharacterMapping mapping, KSCharacterMapping wordStart, uint32_t flags) {
  uint32_t length = self->length();
  if (length == 0) return __KSEmptyString;
  ks::ScratchBuffer<unichar, kStackCharacters * kLongestMapping> room(size_t(length) * kLongestMapping);
  unichar* out = room.data();

  uint64_t count = 0;
  bool inWord = false;
  unichar window[kWindow];
  for (uint32_t at = 0; at < length; at += kWindow) {
    uint32_t n = length - at < kWindow ? length - at : kWindow;
    self->getCharacters_range(window, KSMakeRange(at, n));
    for (uint32_t i = 0; i < n; i++) {
      unichar c = window[i];
      KSCharacterMapping map = wordStart && !inWord ? wordStart : mapping;
      count += map(c, out + count, flags);
      inWord = continuesWord(c);
    }
  }
  return KSAutorelease(_KSNewInlineUnicodeString(out, ks::checkedLength(self, _cmd, count), self->zone()));
}

KSString* uppercaseString(KSString* self, SEL) { return self->_caseCopyAux__flags(KSConvertToUpper, nullptr, 0); }
KSString* lowercaseString(KSString* self, SEL) { return self->_caseCopyAux__flags(KSConvertToLower, nullptr, 0); }
KSString* capitalizedString(KSString* self, SEL) {
  return self->_caseCopyAux__flags(KSConvertToLower, KSConvertToTitle, 0);
}

}  // namespace

KS_REGISTER_CATEGORY(KSString, Case,
                     {
                         ks::method<uppercaseString>("uppercaseString"),
                         ks::method<lowercaseString>("lowercaseString"),
                         ks::method<capitalizedString>("capitalizedString"),
                         ks::method<caseCopy>("_caseCopyAux::flags:"),
                     });
