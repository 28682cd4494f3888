// The quoted, bare and displayable forms of strings. Every byte of a quoted
// form is 7-bit ASCII, so it reads back the same under any default C-string
// encoding: characters the Tarvona encoding holds are written as the octal
// escape of their Tarvona byte, all others as \U and four hexadecimal digits.
#include "keelson/text/KSString+Quoting.h"

#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSCharacterConversion.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSPlaceholderString.h"
#include "keelson/text/KSStringEncoding.h"

namespace {

constexpr uint32_t kWindow = 32;
constexpr uint32_t kLongestEscape = 6;

// Calls each(c) for every character of string in order.
template <class F>
void forEachCharacter(KSString* string, uint32_t length, F each) {
  unichar window[kWindow];
  for (uint32_t at = 0; at < length; at += kWindow) {
    uint32_t n = length - at < kWindow ? length - at : kWindow;
    string->getCharacters_range(window, KSMakeRange(at, n));
    for (uint32_t i = 0; i < n; i++)
      if (!each(window[i])) return;
  }
}

// An 8-bit text being written into a default-zone block large enough for
// every character's longest form.
struct Output {
  char* bytes;
  size_t used = 0;

  explicit Output(size_t size) : bytes(static_cast<char*>(KSZoneMalloc(nullptr, size))) {}
  ~Output() { KSZoneFree(nullptr, bytes); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void put(char c) { bytes[used++] = c; }
  void octal(unsigned char b) {
    put('\\');
    put(static_cast<char>('0' + (b >> 6)));
    put(static_cast<char>('0' + ((b >> 3) & 7)));
    put(static_cast<char>('0' + (b & 7)));
  }
  void hex(unichar c) {
    static const char digits[] = "0123456789abcdef";
    put('\\');
    put('U');
    for (int shift = 12; shift >= 0; shift -= 4) put(digits[(c >> shift) & 0xF]);
  }
  // A string that takes the bytes over, autoreleased.
  KSString* finish(SEL _cmd, KSString* self) {
    if (used > UINT32_MAX)
      ks::raise(KSInvalidArgumentException, "%@: absurd %s: %llu", _KSMethodExceptionProem(self, _cmd), "length",
                static_cast<unsigned long long>(used));
    char* block = static_cast<char*>(KSZoneRealloc(nullptr, bytes, used ? used : 1));
    bytes = nullptr;
    return KSAutorelease(_KSPlaceholderStringFromZone(nullptr)->initWithCStringNoCopy_length_freeWhenDone(
        block, static_cast<uint32_t>(used), YES));
  }
};

bool isBare(unichar c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         c == '.' || c == '/';
}

KSString* quotedStringRepresentation(KSString* self, SEL _cmd) {
  uint32_t length = self->length();
  if (length == 0) return ks::str<"\"\"">();
  Output out(size_t(length) * kLongestEscape + 2);
  out.put('"');
  forEachCharacter(self, length, [&](unichar c) {
    switch (c) {
      case 0x07: out.put('\\'), out.put('a'); break;
      case 0x08: out.put('\\'), out.put('b'); break;
      case 0x09: out.put('\\'), out.put('t'); break;
      case 0x0A: out.put('\\'), out.put('n'); break;
      case 0x0B: out.put('\\'), out.put('v'); break;
      case 0x0C: out.put('\\'), out.put('f'); break;
      case '"': out.put('\\'), out.put('"'); break;
      case '\\': out.put('\\'), out.put('\\'); break;
      default: {
        unsigned char b;
        if (c >= 0x20 && c <= 0x7E)
          out.put(static_cast<char>(c));
        else if (KSPrecompUnicodeToTARVONA(c, &b))
          out.octal(b);
        else
          out.hex(c);
      }
    }
    return true;
  });
  out.put('"');
  return out.finish(_cmd, self);
}

KSString* stringRepresentation(KSString* self, SEL) {
  uint32_t length = self->length();
  if (length == 0) return ks::str<"\"\"">();
  bool bare = true;
  unichar previous = 0;
  forEachCharacter(self, length, [&](unichar c) {
    // Two slashes in a row would open a comment in the reader.
    bare = isBare(c) && !(c == '/' && previous == '/');
    previous = c;
    return bare;
  });
  if (bare) return KSAutorelease(self->copyWithZone(nullptr));
  return self->quotedStringRepresentation();
}

KSString* displayableString(KSString* self, SEL _cmd) {
  uint32_t length = self->length();
  bool displayable = true;
  forEachCharacter(self, length, [&](unichar c) { return displayable = canBeDisplayedUsingCStringEncoding(c) != 0; });
  if (displayable) return self;
  Output out(size_t(length) * kLongestEscape);
  forEachCharacter(self, length, [&](unichar c) {
    if (signed char shown = canBeDisplayedUsingCStringEncoding(c))
      out.put(shown);
    else if (c <= 0x7F)
      out.octal(static_cast<unsigned char>(c));
    else
      out.hex(c);
    return true;
  });
  return out.finish(_cmd, self);
}

}  // namespace

extern "C" signed char canBeDisplayedUsingCStringEncoding(unichar c) {
  if ((c >= 0x20 && c <= 0x7E) || c == 0x09 || c == 0x0A || c == 0x0D) return static_cast<signed char>(c);
  if (c <= 0x7F) return 0;
  unsigned char b;
  if (_KSDefaultCStringEncoding() == KSTarvonaStringEncoding && KSPrecompUnicodeToTARVONA(c, &b))
    return static_cast<signed char>(b);
  return 0;
}

KS_REGISTER_CATEGORY(KSString, Quoting,
                     {
                         ks::method<stringRepresentation>("_stringRepresentation"),
                         ks::method<quotedStringRepresentation>("quotedStringRepresentation"),
                         ks::method<displayableString>("displayableString"),
                     });
