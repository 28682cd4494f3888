// The three small immutable character sets: a range (members low to
// high - 1), a sorted list of up to 64 characters (repeats kept and
// counted), and the complement of another set (its realset, retained and
// never mutable). Each answers copies with itself retained.
#include <cstdlib>
#include <cstring>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/text/KSCharacterSetClasses.h"
#include "keelson/text/KSSetStruct.h"

namespace {

using ks::sel;
using namespace ks::charset;

id retainedSelf(KSCharacterSet* self, SEL, KSZone*) { return KSRetain(self); }
BOOL isEmptyByCount(KSCharacterSet* self, SEL) { return self->count() == 0; }
id bitmapOfMutableCopy(KSCharacterSet* self, SEL) {
  KSCharacterSet* copy = self->mutableCopy();
  KSData* bitmap = copy->bitmapRepresentation();
  KSRelease(copy);
  return bitmap;
}

// ---- Range.

using Range = KSImmutableRangeCharacterSet;

BOOL rangeIsMember(Range* self, SEL, unichar c) { return self->low <= c && c < self->high; }
uint32_t rangeCount(Range* self, SEL) { return self->high > self->low ? uint32_t(self->high - self->low) : 0; }
id rangeMutableCopy(Range* self, SEL, KSZone*) {
  return newConcreteSetWithRange(KSRange{self->low, rangeCount(self, nullptr)}, true);
}
BOOL rangeIsEqual(Range* self, SEL cmd, id other) {
  if (self == other) return YES;
  if (other && static_cast<KSObject*>(other)->isa == Range::class_()) {
    auto* r = static_cast<Range*>(other);
    return r->low == self->low && r->high == self->high;
  }
  return ks::sendSuper<BOOL>(&Range::_obrt_class, self, cmd, other);
}
Class rangeClassForCoder(Range*, SEL) { return Range::class_(); }
void rangeEncode(Range* self, SEL, KSCoder* coder) {
  int32_t first = int32_t(uint32_t(self->low) | (uint32_t(self->high) << 16)), second = self->high;
  coder->encodeValueOfObrtType_at("i", &first);
  coder->encodeValueOfObrtType_at("i", &second);
}
id rangeDecode(Range* self, SEL, KSCoder* coder) {
  int32_t first = 0, second = 0;
  coder->decodeValueOfObrtType_at("i", &first);
  coder->decodeValueOfObrtType_at("i", &second);
  self->low = uint16_t(first);
  self->high = uint16_t(second);
  return self;
}

// ---- String.

using Chars = KSImmutableStringCharacterSet;

BOOL charsIsMember(Chars* self, SEL, unichar c) {
  for (uint32_t i = 0; i < self->numChars; i++)
    if (self->buffer[i] == c) return YES;
  return NO;
}
uint32_t charsCount(Chars* self, SEL) { return self->numChars; }
id charsMutableCopy(Chars* self, SEL, KSZone*) {
  auto* set = newConcreteSet(nullptr, 0, true);
  for (uint32_t i = 0; i < self->numChars; i++) setBit(set->bits, self->buffer[i]);
  return set;
}
BOOL charsIsEqual(Chars* self, SEL cmd, id other) {
  if (self == other) return YES;
  if (other && static_cast<KSObject*>(other)->isa == Chars::class_()) {
    auto* s = static_cast<Chars*>(other);
    return s->numChars == self->numChars && memcmp(s->buffer, self->buffer, self->numChars * sizeof(unichar)) == 0;
  }
  return ks::sendSuper<BOOL>(&Chars::_obrt_class, self, cmd, other);
}
// An autoreleased string set of the first 64 entries of the array, each a
// string read by KSParseIntegerFromString; other entries and codes above
// U+FFFF are left out.
id charsWithArray(Class, SEL, KSArray* array) {
  auto* set = static_cast<Chars*>(KSAllocateObject(Chars::class_(), 0, nullptr));
  uint32_t n = array ? array->count() : 0;
  for (uint32_t i = 0; i < n && i < KSStringCharacterSetCapacity; i++) {
    id entry = array->objectAtIndex(i);
    if (!ks::send<BOOL>(entry, sel<"isKindOfClass:">(), KSString::class_())) continue;
    uint32_t code = KSParseIntegerFromString(static_cast<KSString*>(entry));
    if (code <= 0xFFFF) set->buffer[set->numChars++] = unichar(code);
  }
  qsort(set->buffer, set->numChars, sizeof(unichar), chcompar);
  return KSAutorelease(set);
}
Class charsClassForCoder(Chars*, SEL) { return Chars::class_(); }
void charsEncode(Chars* self, SEL, KSCoder* coder) {
  coder->encodePropertyList(KSString::class_()->stringWithCharacters_length(self->buffer, self->numChars));
}
// At most 64 characters of the decoded string are taken.
id charsDecode(Chars* self, SEL, KSCoder* coder) {
  id plist = coder->decodePropertyList();
  if (plist && ks::send<BOOL>(plist, sel<"isKindOfClass:">(), KSString::class_())) {
    auto* string = static_cast<KSString*>(plist);
    uint32_t n = string->length();
    if (n > KSStringCharacterSetCapacity) n = KSStringCharacterSetCapacity;
    string->getCharacters_range(self->buffer, KSRange{0, n});
    qsort(self->buffer, n, sizeof(unichar), chcompar);
    self->numChars = uint16_t(n);
  }
  return self;
}

// ---- Inverted.

using Inverted = KSInvertedCharacterSet;

// Without a set to complement there is no inverted set.
id invertedInit(Inverted* self, SEL) {
  KSDeallocateObject(self);
  return nil;
}
// A mutable set is copied, so later changes to it do not reach the inverse.
id invertedInitWithSet(Inverted* self, SEL, KSCharacterSet* set) {
  if (!set) return invertedInit(self, nullptr);
  if (set->isMutable()) {
    self->realset = ks::send<KSCharacterSet*>(set, sel<"copyWithZone:">(), (KSZone*)nullptr);
    self->realset->makeImmutable();
  } else {
    self->realset = KSRetain(set);
  }
  return self;
}
BOOL invertedIsMember(Inverted* self, SEL, unichar c) { return !self->realset->characterIsMember(c); }
uint32_t invertedCount(Inverted* self, SEL) { return 65536 - self->realset->count(); }
BOOL invertedIsEmpty(Inverted* self, SEL) { return self->realset->count() == 65536; }
id invertedInverse(Inverted* self, SEL) { return self->realset; }
id invertedMutableCopy(Inverted* self, SEL, KSZone*) {
  KSMutableCharacterSet* copy = self->realset->mutableCopy();
  copy->invert();
  return copy;
}
id invertedBitmap(Inverted* self, SEL) {
  KSData* theirs = self->realset->bitmapRepresentation();
  uint8_t bits[KSCharacterSetBitmapSize] = {};
  uint32_t n = theirs->length() < KSCharacterSetBitmapSize ? theirs->length() : KSCharacterSetBitmapSize;
  memcpy(bits, theirs->bytes(), n);
  for (uint8_t& b : bits) b = uint8_t(~b);
  return KSData::class_()->dataWithBytes_length(bits, KSCharacterSetBitmapSize);
}
BOOL invertedIsEqual(Inverted* self, SEL cmd, id other) {
  if (self == other) return YES;
  if (other && static_cast<KSObject*>(other)->isa == Inverted::class_() &&
      static_cast<Inverted*>(other)->realset == self->realset)
    return YES;
  return ks::sendSuper<BOOL>(&Inverted::_obrt_class, self, cmd, other);
}
void invertedDealloc(Inverted* self, SEL) {
  KSRelease(self->realset);
  ks::sendSuper<void>(&Inverted::_obrt_class, self, sel<"dealloc">());
}

}  // namespace

