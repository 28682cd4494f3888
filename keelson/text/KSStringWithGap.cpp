// The two gap-buffer classes, written once over their unit type. Logical
// index i lies at buffer position i below gapBegin and at i + (gapEnd -
// gapBegin) from there on; every read honours that mapping, and every
// operation inherited from the plain strings that reads the storage as one
// run packs the buffer first. Preparing an edit of a shared buffer never
// writes into the shared storage: it moves the text into a new block.
#include "keelson/text/KSStringWithGap.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <functional>

#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSStringEncoding.h"
#include "keelson/text/KSStringRefCount.h"

namespace {

namespace flags = ks::cstringflags;

// What differs between the two classes.
template <class G>
struct Units;
template <>
struct Units<KSCStringWithGap> {
  using Unit = char;
  static Unit*& storage(KSCStringWithGap* g) { return g->bytes; }
  static uint32_t& length(KSCStringWithGap* g) { return g->numBytes; }
  static unichar widen(Unit u) { return ks::widenInternalByte(static_cast<unsigned char>(u)); }
};
template <>
struct Units<KSUnicodeStringWithGap> {
  using Unit = unichar;
  static Unit*& storage(KSUnicodeStringWithGap* g) { return g->characters; }
  static uint32_t& length(KSUnicodeStringWithGap* g) { return g->numCharacters; }
  static unichar widen(Unit u) { return u; }
};

template <class G>
uint32_t gapOf(G* g) {
  return g->gapEnd - g->gapBegin;
}

template <class G>
uint32_t capacityOf(G* g) {
  return ks::decodeCapacity(ks::loadFlagWord(&g->_flags) >> flags::capacityShift);
}

template <class G>
void setCapacity(G* g, uint32_t capacity) {
  ks::replaceFlagBits(&g->_flags, ~0xFFFFu, ks::encodeCapacity(capacity) << flags::capacityShift);
}

// Copies the logical units [from, to) of a buffer laid out with the gap
// [gapBegin, gapBegin + gap) to out.
template <class Unit>
void copyLogical(const Unit* storage, uint32_t gapBegin, uint32_t gap, uint32_t from, uint32_t to, Unit* out) {
  if (from < gapBegin) {
    uint32_t end = std::min(to, gapBegin);
    if (end > from) memcpy(out, storage + from, size_t(end - from) * sizeof(Unit));
    out += end - from;
    from = end;
  }
  if (to > from) memcpy(out, storage + from + gap, size_t(to - from) * sizeof(Unit));
}

template <class Unit>
void moveUnits(Unit* storage, uint32_t from, uint32_t to, uint32_t count) {
  if (count && from != to) memmove(storage + to, storage + from, size_t(count) * sizeof(Unit));
}

// ---- Initialization.

template <class G>
id initWithCapacity(G* self, SEL, uint32_t capacity) {
  Units<G>::storage(self) = nullptr;
  Units<G>::length(self) = 0;
  self->gapBegin = self->gapEnd = 0;
  ks::clearFlagBits(&self->_flags, flags::freeWhenDone | flags::canWriteIntoBuffer);
  setCapacity(self, capacity);
  return self;
}

// The caller's buffer as the text, with an empty gap in front: it is never
// written, so the first edit copies it.
template <class G>
id initNoCopy(G* self, typename Units<G>::Unit* units, uint32_t length, BOOL freeWhenDone) {
  initWithCapacity(self, nullptr, 32);
  Units<G>::storage(self) = units;
  Units<G>::length(self) = length;
  if (freeWhenDone) ks::setFlagBits(&self->_flags, flags::freeWhenDone);
  return self;
}

id cInitNoCopyFree(KSCStringWithGap* self, SEL, char* bytes, uint32_t length, BOOL freeWhenDone) {
  return initNoCopy(self, bytes, length, freeWhenDone);
}
id cInitNoCopy(KSCStringWithGap* self, SEL, char* bytes, uint32_t length) {
  return initNoCopy(self, bytes, length, NO);
}
id unicodeInitNoCopyFree(KSUnicodeStringWithGap* self, SEL, unichar* characters, uint32_t length,
                         BOOL freeWhenDone) {
  return initNoCopy(self, characters, length, freeWhenDone);
}
id unicodeInitNoCopy(KSUnicodeStringWithGap* self, SEL, unichar* characters, uint32_t length) {
  return initNoCopy(self, characters, length, YES);
}

// ---- Preparing an edit.

template <class G>
KSString* setRequiredLength(G* self, SEL, uint32_t required, uint32_t gapPosition, uint32_t deleted,
                            BOOL extraRoom) {
  using Unit = typename Units<G>::Unit;
  uint32_t n = Units<G>::length(self);
  assert(uint64_t(gapPosition) + deleted <= n);

  // A shared buffer is left to its other holders: a new gap buffer reads the
  // same storage and never writes it, so the text moves into a block of its
  // own below. The receiver is released only once the text has been moved.
  G* shared = nullptr;
  G* g = self;
  if (ks::stringRetainCount(self, &self->_flags, flags::hasExternalRefCount) > 1) {
    g = G::class_()->allocWithZone(KSZoneFromPointer(self));
    initWithCapacity(g, nullptr, capacityOf(self));
    Units<G>::storage(g) = Units<G>::storage(self);
    Units<G>::length(g) = n;
    g->gapBegin = self->gapBegin;
    g->gapEnd = self->gapEnd;
    shared = self;
  }

  Unit* storage = Units<G>::storage(g);
  uint32_t oldGapBegin = g->gapBegin, oldGap = gapOf(g);
  uint64_t size = uint64_t(n) + oldGap;
  uint32_t capacity = capacityOf(g);
  uint64_t wanted = extraRoom ? std::max<uint64_t>(uint64_t(required) * 3 / 2, capacity) : required;
  wanted = std::min<uint64_t>(wanted, UINT32_MAX);
  bool writable = ks::loadFlagWord(&g->_flags) & flags::canWriteIntoBuffer;
  uint32_t rest = n - gapPosition - deleted;  // units after the deleted ones

  uint64_t newSize = size;
  if (size == 0 && required == 0) {
    // Nothing to hold and nothing held.
  } else if (!writable || size < required) {
    newSize = wanted;
    Unit* block = nullptr;
    if (newSize) {
      block = static_cast<Unit*>(KSZoneMalloc(KSZoneFromPointer(g), size_t(newSize) * sizeof(Unit)));
      copyLogical(storage, oldGapBegin, oldGap, 0, gapPosition, block);
      copyLogical(storage, oldGapBegin, oldGap, gapPosition + deleted, n, block + (newSize - rest));
    }
    if (storage && (ks::loadFlagWord(&g->_flags) & flags::freeWhenDone)) _KSGenericFree(storage);
    Units<G>::storage(g) = block;
    if (block)
      ks::setFlagBits(&g->_flags, flags::freeWhenDone | flags::canWriteIntoBuffer);
    else
      ks::clearFlagBits(&g->_flags, flags::freeWhenDone | flags::canWriteIntoBuffer);
  } else {
    // Owned and large enough: move the text inside the block, shrinking it
    // afterwards when it is much larger than needed.
    if (size > std::max<uint64_t>(2 * uint64_t(required), capacity) || (!extraRoom && size > required))
      newSize = wanted;
    // Logical i below gapPosition goes to i; from gapPosition + deleted on it
    // goes to i + newSize - n. Moved in this order, no unit still to be
    // moved is overwritten (newSize never exceeds size here).
    int64_t shift = int64_t(newSize) - n;
    if (gapPosition > oldGapBegin)  // units that were after the old gap and now go before the new one
      moveUnits(storage, oldGapBegin + oldGap, oldGapBegin, gapPosition - oldGapBegin);
    uint32_t afterStart = gapPosition + deleted;
    if (afterStart < oldGapBegin)  // units that were before the old gap and now go after the new one
      moveUnits(storage, afterStart, static_cast<uint32_t>(afterStart + shift), oldGapBegin - afterStart);
    uint32_t tailStart = std::max(afterStart, oldGapBegin);
    if (tailStart < n)
      moveUnits(storage, tailStart + oldGap, static_cast<uint32_t>(tailStart + shift), n - tailStart);
    if (newSize != size) {
      if (newSize == 0) {
        _KSGenericFree(storage);
        Units<G>::storage(g) = nullptr;
        ks::clearFlagBits(&g->_flags, flags::freeWhenDone | flags::canWriteIntoBuffer);
      } else {
        Units<G>::storage(g) = static_cast<Unit*>(KSZoneRealloc(nullptr, storage, size_t(newSize) * sizeof(Unit)));
      }
    }
  }

  g->gapBegin = gapPosition;
  g->gapEnd = static_cast<uint32_t>(newSize - rest);
  Units<G>::length(g) = n - deleted;
  if (shared) shared->release();
  return g;
}

// ---- Filling the gap.

template <class G>
void grow(G* self, uint32_t count) {
  assert(count <= gapOf(self));
  self->gapBegin += count;
  Units<G>::length(self) += count;
}

// The 8-bit buffer turned 16-bit: same layout, same text, the range of
// string appended. Answers the new buffer, which takes over the caller's
// reference; the receiver is released.
KSString* widenAndCopyRange(KSCStringWithGap* self, KSRange range, KSString* string) {
  auto* wide = KSUnicodeStringWithGap::class_()->allocWithZone(KSZoneFromPointer(self));
  initWithCapacity(wide, nullptr, capacityOf(self));
  uint32_t n = self->numBytes, size = n + gapOf(self);
  auto* block = static_cast<unichar*>(KSZoneMalloc(KSZoneFromPointer(self), size_t(size) * sizeof(unichar)));
  for (uint32_t i = 0; i < self->gapBegin; i++) block[i] = Units<KSCStringWithGap>::widen(self->bytes[i]);
  for (uint32_t i = self->gapEnd; i < size; i++) block[i] = Units<KSCStringWithGap>::widen(self->bytes[i]);
  wide->characters = block;
  wide->numCharacters = n;
  wide->gapBegin = self->gapBegin;
  wide->gapEnd = self->gapEnd;
  ks::setFlagBits(&wide->_flags, flags::freeWhenDone | flags::canWriteIntoBuffer);
  string->getCharacters_range(block + wide->gapBegin, range);
  grow(wide, range.length);
  self->release();
  return wide;
}

KSString* cCopyRange(KSCStringWithGap* self, SEL, KSRange range, KSString* string) {
  if (range.length == 0) return self;
  uint32_t filled = 0;
  if (!string->getBytes_maxLength_filledLength_encoding_allowLossyConversion_range_remainingRange(
          self->bytes + self->gapBegin, range.length, &filled, _KSCStringEncoding, NO, range, nullptr) ||
      filled != range.length)
    // The text has characters the internal encoding lacks: the bytes it did
    // write are not text, so the whole buffer goes 16-bit instead.
    return widenAndCopyRange(self, range, string);
  grow(self, range.length);
  return self;
}

KSString* unicodeCopyRange(KSUnicodeStringWithGap* self, SEL, KSRange range, KSString* string) {
  if (range.length == 0) return self;
  string->getCharacters_range(self->characters + self->gapBegin, range);
  grow(self, range.length);
  return self;
}

void cCopyCString(KSCStringWithGap* self, SEL, uint32_t count, const char* bytes) {
  if (count) memcpy(self->bytes + self->gapBegin, bytes, count);
  grow(self, count);
}

void unicodeCopyCString(KSUnicodeStringWithGap* self, SEL, uint32_t count, const char* bytes) {
  unichar* out = self->characters + self->gapBegin;
  for (uint32_t i = 0; i < count; i++) out[i] = ks::widenInternalByte(static_cast<unsigned char>(bytes[i]));
  grow(self, count);
}

void unicodeCopyCharacters(KSUnicodeStringWithGap* self, SEL, uint32_t count, const unichar* characters) {
  if (count) memcpy(self->characters + self->gapBegin, characters, size_t(count) * sizeof(unichar));
  grow(self, count);
}

template <class G>
KSString* newPacked(KSZone* zone, const typename Units<G>::Unit* units, uint32_t length, uint32_t capacity) {
  using Unit = typename Units<G>::Unit;
  G* g = G::class_()->allocWithZone(zone);
  initWithCapacity(g, nullptr, capacity);
  auto* block = static_cast<Unit*>(KSZoneMalloc(KSZoneFromPointer(g), size_t(length) * sizeof(Unit)));
  memcpy(block, units, size_t(length) * sizeof(Unit));
  Units<G>::storage(g) = block;
  Units<G>::length(g) = length;
  g->gapBegin = g->gapEnd = length;
  ks::setFlagBits(&g->_flags, flags::freeWhenDone | flags::canWriteIntoBuffer);
  return g;
}

template <class G>
void pack(G* self) {
  uint32_t n = Units<G>::length(self);
  if (self->gapBegin == n) return;
  moveUnits(Units<G>::storage(self), self->gapEnd, self->gapBegin, n - self->gapBegin);
  self->gapEnd += n - self->gapBegin;
  self->gapBegin = n;
}

template <class G>
void packMethod(G* self, SEL) {
  pack(self);
}

// ---- Reading through the gap.

template <class G>
unichar characterAtIndex(G* self, SEL _cmd, uint32_t index) {
  if (index >= Units<G>::length(self)) ks::raiseOutOfBounds(self, _cmd);
  uint32_t at = index < self->gapBegin ? index : index + gapOf(self);
  return Units<G>::widen(Units<G>::storage(self)[at]);
}

template <class G>
void getCharactersRange(G* self, SEL _cmd, unichar* buffer, KSRange range) {
  if (!ks::rangeWithin(range, Units<G>::length(self))) ks::raiseOutOfBounds(self, _cmd);
  const auto* storage = Units<G>::storage(self);
  uint32_t gap = gapOf(self);
  for (uint32_t i = 0; i < range.length; i++) {
    uint32_t index = range.location + i;
    buffer[i] = Units<G>::widen(storage[index < self->gapBegin ? index : index + gap]);
  }
}

void unicodeGetCharactersRange(KSUnicodeStringWithGap* self, SEL _cmd, unichar* buffer, KSRange range) {
  if (!ks::rangeWithin(range, self->numCharacters)) ks::raiseOutOfBounds(self, _cmd);
  copyLogical<unichar>(self->characters, self->gapBegin, gapOf(self), range.location, range.location + range.length,
                       buffer);
}

// Bytes of the internal encoding come straight from both sides of the gap;
// anything else is converted from the packed text.
BOOL cGetBytes(KSCStringWithGap* self, SEL _cmd, void* buffer, uint32_t maxLength, uint32_t* filledLength,
               KSStringEncoding encoding, BOOL lossy, KSRange range, KSRange* remainingRange) {
  if (encoding != _KSCStringEncoding) {
    pack(self);
    return ks::sendSuper<BOOL>(&KSCStringWithGap::_obrt_class, self, _cmd, buffer, maxLength, filledLength, encoding,
                               lossy, range, remainingRange);
  }
  if (!ks::rangeWithin(range, self->numBytes)) ks::raiseOutOfBounds(self, _cmd);
  uint32_t n = std::min(maxLength, range.length);
  if (buffer && n)
    copyLogical(self->bytes, self->gapBegin, gapOf(self), range.location, range.location + n,
                static_cast<char*>(buffer));
  if (filledLength) *filledLength = n;
  if (remainingRange) *remainingRange = KSMakeRange(range.location + n, range.length - n);
  return YES;
}

// The packed bytes; an empty buffer without storage still has bytes, none.
const char* cFastCStringContents(KSCStringWithGap* self, SEL) {
  pack(self);
  return self->bytes ? self->bytes : "";
}

// Operations inherited from the plain classes that read the storage as one
// run: the buffer is packed first (a no-op when it already is, as every
// shared buffer is).
template <class G, class R, class... A>
R packThenSuper(G* self, SEL _cmd, A... args) {
  pack(self);
  return ks::sendSuper<R>(&G::_obrt_class, self, _cmd, args...);
}

}  // namespace

