// The generic URL parser: one pass over a copy of the characters that finds
// the nine components as ranges and makes no substring. Every range it
// answers lies within the text; an absent component is an empty range at
// the place it would take.
#include <algorithm>

#include "keelson/os/KSURLPrivate.h"
#include "keelson/text/KSString.h"

namespace {

bool isSchemeCharacter(unichar c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '-' || c == '.';
}

// The index of the first c in [from, to), or to.
uint32_t find(const unichar* characters, uint32_t from, uint32_t to, unichar c) {
  const unichar* found = std::find(characters + from, characters + to, c);
  return static_cast<uint32_t>(found - characters);
}

}  // namespace

namespace ks::url {

void parse(const unichar* c, uint32_t n, bool lookForScheme, Components* out) {
  KSRange* r = out->range;
  uint32_t end = find(c, 0, n, '#');
  r[KSURLFragmentComponent] = end < n ? KSMakeRange(end + 1, n - end - 1) : KSMakeRange(n, 0);

  uint32_t start = 0;
  r[KSURLSchemeComponent] = KSMakeRange(0, 0);
  if (lookForScheme) {
    for (uint32_t i = 0; i < end; i++) {
      if (c[i] == ':') {
        r[KSURLSchemeComponent] = KSMakeRange(0, i);
        start = i + 1;
        break;
      }
      if (!isSchemeCharacter(c[i])) break;
    }
  }

  uint32_t pathStart = start;
  out->authority = end - start >= 2 && c[start] == '/' && c[start + 1] == '/';
  if (out->authority) {
    uint32_t authority = start + 2;
    uint32_t authorityEnd = find(c, authority, end, '/');
    uint32_t at = find(c, authority, authorityEnd, '@');
    uint32_t hostStart = authority;
    if (at < authorityEnd) {
      uint32_t colon = find(c, authority, at, ':');
      r[KSURLUserComponent] = KSMakeRange(authority, colon - authority);
      r[KSURLPasswordComponent] = colon < at ? KSMakeRange(colon + 1, at - colon - 1) : KSMakeRange(at, 0);
      hostStart = at + 1;
    } else {
      r[KSURLUserComponent] = r[KSURLPasswordComponent] = KSMakeRange(authority, 0);
    }
    uint32_t colon = find(c, hostStart, authorityEnd, ':');
    r[KSURLHostComponent] = KSMakeRange(hostStart, colon - hostStart);
    r[KSURLPortComponent] =
        colon < authorityEnd ? KSMakeRange(colon + 1, authorityEnd - colon - 1) : KSMakeRange(authorityEnd, 0);
    pathStart = authorityEnd;
  } else {
    r[KSURLUserComponent] = r[KSURLPasswordComponent] = r[KSURLHostComponent] = r[KSURLPortComponent] =
        KSMakeRange(start, 0);
  }

  uint32_t query = find(c, pathStart, end, '?');
  r[KSURLQueryComponent] = query < end ? KSMakeRange(query + 1, end - query - 1) : KSMakeRange(end, 0);
  end = query;
  uint32_t parameters = find(c, pathStart, end, ';');
  r[KSURLParametersComponent] =
      parameters < end ? KSMakeRange(parameters + 1, end - parameters - 1) : KSMakeRange(end, 0);
  end = parameters;
  r[KSURLPathComponent] = KSMakeRange(pathStart, end - pathStart);
}

ParsedString::ParsedString(KSString* string, bool lookForScheme)
    : buffer_((string ? string->length() : 0) + 1), length_(string ? string->length() : 0) {
  if (length_) string->getCharacters_range(buffer_.data(), KSMakeRange(0, length_));
  buffer_[length_] = 0;
  parse(buffer_.data(), length_, lookForScheme, &components_);
}

KSString* ParsedString::substring(KSRange range) const {
  return KSString::class_()->stringWithCharacters_length(buffer_.data() + range.location, range.length);
}

Text& Text::append(KSString* s) {
  uint32_t n = s ? s->length() : 0;
  size_t at = characters.size();
  characters.resize(at + n);
  if (n) s->getCharacters_range(characters.data() + at, KSMakeRange(0, n));
  return *this;
}

KSString* Text::string() const {
  return KSString::class_()->stringWithCharacters_length(characters.data(), static_cast<uint32_t>(characters.size()));
}

}  // namespace ks::url

extern "C" BOOL _KSParseStringToGenericURLComponents(KSString* string, KSRange* scheme, KSRange* user,
                                                     KSRange* password, KSRange* host, KSRange* port, KSRange* path,
                                                     KSRange* parameters, KSRange* query, KSRange* fragment) {
  ks::url::ParsedString parsed(string, true);
  KSRange* outs[KSURLComponentCount] = {scheme, user, password, host, port, path, parameters, query, fragment};
  for (uint32_t i = 0; i < KSURLComponentCount; i++)
    if (outs[i]) *outs[i] = parsed[static_cast<KSURLComponent>(i)];
  return YES;
}

extern "C" KSString* _KSURLEscapeSequenceForCharacter(unichar character) {
  static const char kDigits[] = "0123456789ABCDEF";
  unichar escape[3] = {'%', static_cast<unichar>(kDigits[(character >> 4) & 0xF]),
                       static_cast<unichar>(kDigits[character & 0xF])};
  return KSString::class_()->stringWithCharacters_length(escape, 3);
}