KS_CLASS_DEFINITION(KSImmutableRangeCharacterSet, KSCharacterSet);
KS_REGISTER_CLASS(KSImmutableRangeCharacterSet,
                  {
                      ks::method<rangeIsMember>("characterIsMember:"),
                      ks::method<rangeCount>("count"),
                      ks::method<isEmptyByCount>("isEmpty"),
                      ks::method<retainedSelf>("copyWithZone:"),
                      ks::method<rangeMutableCopy>("mutableCopyWithZone:"),
                      ks::method<bitmapOfMutableCopy>("bitmapRepresentation"),
                      ks::method<rangeIsEqual>("isEqual:"),
                      ks::method<rangeClassForCoder>("classForCoder"),
                      ks::method<rangeEncode>("encodeWithCoder:"),
                      ks::method<rangeDecode>("initWithCoder:"),
                  },
                  {}, {ks::ivar<&Range::low>("low"), ks::ivar<&Range::high>("high")});

KS_CLASS_DEFINITION(KSImmutableStringCharacterSet, KSCharacterSet);
KS_REGISTER_CLASS(KSImmutableStringCharacterSet,
                  {
                      ks::method<charsIsMember>("characterIsMember:"),
                      ks::method<charsCount>("count"),
                      ks::method<isEmptyByCount>("isEmpty"),
                      ks::method<retainedSelf>("copyWithZone:"),
                      ks::method<charsMutableCopy>("mutableCopyWithZone:"),
                      ks::method<bitmapOfMutableCopy>("bitmapRepresentation"),
                      ks::method<charsIsEqual>("isEqual:"),
                      ks::method<charsClassForCoder>("classForCoder"),
                      ks::method<charsEncode>("encodeWithCoder:"),
                      ks::method<charsDecode>("initWithCoder:"),
                  },
                  {ks::method<charsWithArray>("_immutableStringCharacterSetWithArray:")},
                  {ks::ivar<&Chars::numChars>("numChars")});

KS_CLASS_DEFINITION(KSInvertedCharacterSet, KSCharacterSet);
KS_REGISTER_CLASS(KSInvertedCharacterSet,
                  {
                      ks::method<invertedInit>("init"),
                      ks::method<invertedInitWithSet>("initWithCharacterSet:"),
                      ks::method<invertedIsMember>("characterIsMember:"),
                      ks::method<invertedCount>("count"),
                      ks::method<invertedIsEmpty>("isEmpty"),
                      ks::method<retainedSelf>("copyWithZone:"),
                      ks::method<invertedInverse>("invertedSet"),
                      ks::method<invertedMutableCopy>("mutableCopyWithZone:"),
                      ks::method<invertedBitmap>("bitmapRepresentation"),
                      ks::method<invertedIsEqual>("isEqual:"),
                      ks::method<invertedDealloc>("dealloc"),
                  },
                  {}, {ks::ivar<&Inverted::realset>("realset")});
