// The general character set: an 8192-byte bitmap owned by the set. Sets
// made through the mutable side carry the mutable flag; makeImmutable
// clears it, and a mutation of a set without it raises, so an immutable
// set handed out (an inverted set's realset, a copy) never changes.
#include <cstdlib>
#include <cstring>

#include "keelson/collections/KSData.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSCharacterSetClasses.h"

namespace ks::charset {

KSConcreteMutableCharacterSet* newConcreteSet(const void* bitmap, uint32_t length, bool isMutable) {
  auto* set = static_cast<KSConcreteMutableCharacterSet*>(
      KSAllocateObject(KSConcreteMutableCharacterSet::class_(), 0, nullptr));
  set->bits = static_cast<uint8_t*>(calloc(1, KSCharacterSetBitmapSize));
  if (bitmap) memcpy(set->bits, bitmap, length < KSCharacterSetBitmapSize ? length : KSCharacterSetBitmapSize);
  set->isMutable_ = isMutable;
  return set;
}

KSConcreteMutableCharacterSet* newConcreteSetWithRange(KSRange range, bool isMutable) {
  auto* set = newConcreteSet(nullptr, 0, isMutable);
  if (range.location == 0x7FFFFFFF) return set;
  for (uint64_t c = range.location, end = uint64_t(range.location) + range.length; c < end && c <= 0xFFFF; c++)
    setBit(set->bits, uint32_t(c));
  return set;
}

}  // namespace ks::charset

namespace {

using ks::sel;
using namespace ks::charset;
using Set = KSConcreteMutableCharacterSet;

uint32_t* words(Set* self) { return reinterpret_cast<uint32_t*>(self->bits); }

void checkMutable(Set* self, SEL cmd) {
  if (self->isMutable_) return;
  KSLog(ks::str<"KSConcreteMutableCharacterSet: attempted mutation of immutable instance\n">());
  ks::raise(KSInvalidArgumentException, "%s %s: Illegal operation on this class or instance", self->isa->name,
            sel_getName(cmd));
}

id init(Set* self, SEL) {
  self->bits = static_cast<uint8_t*>(calloc(1, KSCharacterSetBitmapSize));
  return self;
}

id initWithBitmapRepresentation(Set* self, SEL, KSData* bitmap) {
  init(self, nullptr);
  uint32_t n = bitmap ? bitmap->length() : 0;
  if (n) memcpy(self->bits, bitmap->bytes(), n < KSCharacterSetBitmapSize ? n : KSCharacterSetBitmapSize);
  return self;
}

void dealloc(Set* self, SEL) {
  free(self->bits);
  self->bits = nullptr;
  ks::sendSuper<void>(&Set::_obrt_class, self, sel<"dealloc">());
}

BOOL characterIsMember(Set* self, SEL, unichar c) { return bitOf(self->bits, c); }
uint32_t count(Set* self, SEL) { return countBits(self->bits, KSCharacterSetBitmapSize); }
BOOL isEmpty(Set* self, SEL) { return count(self, nullptr) == 0; }
BOOL isMutable(Set* self, SEL) { return self->isMutable_ ? YES : NO; }
void makeImmutable(Set* self, SEL) { self->isMutable_ = 0; }

id bitmapRepresentation(Set* self, SEL) {
  return KSData::class_()->dataWithBytes_length(self->bits, KSCharacterSetBitmapSize);
}

id mutableCopyWithZone(Set* self, SEL, KSZone*) { return newConcreteSet(self->bits, KSCharacterSetBitmapSize, true); }

id copyWithZone(Set* self, SEL, KSZone*) {
  if (!self->isMutable_) return KSRetain(self);
  return newConcreteSet(self->bits, KSCharacterSetBitmapSize, false);
}

id invertedSet(Set* self, SEL cmd) {
  if (!self->isMutable_) return ks::sendSuper<id>(&Set::_obrt_class, self, cmd);
  Set* copy = newConcreteSet(self->bits, KSCharacterSetBitmapSize, true);
  static_cast<KSMutableCharacterSet*>(copy)->invert();
  return KSAutorelease(copy);
}

BOOL isEqual(Set* self, SEL cmd, id other) {
  if (self == other) return YES;
  return ks::sendSuper<BOOL>(&Set::_obrt_class, self, cmd, other);
}

template <bool Add>
void changeRange(Set* self, SEL cmd, KSRange range) {
  checkMutable(self, cmd);
  if (range.location == 0x7FFFFFFF) return;
  for (uint64_t c = range.location, end = uint64_t(range.location) + range.length; c < end && c <= 0xFFFF; c++)
    Add ? setBit(self->bits, uint32_t(c)) : clearBit(self->bits, uint32_t(c));
}

template <bool Add>
void changeString(Set* self, SEL cmd, KSString* string) {
  checkMutable(self, cmd);
  uint32_t n = string ? string->length() : 0;
  for (uint32_t i = 0; i < n; i++) {
    unichar c = string->characterAtIndex(i);
    Add ? setBit(self->bits, c) : clearBit(self->bits, c);
  }
}

// The other set's members as a bitmap: directly from a concrete set, else
// through its bitmapRepresentation.
template <class Combine>
void combine(Set* self, SEL cmd, KSCharacterSet* other, Combine op) {
  checkMutable(self, cmd);
  const uint8_t* theirs;
  KSData* bitmap = nullptr;
  if (other && other->isa == KSConcreteMutableCharacterSet::class_()) {
    theirs = static_cast<Set*>(other)->bits;
  } else {
    bitmap = other ? other->bitmapRepresentation() : nullptr;
    if (!bitmap || bitmap->length() < KSCharacterSetBitmapSize) bitmap = nullptr;
    theirs = bitmap ? static_cast<const uint8_t*>(bitmap->bytes()) : nullptr;
  }
  uint32_t* mine = words(self);
  for (uint32_t i = 0; i < KSCharacterSetBitmapSize / 4; i++) {
    uint32_t w = 0;
    if (theirs) memcpy(&w, theirs + 4 * i, 4);
    else if (other)
      for (uint32_t b = 0; b < 32; b++) w |= uint32_t(other->characterIsMember(unichar(i * 32 + b))) << b;
    mine[i] = op(mine[i], w);
  }
}

void formUnion(Set* self, SEL cmd, KSCharacterSet* other) {
  combine(self, cmd, other, [](uint32_t a, uint32_t b) { return a | b; });
}
void formIntersection(Set* self, SEL cmd, KSCharacterSet* other) {
  combine(self, cmd, other, [](uint32_t a, uint32_t b) { return a & b; });
}

void invert(Set* self, SEL cmd) {
  checkMutable(self, cmd);
  uint32_t* mine = words(self);
  for (uint32_t i = 0; i < KSCharacterSetBitmapSize / 4; i++) mine[i] = ~mine[i];
}

id initWithCharactersInString(Set* self, SEL, KSString* string) {
  init(self, nullptr);
  self->isMutable_ = 1;
  changeString<true>(self, nullptr, string);
  return self;
}

id initWithRange(Set* self, SEL, KSRange range) {
  init(self, nullptr);
  self->isMutable_ = 1;
  changeRange<true>(self, nullptr, range);
  return self;
}

}  // namespace

