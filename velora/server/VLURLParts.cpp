// The parser, checker and composer of the dynamic URL format. Every scan is
// bounded by the end given; positions are offsets from the text's start, so
// the steps below read as the rules they follow.
#include "velora/server/VLURLParts.h"

#include <cstring>
#include <initializer_list>

namespace {

constexpr char kMarker[] = "/Velora";
constexpr char kMarkerUpper[] = "/VELORA";
constexpr uint32_t kMarkerLength = sizeof kMarker - 1;

struct Text {
  const char* s;
  uint32_t n;

  bool has(uint32_t at, const char* word, uint32_t length) const {
    return at <= n && length <= n - at && memcmp(s + at, word, length) == 0;
  }
  // The first "/", "?" or the end at or after from.
  uint32_t segmentEnd(uint32_t from) const {
    while (from < n && s[from] != '/' && s[from] != '?') from++;
    return from;
  }
  // The first "?" or the end at or after from.
  uint32_t queryStart(uint32_t from) const {
    while (from < n && s[from] != '?') from++;
    return from;
  }
  VLURLPart part(uint32_t from, uint32_t to) const { return VLURLPart{s + from, to - from}; }
};

// Where the adaptor marker begins, or n when there is none: not directly
// after a "/", before any "?".
uint32_t markerPosition(const Text& t) {
  if (t.n < kMarkerLength || t.s[0] == '?') return t.n;
  // Both spellings begin with "/": only a "/" is compared further.
  for (uint32_t p = 0; p + kMarkerLength <= t.n && t.s[p] != '?'; p++) {
    if (t.s[p] != '/' || (p > 0 && t.s[p - 1] == '/')) continue;
    if (t.has(p, kMarker, kMarkerLength) || t.has(p, kMarkerUpper, kMarkerLength)) return p;
  }
  return t.n;
}

// The ".vla" (or ".VLA") at or after from that ends the name: followed by
// "/", "?" or the end. Stops at a "?", whose position it then answers with
// found NO; answers n when the end comes first.
uint32_t extensionPosition(const Text& t, uint32_t from, const char* extension, bool* found) {
  *found = false;
  for (uint32_t q = from; q < t.n; q++) {
    if (t.s[q] == '?') return q;
    if (t.s[q] == '.' && t.has(q, extension, 4) && (q + 4 == t.n || t.s[q + 4] == '/' || t.s[q + 4] == '?')) {
      *found = true;
      return q;
    }
  }
  return t.n;
}

bool isInstanceNumber(const Text& t, uint32_t from, uint32_t to) {
  if (to - from == 2 && t.s[from] == '-' && t.s[from + 1] == '1') return true;
  for (uint32_t i = from; i < to; i++)
    if (t.s[i] < '0' || t.s[i] > '9') return false;
  return true;  // empty counts: the number is then absent
}

uint32_t skipSlashes(const Text& t, uint32_t at) {
  while (at < t.n && t.s[at] == '/') at++;
  return at;
}

bool holds(const VLURLPart& part, char c) { return part.length && memchr(part.start, c, part.length) != nullptr; }

// Steps 1 to 3: where the adaptor prefix ends (0 without one) and its
// version's bounds.
uint32_t adaptorPrefixEnd(const Text& t, uint32_t* versionStart, uint32_t* versionEnd) {
  *versionStart = *versionEnd = 0;
  uint32_t marker = markerPosition(t);
  if (marker >= t.n) return 0;
  uint32_t afterMarker = marker + kMarkerLength;
  uint32_t end = t.segmentEnd(afterMarker);
  uint32_t extension = end;
  static const char* const extensions[] = {".exe", ".EXE", ".dll", ".DLL"};
  for (const char* e : extensions)
    if (end - afterMarker >= 4 && memcmp(t.s + end - 4, e, 4) == 0) {
      extension = end - 4;
      break;
    }
  uint32_t between = extension - afterMarker;
  if (between == 0) {
    *versionStart = *versionEnd = afterMarker;
    return end;
  }
  if (t.s[afterMarker] == '-' && between >= 2) {
    *versionStart = afterMarker + 1;
    *versionEnd = extension;
    return end;
  }
  return 0;  // the marker is rejected and there is no prefix
}

}  // namespace