bool ks::gapBufferHolds(KSString* buffer, const void* p) {
  auto within = [p](const void* start, size_t bytes) {
    std::less_equal<const void*> le;
    std::less<const void*> lt;
    const char* s = static_cast<const char*>(start);
    return start && le(start, p) && lt(p, s + bytes);
  };
  if (buffer->isa == KSCStringWithGap::class_()) {
    auto* g = ks::as<KSCStringWithGap>(buffer);
    return within(g->bytes, size_t(g->numBytes) + gapOf(g));
  }
  if (buffer->isa == KSUnicodeStringWithGap::class_()) {
    auto* g = ks::as<KSUnicodeStringWithGap>(buffer);
    return within(g->characters, (size_t(g->numCharacters) + gapOf(g)) * sizeof(unichar));
  }
  return false;
}

namespace {

KSCStringWithGap* asNarrow(KSString* s) {
  return s->isa == KSCStringWithGap::class_() ? ks::as<KSCStringWithGap>(s) : nullptr;
}
KSUnicodeStringWithGap* asWide(KSString* s) {
  return s->isa == KSUnicodeStringWithGap::class_() ? ks::as<KSUnicodeStringWithGap>(s) : nullptr;
}

}  // namespace

KSString* ks::gapSetRequiredLength(KSString* buffer, uint32_t requiredLength, uint32_t gapPosition, uint32_t deleted,
                                   BOOL extraRoom) {
  if (auto* g = asNarrow(buffer)) return setRequiredLength(g, nullptr, requiredLength, gapPosition, deleted, extraRoom);
  if (auto* g = asWide(buffer)) return setRequiredLength(g, nullptr, requiredLength, gapPosition, deleted, extraRoom);
  return send<KSString*>(buffer, sel<"_setRequiredLength:gapPosition:delete:extraRoom:">(), requiredLength,
                         gapPosition, deleted, extraRoom);
}

