// Fuzz target for URL parsing and resolution: the bytes up to the first
// line feed are a URL string, the rest its base. Every component, the
// resolved string, the standardised URL, the URL made relative to the base,
// the description and a coding round trip are asked for. Beyond memory
// safety it checks what must hold for any input: parsed ranges lie in the
// string and in order, escapes added are removed again exactly, a native
// path has no "/" an escape put there, a description never shows a
// password, and a URL decoded from its archive equals it (when its strings
// have a UTF-8 form).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzzing.h"
#include "fuzz/quiet_log.h"
#include "keelson/collections/KSData.h"
#include "keelson/files/KSFileSystemRepresentation.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/os/KSURL.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

using fuzzing::check;

const bool configured = fuzzing::silenceLog();

std::vector<unichar> charactersOf(KSString* s) {
  std::vector<unichar> c(s->length());
  if (!c.empty()) s->getCharacters_range(c.data(), KSMakeRange(0, static_cast<uint32_t>(c.size())));
  return c;
}

uint32_t countOf(KSString* s, unichar c) {
  std::vector<unichar> all = charactersOf(s);
  return static_cast<uint32_t>(std::count(all.begin(), all.end(), c));
}

// The places where pattern starts in text, overlapping ones too.
size_t occurrences(KSString* text, KSString* pattern) {
  std::vector<unichar> t = charactersOf(text), p = charactersOf(pattern);
  size_t n = 0;
  for (auto at = t.begin(); (at = std::search(at, t.end(), p.begin(), p.end())) != t.end(); ++at) n++;
  return n;
}

// No low surrogate without a high one before it.
bool archivable(KSString* s) {
  if (!s) return true;
  std::vector<unichar> c = charactersOf(s);
  for (size_t i = 0; i < c.size(); i++)
    if (c[i] >= 0xDC00 && c[i] <= 0xDFFF && (i == 0 || c[i - 1] < 0xD800 || c[i - 1] > 0xDBFF)) return false;
  return true;
}

void checkRanges(KSString* string) {
  KSRange r[KSURLComponentCount];
  check(_KSParseStringToGenericURLComponents(string, &r[0], &r[1], &r[2], &r[3], &r[4], &r[5], &r[6], &r[7], &r[8]));
  uint32_t length = string->length();
  for (const KSRange& range : r) check(ks::rangeWithin(range, length));
  // The authority's parts, the path, the parameters and the query follow
  // one another; the fragment ends the string.
  check(r[KSURLHostComponent].location <= r[KSURLPathComponent].location);
  check(ks::rangeEnd(r[KSURLPathComponent]) <= r[KSURLParametersComponent].location);
  check(ks::rangeEnd(r[KSURLParametersComponent]) <= r[KSURLQueryComponent].location);
  check(ks::rangeEnd(r[KSURLQueryComponent]) <= r[KSURLFragmentComponent].location);
  check(ks::rangeEnd(r[KSURLFragmentComponent]) == length);
}

void checkEscapes(KSString* string) {
  KSString* escaped = string->stringByAddingPercentEscapes();
  if (!escaped) return;
  check(escaped->stringByRemovingPercentEscapes()->isEqualToString(string));
  uint32_t length = escaped->length();
  for (uint32_t i = 0; i < length; i++) {
    unichar c = escaped->characterAtIndex(i);
    check(c < 0x80 && c != '/' && c != '?' && c != '#' && c != ' ');
  }
}

void checkURL(KSURL* url, KSURL* base) {
  url->absoluteString();
  url->scheme();
  url->host();
  url->port();
  url->user();
  url->parameterString();
  url->query();
  url->fragment();
  url->isFileURL();
  url->hash();
  if (KSString* path = url->path()) {
    // Every "/" of the native path stands in the URL path as written.
    check(countOf(path, '/') == countOf(url->_absoluteURLPath(), '/'));
    check(countOf(path, 0) == 0);
  }
  url->relativePath();
  // The password's place shows "***", and "*" is in no password checked,
  // so the description holds the password once less than the string.
  KSString* password = url->password();
  if (!url->baseURL() && password->length() && countOf(password, '*') == 0)
    check(occurrences(url->description(), password) < occurrences(url->relativeString(), password));
  url->standardizedURL()->absoluteString();
  if (base) url->URLRelativeToBaseURL(base)->absoluteString();

  // A string archives as UTF-8, where a byte escaped as a lone surrogate
  // has no form; such URLs do not come back equal.
  if (archivable(url->relativeString()) && archivable(url->baseURL()->relativeString())) {
    KSData* archive = KSArchiver::class_()->archivedDataWithRootObject(url);
    id back = KSUnarchiver::class_()->unarchiveObjectWithData(archive);
    check(url->isEqual(back));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096 || !configured) return 0;
  ks::AutoreleasePool pool;
  const char* bytes = reinterpret_cast<const char*>(data);
  const char* newline = static_cast<const char*>(memchr(bytes, '\n', size));
  size_t first = newline ? size_t(newline - bytes) : size;
  KSString* string = ks::files::stringWithFileSystemForm(bytes, first);
  KSString* baseString = newline ? ks::files::stringWithFileSystemForm(newline + 1, size - first - 1) : nil;
  checkRanges(string);
  checkEscapes(string);
  KSURL* base = baseString ? KSURL::class_()->URLWithString(baseString) : nil;
  KSURL* url = KSURL::class_()->URLWithString_relativeToURL(string, base);
  checkURL(url, base);
  if (base) checkURL(base, nil);
  return 0;
}