extern "C" void VLParseSizedURL_40(VLURLParts* parts, const char* url, uint32_t length) {
  Text t{url ? url : "", url ? length : 0};
  VLURLPart* slot = parts->slots;

  // Steps 1 to 3: the adaptor prefix and its version.
  uint32_t versionStart, versionEnd;
  uint32_t prefixEnd = adaptorPrefixEnd(t, &versionStart, &versionEnd);
  slot[VLURLAdaptorPrefixSlot] = t.part(0, prefixEnd);
  slot[VLURLAdaptorVersionSlot] = t.part(versionStart, versionEnd);

  // Steps 4 and 5: the application name.
  uint32_t nameStart = 0;
  if (prefixEnd > 0) nameStart = prefixEnd < t.n && t.s[prefixEnd] == '/' ? prefixEnd + 1 : prefixEnd;
  bool found = false;
  uint32_t nameEnd = extensionPosition(t, nameStart, ".vla", &found);
  if (!found && nameEnd == t.n) nameEnd = extensionPosition(t, nameStart, ".VLA", &found);
  uint32_t cursor = found ? nameEnd + 4 : nameEnd;
  uint32_t trimmed = nameEnd;
  while (trimmed > nameStart && t.s[trimmed - 1] == '/') trimmed--;
  slot[VLURLApplicationNameSlot] = t.part(nameStart, trimmed);

  // Step 6: the "/"s after the extension.
  if (found && cursor < t.n && t.s[cursor] == '/') cursor = skipSlashes(t, cursor);

  // Steps 7 and 8: the instance number, or else this segment is the key.
  uint32_t segmentEnd = t.segmentEnd(cursor);
  uint32_t keyStart = cursor, keyEnd = segmentEnd;
  if (isInstanceNumber(t, cursor, segmentEnd)) {
    slot[VLURLApplicationNumberSlot] = t.part(cursor, segmentEnd);
    keyStart = segmentEnd < t.n && t.s[segmentEnd] == '/' ? skipSlashes(t, segmentEnd) : segmentEnd;
    keyEnd = t.segmentEnd(keyStart);
  } else {
    slot[VLURLApplicationNumberSlot] = t.part(cursor, cursor);
  }
  slot[VLURLRequestHandlerKeySlot] = t.part(keyStart, keyEnd);

  // Step 9: the handler path, which may hold "/".
  uint32_t pathStart = keyEnd < t.n && t.s[keyEnd] == '/' ? keyEnd + 1 : keyEnd;
  uint32_t pathEnd = t.queryStart(pathStart);
  slot[VLURLRequestHandlerPathSlot] = t.part(pathStart, pathEnd);

  // Step 10: the query string, the rest after "?".
  uint32_t queryStart = pathEnd < t.n ? pathEnd + 1 : pathEnd;
  slot[VLURLQueryStringSlot] = t.part(queryStart, t.n);
}

extern "C" void VLParseURL_40(VLURLParts* parts, const char* url) {
  VLParseSizedURL_40(parts, url, url ? static_cast<uint32_t>(strlen(url)) : 0);
}

extern "C" int VLCheckURL_40(const VLURLParts* parts) {
  struct Checked {
    uint32_t slot;
    int code;
  };
  static const Checked order[] = {{VLURLAdaptorPrefixSlot, 1},         {VLURLAdaptorVersionSlot, 2},
                                  {VLURLApplicationNameSlot, 3},       {VLURLApplicationNumberSlot, 4},
                                  {VLURLRequestHandlerKeySlot, 5},     {VLURLRequestHandlerPathSlot, 6},
                                  {VLURLQueryStringSlot, 12}};
  const VLURLPart* slot = parts->slots;
  for (const Checked& c : order)
    if (!slot[c.slot].start) return c.code;
  for (const Checked& c : order) {
    if (holds(slot[c.slot], '\0')) return c.code;
    if (c.slot != VLURLQueryStringSlot && holds(slot[c.slot], '?')) return c.code;
  }
  if (slot[VLURLAdaptorPrefixSlot].length == 0) return 1;
  if (slot[VLURLApplicationNameSlot].length == 0) return 3;
  if (slot[VLURLRequestHandlerKeySlot].length == 0 && slot[VLURLRequestHandlerPathSlot].length != 0) return 5;
  // The prefix alone must parse as the whole prefix; only its own steps run.
  const VLURLPart& prefix = slot[VLURLAdaptorPrefixSlot];
  uint32_t versionStart, versionEnd;
  if (adaptorPrefixEnd(Text{prefix.start, prefix.length}, &versionStart, &versionEnd) != prefix.length) return 1;
  return 0;
}

extern "C" uint32_t VLSizeURL_40(const VLURLParts* parts) {
  const VLURLPart* slot = parts->slots;
  uint32_t size = slot[VLURLAdaptorPrefixSlot].length + slot[VLURLApplicationNameSlot].length + 5;
  for (uint32_t i : {VLURLApplicationNumberSlot, VLURLRequestHandlerKeySlot, VLURLRequestHandlerPathSlot,
                     VLURLQueryStringSlot})
    if (slot[i].length) size += slot[i].length + 1;
  return size;
}

extern "C" void VLComposeURL_40(char* buffer, const VLURLParts* parts) {
  const VLURLPart* slot = parts->slots;
  char* out = buffer;
  auto put = [&out](const VLURLPart& part) {
    if (part.length) memcpy(out, part.start, part.length);
    out += part.length;
  };
  auto putAfter = [&](char separator, const VLURLPart& part) {
    if (!part.length) return;
    *out++ = separator;
    put(part);
  };
  put(slot[VLURLAdaptorPrefixSlot]);
  *out++ = '/';
  put(slot[VLURLApplicationNameSlot]);
  memcpy(out, ".vla", 4);
  out += 4;
  putAfter('/', slot[VLURLApplicationNumberSlot]);
  putAfter('/', slot[VLURLRequestHandlerKeySlot]);
  putAfter('/', slot[VLURLRequestHandlerPathSlot]);
  putAfter('?', slot[VLURLQueryStringSlot]);
  *out = '\0';
}
