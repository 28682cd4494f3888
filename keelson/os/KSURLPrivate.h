// What the URL classes share inside the library: the generic parser over a
// buffer of characters, a string copied once and parsed, and the path
// helpers of the KSURLPathUtilities category that the URL code reuses.
// Ranges always lie inside the characters they were found in.
#pragma once

#include <vector>

#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSScratchBuffer.h"
#include "keelson/os/KSURL.h"

namespace ks::url {

struct Components {
  KSRange range[KSURLComponentCount];
  bool authority;  // the text names one ("//" after the scheme)
  KSRange operator[](KSURLComponent component) const { return range[component]; }
};

// Parses n characters. Without lookForScheme the text is a resource
// specifier: no scheme is looked for and the path may start at 0.
void parse(const unichar* characters, uint32_t n, bool lookForScheme, Components* out);

// A string's characters, copied once (on the stack up to 256 of them), and
// its components.
class ParsedString {
 public:
  ParsedString(KSString* string, bool lookForScheme);
  const unichar* characters() const { return buffer_.data(); }
  uint32_t length() const { return length_; }
  KSRange operator[](KSURLComponent component) const { return components_[component]; }
  bool holds(KSRange range, unichar c) const {
    for (uint32_t i = range.location; i < range.location + range.length; i++)
      if (buffer_[i] == c) return true;
    return false;
  }
  // An autoreleased string of the range's characters.
  KSString* substring(KSRange range) const;
  KSString* substring(KSURLComponent component) const { return substring(components_[component]); }
  bool hasAuthority() const { return components_.authority; }
  uint32_t end(KSURLComponent component) const {
    return components_[component].location + components_[component].length;
  }

 private:
  mutable ks::ScratchBuffer<unichar, 257> buffer_;
  uint32_t length_;
  Components components_;
};

// Characters gathered into one new string.
struct Text {
  std::vector<unichar> characters;
  Text& append(const unichar* c, uint32_t n) {
    characters.insert(characters.end(), c, c + n);
    return *this;
  }
  Text& append(const ParsedString& s, uint32_t from, uint32_t to) { return append(s.characters() + from, to - from); }
  Text& append(KSString* s);
  Text& append(char c) {
    characters.push_back(static_cast<unichar>(c));
    return *this;
  }
  KSString* string() const;  // autoreleased
};

// Appends the URL path of n characters with its "." and ".." components
// removed (also when written with percent escapes); docs/urls.md has the
// rules, and the answers where every component cancels out.
void appendStandardizedPath(const unichar* characters, uint32_t n, Text* out);
// The same for the path of a URL with or without an authority: without
// one, a path that would begin with "//" begins with "/.//" instead, so
// that it is never read back as an authority.
void appendStandardizedPath(const unichar* characters, uint32_t n, bool authority, Text* out);

// A text of the base library's strings table "URL" (failure reasons of URL
// loading); the key itself when the table lacks it.
KSString* localized(KSString* key);

// Raises KSInvalidArgumentException from an initializer, the reason's
// first placeholder being the method's prefix. The receiver is released
// first: nobody holds it once its initializer has raised.
template <class... A>
[[noreturn]] void refuseInitialization(KSURL* self, SEL cmd, const char* format, A... args) {
  KSString* proem = _KSMethodExceptionProem(self, cmd);
  self->release();
  ks::raise(KSInvalidArgumentException, format, proem, args...);
}

}  // namespace ks::url