KSString* ks::gapCopyRange(KSString* buffer, KSRange range, KSString* string) {
  if (auto* g = asNarrow(buffer)) return cCopyRange(g, nullptr, range, string);
  if (auto* g = asWide(buffer)) return unicodeCopyRange(g, nullptr, range, string);
  return send<KSString*>(buffer, sel<"_copyToGapRange:fromString:">(), range, string);
}

void ks::gapCopyCString(KSString* buffer, uint32_t count, const char* bytes) {
  if (auto* g = asNarrow(buffer)) return cCopyCString(g, nullptr, count, bytes);
  if (auto* g = asWide(buffer)) return unicodeCopyCString(g, nullptr, count, bytes);
  send<void>(buffer, sel<"_copyToGapLength:fromCString:">(), count, bytes);
}

void ks::gapCopyCharacters(KSString* buffer, uint32_t count, const unichar* characters) {
  if (auto* g = asWide(buffer)) return unicodeCopyCharacters(g, nullptr, count, characters);
  send<void>(buffer, sel<"_copyToGapLength:fromCharacters:">(), count, characters);
}

KSString* ks::newPackedGapBuffer(KSZone* zone, const char* bytes, uint32_t length, uint32_t capacity) {
  return newPacked<KSCStringWithGap>(zone, bytes, length, capacity);
}