KS_CLASS_DEFINITION(KSConcreteMutableCharacterSet, KSMutableCharacterSet);
KS_REGISTER_CLASS(KSConcreteMutableCharacterSet,
                  {
                      ks::method<init>("init"),
                      ks::method<initWithBitmapRepresentation>("initWithBitmapRepresentation:"),
                      ks::method<initWithCharactersInString>("initWithCharactersInString:"),
                      ks::method<initWithRange>("initWithRange:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<characterIsMember>("characterIsMember:"),
                      ks::method<count>("count"),
                      ks::method<isEmpty>("isEmpty"),
                      ks::method<isMutable>("isMutable"),
                      ks::method<makeImmutable>("makeImmutable"),
                      ks::method<bitmapRepresentation>("bitmapRepresentation"),
                      ks::method<mutableCopyWithZone>("mutableCopyWithZone:"),
                      ks::method<copyWithZone>("copyWithZone:"),
                      ks::method<invertedSet>("invertedSet"),
                      ks::method<isEqual>("isEqual:"),
                      ks::method<changeRange<true>>("addCharactersInRange:"),
                      ks::method<changeRange<false>>("removeCharactersInRange:"),
                      ks::method<changeString<true>>("addCharactersInString:"),
                      ks::method<changeString<false>>("removeCharactersInString:"),
                      ks::method<formUnion>("formUnionWithCharacterSet:"),
                      ks::method<formIntersection>("formIntersectionWithCharacterSet:"),
                      ks::method<invert>("invert"),
                  },
                  {},
                  {ks::ivar<&Set::set>("set"), ks::ivar<&Set::bits>("bits"), ks::ivar<&Set::data>("data"),
                   ks::ivar<&Set::isMutable_>("isMutable")});
