// The table of a parser's 8-bit token strings. Entries are probed in turn
// from the one the top bits of the hash pick (a hash made by multiplying
// mixes its top bits best), and the table doubles before it is three
// quarters full; nothing is ever removed, the table goes whole.
#include "keelson/objects/KSParserStrings.h"

#include <cstring>

#include "keelson/os/KSZone.h"
#include "keelson/text/KSPlaceholderString.h"
#include "keelson/text/KSSimpleCString.h"
#include "keelson/text/KSStringBlock.h"

namespace {

using Entry = _KSParserStrings::Entry;

// Whether n bytes at a and b are the same; tokens are short, and a loop
// costs less than the call to memcmp.
inline bool sameBytes(const char* a, const char* b, uint32_t n) {
  if (n > 16) return memcmp(a, b, n) == 0;
  for (uint32_t i = 0; i < n; i++)
    if (a[i] != b[i]) return false;
  return true;
}

Entry* newEntries(KSZone* zone, uint32_t capacity) {
  return static_cast<Entry*>(KSZoneCalloc(zone, capacity, sizeof(Entry)));
}

void grow(_KSParserStrings* self) {
  uint32_t capacity = 2 * (self->mask + 1);
  KSZone* zone = self->zone();
  Entry* entries = newEntries(zone, capacity);
  for (uint32_t i = 0; i <= self->mask; i++) {
    const Entry& e = self->entries[i];
    if (!e.string) continue;
    uint32_t at = e.hash >> (self->shift - 1);
    while (entries[at].string) at = (at + 1) & (capacity - 1);
    entries[at] = e;
  }
  KSZoneFree(zone, self->entries);
  self->entries = entries;
  self->mask = capacity - 1;
  self->shift--;
}

void dealloc(_KSParserStrings* self, SEL) {
  // The parser's reference to each string, which the table held.
  for (uint32_t i = 0; i <= self->mask; i++)
    if (KSString* s = self->entries[i].string) s->release();
  ks::releaseStringBlock(self->block);
  KSZoneFree(self->zone(), self->entries);
  ks::sendSuper<void>(&_KSParserStrings::_obrt_class, self, ks::sel<"dealloc">());
}

}  // namespace

_KSParserStrings* ks::parser::newStrings(KSZone* zone, uint32_t expected) {
  uint32_t capacity = 16, shift = 28;
  while (capacity < expected + expected / 3 && capacity < (1u << 30)) {
    capacity *= 2;
    shift--;
  }
  _KSParserStrings* self = _KSParserStrings::class_()->allocWithZone(zone)->init();
  self->entries = newEntries(zone, capacity);
  self->mask = capacity - 1;
  self->shift = shift;
  self->count = 0;
  self->block = nullptr;
  self->stringZone = zone;
  return self;
}

KSString* ks::parser::newString(_KSParserStrings* self, const char* bytes, uint32_t count) {
  // Blocks are of the default zone, which is what their strings answer.
  if (!self->stringZone || self->stringZone == KSDefaultMallocZone())
    return ks::newBlockCString(&self->block, bytes, count);
  return _KSNewInlineCString(bytes, count, self->stringZone);
}

Entry* ks::parser::stringEntry(_KSParserStrings* self, const char* bytes, uint32_t count, uint32_t hash) {
  for (uint32_t at = hash >> self->shift;; at = (at + 1) & self->mask) {
    Entry* e = &self->entries[at];
    if (!e->string) return e;
    const char* kept;
    uint32_t length;
    if (e->hash == hash && e->length == count && ks::storedBytes(e->string, &kept, &length) &&
        sameBytes(kept, bytes, count))
      return e;
  }
}

void ks::parser::fillEntry(_KSParserStrings* self, Entry* entry, KSString* string, uint32_t count, uint32_t hash) {
  *entry = {string, count, hash};
  self->count++;
  if (self->count > (self->mask + 1) / 4 * 3) grow(self);
}

KS_CLASS_DEFINITION(_KSParserStrings, KSObject);
KS_REGISTER_CLASS(_KSParserStrings, {ks::method<dealloc>("dealloc")}, {});