KSString* ks::newPackedGapBuffer(KSZone* zone, const unichar* characters, uint32_t length, uint32_t capacity) {
  return newPacked<KSUnicodeStringWithGap>(zone, characters, length, capacity);
}

uint32_t ks::gapTextLength(KSString* string) {
  if (auto* g = asNarrow(string)) return g->numBytes;
  if (auto* g = asWide(string)) return g->numCharacters;
  return string->length();
}

uint32_t ks::gapBufferSize(KSString* buffer) {
  if (buffer->isa == KSCStringWithGap::class_()) {
    auto* g = ks::as<KSCStringWithGap>(buffer);
    return g->numBytes + gapOf(g);
  }
  if (buffer->isa == KSUnicodeStringWithGap::class_()) {
    auto* g = ks::as<KSUnicodeStringWithGap>(buffer);
    return g->numCharacters + gapOf(g);
  }
  return 0;
}

KS_CLASS_DEFINITION(KSCStringWithGap, KSCString);
KS_REGISTER_CLASS(
    KSCStringWithGap,
    {
        ks::method<initWithCapacity<KSCStringWithGap>>("initWithCapacity:"),
        ks::method<cInitNoCopyFree>("initWithCStringNoCopy:length:freeWhenDone:"),
        ks::method<cInitNoCopy>("initWithCStringNoCopy:length:"),
        ks::method<setRequiredLength<KSCStringWithGap>>("_setRequiredLength:gapPosition:delete:extraRoom:"),
        ks::method<cCopyRange>("_copyToGapRange:fromString:"),
        ks::method<cCopyCString>("_copyToGapLength:fromCString:"),
        ks::method<packMethod<KSCStringWithGap>>("_pack"),
        ks::method<characterAtIndex<KSCStringWithGap>>("characterAtIndex:"),
        ks::method<getCharactersRange<KSCStringWithGap>>("getCharacters:range:"),
        ks::method<cGetBytes>("getBytes:maxLength:filledLength:encoding:allowLossyConversion:range:remainingRange:"),
        ks::method<cFastCStringContents>("_fastCStringContents"),
        ks::method<packThenSuper<KSCStringWithGap, id, KSZone*>>("copyWithZone:"),
        ks::method<packThenSuper<KSCStringWithGap, BOOL, id>>("isEqual:"),
        ks::method<packThenSuper<KSCStringWithGap, BOOL, KSString*>>("isEqualToString:"),
        ks::method<packThenSuper<KSCStringWithGap, KSComparisonResult, KSString*, KSStringCompareOptions, KSRange>>(
            "compare:options:range:"),
        ks::method<packThenSuper<KSCStringWithGap, BOOL, KSString*>>("hasPrefix:"),
        ks::method<packThenSuper<KSCStringWithGap, BOOL, KSString*>>("hasSuffix:"),
        ks::method<packThenSuper<KSCStringWithGap, uint32_t>>("hash"),
        ks::method<packThenSuper<KSCStringWithGap, KSString*, KSRange, KSZone*>>("_newSubstringWithRange:zone:"),
        ks::method<packThenSuper<KSCStringWithGap, KSString*, KSString*>>("stringByAppendingString:"),
    },
    {}, {ks::ivar<&KSCStringWithGap::gapBegin>("gapBegin"), ks::ivar<&KSCStringWithGap::gapEnd>("gapEnd")});

