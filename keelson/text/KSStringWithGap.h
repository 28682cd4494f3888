// The gap buffers that hold the text of mutable strings: KSCStringWithGap
// over bytes of the internal 8-bit encoding, KSUnicodeStringWithGap over
// 16-bit characters. A text of length n is the units [0, gapBegin) followed
// by [gapEnd, gapEnd + n - gapBegin) of a buffer of n + (gapEnd - gapBegin)
// units, so a run of insertions at one place moves nothing. A buffer is
// written in place only while canWriteIntoBuffer is set (a block the gap
// buffer allocated itself) and the gap buffer is not shared; a shared one is
// always packed (gap at the end), so it reads like a plain string.
#pragma once

#include <algorithm>
#include <cstring>

#include "keelson/text/KSSimpleString.h"

struct KSCStringWithGap : KSCString {
  KS_CLASS_FACE(KSCStringWithGap)
  uint32_t gapBegin;
  uint32_t gapEnd;
};

struct KSUnicodeStringWithGap : KSUnicodeString {
  KS_CLASS_FACE(KSUnicodeStringWithGap)
  uint32_t gapBegin;
  uint32_t gapEnd;
};

namespace ks {

// The 16-bit capacity field: capacities up to 32767 as they are, larger ones
// in steps of 256 above 32768 (rounded up), at most 8,421,120.
constexpr uint32_t encodeCapacity(uint32_t capacity) {
  if (capacity <= 32767) return capacity;
  uint64_t steps = (uint64_t(capacity) - 32768 + 255) / 256;
  return steps + 32768 > 65535 ? 65535 : static_cast<uint32_t>(32768 + steps);
}
constexpr uint32_t decodeCapacity(uint32_t field) { return field <= 32767 ? field : 32768 + 256 * (field - 32768); }

// Whether string is one of the two gap-buffer classes.
inline bool isGapBuffer(KSString* string) {
  return string && (string->isa == KSCStringWithGap::class_() || string->isa == KSUnicodeStringWithGap::class_());
}

// The messages only mutable strings send to their gap buffers; buffer is
// either class.

// Each of these calls the class's own operation directly (they are not
// meant to be overridden), and sends the message to anything else.

// Prepares an edit: afterwards the text is the old one without the deleted
// units at gapPosition, and the gap at gapPosition has room for the units
// that make the length requiredLength. Answers the gap buffer to use from
// now on: the receiver, or, when the receiver was shared, a new one that
// took over the caller's reference.
KSString* gapSetRequiredLength(KSString* buffer, uint32_t requiredLength, uint32_t gapPosition, uint32_t deleted,
                               BOOL extraRoom);
// Appends the range of string's text at the gap. Answers the gap buffer to
// use from now on: an 8-bit buffer given text it cannot hold as bytes of the
// internal encoding answers a 16-bit buffer with the same text (and the
// appended range) that took over the caller's reference.
KSString* gapCopyRange(KSString* buffer, KSRange range, KSString* string);
// Appends count bytes of the internal 8-bit encoding at the gap.
void gapCopyCString(KSString* buffer, uint32_t count, const char* bytes);
// Appends count characters at the gap (16-bit buffers only).
void gapCopyCharacters(KSString* buffer, uint32_t count, const unichar* characters);
// The common edit done at once: count units put at the gap of a buffer
// nobody else holds, when they fit in the gap and the buffer keeps its size;
// the same result as gapSetRequiredLength (with extra room) and a copy,
// which would move nothing here. Units inside the buffer's own text are
// fine. Answers false, having done nothing, when the edit is not of that
// kind or the units are not of the buffer's width.
// Defined below, inline: appending one unit at a time would spend most of
// its time on calls.
inline bool gapInsertInPlace(KSString* buffer, uint32_t at, const char* bytes, uint32_t count);
inline bool gapInsertInPlace(KSString* buffer, uint32_t at, const unichar* characters, uint32_t count);
// The same for bytes of the internal encoding put into a 16-bit buffer,
// widened as the buffer would read them from an 8-bit string.
inline bool gapInsertWidenedInPlace(KSString* buffer, uint32_t at, const char* bytes, uint32_t count);
// A new gap buffer of zone holding exactly length units (8-bit bytes of the
// internal encoding or 16-bit characters), its gap empty at the end and its
// capacity field capacity: what a mutable string of that capacity hands
// over on _copyAndRelease after being given the text. The caller owns it.
KSString* newPackedGapBuffer(KSZone* zone, const char* bytes, uint32_t length, uint32_t capacity);
KSString* newPackedGapBuffer(KSZone* zone, const unichar* characters, uint32_t length, uint32_t capacity);
// The length of the text: read directly from a gap buffer, asked of any
// other string.
uint32_t gapTextLength(KSString* string);
// Moves the gap behind the text.
inline void gapPack(KSString* buffer) { send<void>(buffer, sel<"_pack">()); }
// Whether the units at p lie inside the storage of the gap buffer.
bool gapBufferHolds(KSString* buffer, const void* p);
// The size of the storage in units (text and gap).
uint32_t gapBufferSize(KSString* buffer);

namespace gapdetail {

// gapInsertInPlace over either class, whose units are g->*storage and
// their count g->*length; put writes the count units at the pointer it is
// given. The size test is the one setRequiredLength makes before shrinking
// an owned block; the reference test reads the count as stringRetainCount
// does.
template <class G, class Unit, class Base, class Put>
inline bool insertInPlace(G* g, Unit* Base::*storage, uint32_t Base::*length, uint32_t at, uint32_t count, Put put) {
  namespace flags = cstringflags;
  uint32_t word = loadFlagWord(&g->_flags);
  uint32_t n = g->*length, gap = g->gapEnd - g->gapBegin;
  if (at != g->gapBegin || count > gap || !(word & flags::canWriteIntoBuffer)) return false;
  if ((word & stringRefsMask) || (word & flags::hasExternalRefCount)) return false;
  uint64_t size = uint64_t(n) + gap;
  if (size > std::max<uint64_t>(2 * (uint64_t(n) + count), decodeCapacity(word >> flags::capacityShift)))
    return false;
  put(g->*storage + at);
  g->gapBegin += count;
  g->*length += count;
  return true;
}

// Units of the buffer's own width, which may lie inside its text.
template <class Unit>
inline auto copyUnits(const Unit* units, uint32_t count) {
  return [units, count](Unit* into) {
    if (count == 1)
      *into = *units;
    else if (count)
      memmove(into, units, size_t(count) * sizeof(Unit));
  };
}

}  // namespace gapdetail

inline bool gapInsertInPlace(KSString* buffer, uint32_t at, const char* bytes, uint32_t count) {
  if (buffer->isa != KSCStringWithGap::class_()) return false;
  // Unchecked: the class was compared just before.
  return gapdetail::insertInPlace(asUnchecked<KSCStringWithGap>(buffer), &KSCStringWithGap::bytes,
                                  &KSCStringWithGap::numBytes, at, count, gapdetail::copyUnits(bytes, count));
}

inline bool gapInsertInPlace(KSString* buffer, uint32_t at, const unichar* characters, uint32_t count) {
  if (buffer->isa != KSUnicodeStringWithGap::class_()) return false;
  // Unchecked: the class was compared just before.
  return gapdetail::insertInPlace(asUnchecked<KSUnicodeStringWithGap>(buffer), &KSUnicodeStringWithGap::characters,
                                  &KSUnicodeStringWithGap::numCharacters, at, count,
                                  gapdetail::copyUnits(characters, count));
}

inline bool gapInsertWidenedInPlace(KSString* buffer, uint32_t at, const char* bytes, uint32_t count) {
  if (buffer->isa != KSUnicodeStringWithGap::class_()) return false;
  // Unchecked: the class was compared just before.
  return gapdetail::insertInPlace(asUnchecked<KSUnicodeStringWithGap>(buffer), &KSUnicodeStringWithGap::characters,
                                  &KSUnicodeStringWithGap::numCharacters, at, count, [bytes, count](unichar* into) {
                                    for (uint32_t i = 0; i < count; i++)
                                      into[i] = widenInternalByte(static_cast<unsigned char>(bytes[i]));
                                  });
}

}  // namespace ks