KS_CLASS_DEFINITION(KSUnicodeStringWithGap, KSUnicodeString);
KS_REGISTER_CLASS(
    KSUnicodeStringWithGap,
    {
        ks::method<initWithCapacity<KSUnicodeStringWithGap>>("initWithCapacity:"),
        ks::method<unicodeInitNoCopyFree>("initWithCharactersNoCopy:length:freeWhenDone:"),
        ks::method<unicodeInitNoCopy>("initWithCharactersNoCopy:length:"),
        ks::method<setRequiredLength<KSUnicodeStringWithGap>>("_setRequiredLength:gapPosition:delete:extraRoom:"),
        ks::method<unicodeCopyRange>("_copyToGapRange:fromString:"),
        ks::method<unicodeCopyCString>("_copyToGapLength:fromCString:"),
        ks::method<unicodeCopyCharacters>("_copyToGapLength:fromCharacters:"),
        ks::method<packMethod<KSUnicodeStringWithGap>>("_pack"),
        ks::method<characterAtIndex<KSUnicodeStringWithGap>>("characterAtIndex:"),
        ks::method<unicodeGetCharactersRange>("getCharacters:range:"),
        ks::method<packThenSuper<KSUnicodeStringWithGap, BOOL, void*, uint32_t, uint32_t*, KSStringEncoding, BOOL,
                                 KSRange, KSRange*>>(
            "getBytes:maxLength:filledLength:encoding:allowLossyConversion:range:remainingRange:"),
        ks::method<packThenSuper<KSUnicodeStringWithGap, const unichar*>>("_characters"),
        ks::method<packThenSuper<KSUnicodeStringWithGap, id, KSZone*>>("copyWithZone:"),
        ks::method<packThenSuper<KSUnicodeStringWithGap, BOOL, KSString*>>("isEqualToString:"),
        ks::method<packThenSuper<KSUnicodeStringWithGap, KSComparisonResult, KSString*, KSStringCompareOptions,
                                 KSRange>>("compare:options:range:"),
        ks::method<packThenSuper<KSUnicodeStringWithGap, uint32_t>>("hash"),
        ks::method<packThenSuper<KSUnicodeStringWithGap, KSString*, KSRange, KSZone*>>(
            "_newSubstringWithRange:zone:"),
        ks::method<packThenSuper<KSUnicodeStringWithGap, KSString*, KSString*>>("stringByAppendingString:"),
    },
    {},
    {ks::ivar<&KSUnicodeStringWithGap::gapBegin>("gapBegin"), ks::ivar<&KSUnicodeStringWithGap::gapEnd>("gapEnd")});
