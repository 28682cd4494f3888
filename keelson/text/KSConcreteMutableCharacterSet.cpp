// The general character set, in a compact form (a KSSetStruct of singles and
// ranges), a fast form (an 8192-byte bitmap), or both: when a bitmap exists
// it answers, and a mutation works on it alone, freeing the struct. The
// bitmap handed out by bitmapRepresentation is owned by the data object
// wrapping it; a later mutation copies it first, so a data object handed out
// never changes. Sets made through the mutable side carry the mutable flag;
// makeImmutable clears it, and a mutation of a set without it raises.
// The bitmap and data of a shared immutable set may be made by any thread
// that asks for the bitmap: they are published once, under a lock, and read
// with acquire loads.
#include <atomic>
#include <cstring>
#include <mutex>

#include "keelson/collections/KSConcreteData.h"
#include "keelson/collections/KSData.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSCharacterSetClasses.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSSetStruct.h"

namespace {

using Set = KSConcreteMutableCharacterSet;

uint8_t* loadBits(Set* self) { return std::atomic_ref<uint8_t*>(self->bits).load(std::memory_order_acquire); }
KSData* loadData(Set* self) { return std::atomic_ref<KSData*>(self->data).load(std::memory_order_acquire); }

Set* allocateSet(bool isMutable) {
  auto* set = static_cast<Set*>(KSAllocateObject(Set::class_(), 0, nullptr));
  set->isMutable_ = isMutable;
  return set;
}

uint8_t* newBitmap() { return static_cast<uint8_t*>(KSZoneCalloc(nullptr, 1, KSCharacterSetBitmapSize)); }

void addRange(uint8_t* bits, KSRange range, bool add) {
  if (range.location == 0x7FFFFFFF) return;
  // Characters beyond U+FFFF do not exist and end the range.
  for (uint64_t c = range.location, end = uint64_t(range.location) + range.length; c < end && c <= 0xFFFF; c++)
    add ? ks::charset::setBit(bits, uint32_t(c)) : ks::charset::clearBit(bits, uint32_t(c));
}

}  // namespace

namespace ks::charset {

KSConcreteMutableCharacterSet* newConcreteSet(const void* bitmap, uint32_t length, bool isMutable) {
  Set* set = allocateSet(isMutable);
  set->bits = newBitmap();
  if (bitmap) memcpy(set->bits, bitmap, length < KSCharacterSetBitmapSize ? length : KSCharacterSetBitmapSize);
  return set;
}

KSConcreteMutableCharacterSet* newConcreteSetWithRange(KSRange range, bool isMutable) {
  Set* set = newConcreteSet(nullptr, 0, isMutable);
  addRange(set->bits, range, true);
  return set;
}

KSConcreteMutableCharacterSet* newConcreteSetWithStruct(KSSetStruct* compact, bool isMutable) {
  Set* set = allocateSet(isMutable);
  set->set = compact;
  return set;
}

bool concreteIsMember(KSConcreteMutableCharacterSet* set, unichar c) {
  if (const uint8_t* bits = loadBits(set)) return bitOf(bits, c);
  return set->set && KSSetStructHasMember(set->set, c);
}

}  // namespace ks::charset

namespace {

using ks::sel;
using namespace ks::charset;

std::mutex publishLock;

uint32_t* words(Set* self) { return reinterpret_cast<uint32_t*>(self->bits); }

// Lets go of the bitmap: the data object owning it is autoreleased (a
// caller may still hold it), else the bitmap is freed.
void freeBitsAndReleaseDataIfNecessary(Set* self) {
  if (self->data) KSAutorelease(self->data);
  else KSZoneFree(nullptr, self->bits);
  self->data = nullptr;
  self->bits = nullptr;
}

void makeSelfMutable(Set* self) {
  if (!self->data) return;
  uint8_t* copy = newBitmap();
  memcpy(copy, self->bits, KSCharacterSetBitmapSize);
  KSAutorelease(self->data);
  self->data = nullptr;
  self->bits = copy;
}

void makeCharacterSetFast(Set* self, SEL) {
  if (self->bits) return;
  self->bits = KSMakeSetBitmapFromSet(self->set);
  KSFreeSetStruct(self->set);
  self->set = nullptr;
}

void makeCharacterSetCompact(Set* self, SEL) {
  if (self->set) return;
  self->set = KSMakeSetStructFromBitmap(self->bits);
  freeBitsAndReleaseDataIfNecessary(self);
}

BOOL isCompact(Set* self, SEL) { return loadBits(self) ? YES : NO; }

// Before a mutation: the refusal for immutable sets, then a bitmap of the
// set's own, which alone holds the members from then on.
void prepareMutation(Set* self, SEL cmd) {
  if (!self->isMutable_) {
    KSLog(ks::str<"KSConcreteMutableCharacterSet: attempted mutation of immutable instance\n">());
    ks::raise(KSInvalidArgumentException, "%s %s: Illegal operation on this class or instance", self->isa->name,
              sel_getName(cmd));
  }
  makeSelfMutable(self);
  makeCharacterSetFast(self, nullptr);
  KSFreeSetStruct(self->set);
  self->set = nullptr;
}

id init(Set* self, SEL) {
  self->set = KSMakeEmptySetStruct();
  return self;
}

// The bytes are copied into a zeroed bitmap whatever their length.
id initWithBitmapRepresentation(Set* self, SEL, KSData* bitmap) {
  self->bits = newBitmap();
  uint32_t n = bitmap ? bitmap->length() : 0;
  if (n) memcpy(self->bits, bitmap->bytes(), n < KSCharacterSetBitmapSize ? n : KSCharacterSetBitmapSize);
  return self;
}

id initWithSet(Set* self, SEL, KSSetStruct* compact) {
  self->set = compact ? compact : KSMakeEmptySetStruct();
  return self;
}

id initWithCharactersInString(Set* self, SEL, KSString* string) {
  self->bits = newBitmap();
  uint32_t n = string ? string->length() : 0;
  for (uint32_t i = 0; i < n; i++) setBit(self->bits, string->characterAtIndex(i));
  return self;
}

id initWithRange(Set* self, SEL, KSRange range) {
  self->bits = newBitmap();
  addRange(self->bits, range, true);
  return self;
}

void dealloc(Set* self, SEL) {
  KSFreeSetStruct(self->set);
  self->set = nullptr;
  if (self->data) KSRelease(self->data);
  else KSZoneFree(nullptr, self->bits);
  self->data = nullptr;
  self->bits = nullptr;
  ks::sendSuper<void>(&Set::_obrt_class, self, sel<"dealloc">());
}

BOOL characterIsMember(Set* self, SEL, unichar c) { return concreteIsMember(self, c); }

uint32_t count(Set* self, SEL) {
  if (const uint8_t* bits = loadBits(self)) return _countMembersOfBitmap(bits, KSCharacterSetBitmapSize);
  return _countMembersOfSetStruct(self->set);
}

BOOL isEmpty(Set* self, SEL) {
  if (const uint8_t* bits = loadBits(self)) {
    for (uint32_t i = 0; i < KSCharacterSetBitmapSize; i++)
      if (bits[i]) return NO;
    return YES;
  }
  return _countMembersOfSetStruct(self->set) == 0;
}

BOOL isMutable(Set* self, SEL) { return self->isMutable_ ? YES : NO; }
void makeImmutable(Set* self, SEL) { self->isMutable_ = 0; }

// The data object wraps the set's own bitmap (made from the struct when
// needed, the struct kept) and is kept as data.
KSData* keptBitmap(Set* self) {
  if (KSData* data = loadData(self)) return data;
  std::lock_guard<std::mutex> hold(publishLock);
  if (self->data) return self->data;
  if (!self->bits)
    std::atomic_ref<uint8_t*>(self->bits).store(KSMakeSetBitmapFromSet(self->set), std::memory_order_release);
  KSData* data = _KSNewImmutableDataNoCopy(self->bits, KSCharacterSetBitmapSize, nullptr);
  std::atomic_ref<KSData*>(self->data).store(data, std::memory_order_release);
  return data;
}

// A mutable set's bitmap is handed out autoreleased, as a mutation lets go
// of it; an immutable set's lives as long as the set and is handed out as
// it is, so threads sharing the set never touch its reference count.
id bitmapRepresentation(Set* self, SEL) {
  KSData* data = keptBitmap(self);
  return self->isMutable_ ? KSAutorelease(KSRetain(data)) : data;
}

// The copy shares an immutable backing data object (copied on its first
// mutation) or copies the bitmap, and copies the struct.
id mutableCopyWithZone(Set* self, SEL, KSZone* zone) {
  Set* copy = static_cast<Set*>(KSAllocateObject(Set::class_(), 0, zone));
  copy->isMutable_ = 1;
  if (KSData* data = loadData(self)) {
    copy->data = KSRetain(data);
    copy->bits = const_cast<uint8_t*>(static_cast<const uint8_t*>(data->bytes()));
  } else if (const uint8_t* bits = loadBits(self)) {
    copy->bits = static_cast<uint8_t*>(KSZoneMalloc(zone, KSCharacterSetBitmapSize));
    memcpy(copy->bits, bits, KSCharacterSetBitmapSize);
  }
  copy->set = KSCopySetStructFromZone(self->set, zone);
  return copy;
}

id copyWithZone(Set* self, SEL, KSZone* zone) {
  if (!self->isMutable_) return KSRetain(self);
  Set* copy = static_cast<Set*>(mutableCopyWithZone(self, nullptr, zone));
  copy->isMutable_ = 0;
  return copy;
}

id invertedSet(Set* self, SEL cmd) {
  if (!self->isMutable_) return ks::sendSuper<id>(&Set::_obrt_class, self, cmd);
  auto* copy = static_cast<KSMutableCharacterSet*>(mutableCopyWithZone(self, nullptr, nullptr));
  copy->invert();
  return KSAutorelease(copy);
}

BOOL isEqual(Set* self, SEL cmd, id other) {
  if (self == other) return YES;
  return ks::sendSuper<BOOL>(&Set::_obrt_class, self, cmd, other);
}

template <bool Add>
void changeRange(Set* self, SEL cmd, KSRange range) {
  prepareMutation(self, cmd);
  addRange(self->bits, range, Add);
}

template <bool Add>
void changeString(Set* self, SEL cmd, KSString* string) {
  prepareMutation(self, cmd);
  uint32_t n = string ? string->length() : 0;
  for (uint32_t i = 0; i < n; i++) {
    unichar c = string->characterAtIndex(i);
    Add ? setBit(self->bits, c) : clearBit(self->bits, c);
  }
}

// The other set's members as a bitmap: a concrete set's own (a compact one
// expanded into a scratch bitmap, leaving the other set untouched, as it may
// be shared), else its bitmapRepresentation, else asked character by
// character.
template <class Combine>
void combine(Set* self, SEL cmd, KSCharacterSet* other, Combine op) {
  prepareMutation(self, cmd);
  const uint8_t* theirs = nullptr;
  uint8_t* scratch = nullptr;
  if (other && other->isa == Set::class_()) {
    auto* concrete = static_cast<Set*>(other);
    theirs = loadBits(concrete);
    if (!theirs) theirs = scratch = KSMakeSetBitmapFromSet(concrete->set);
  } else if (other && ks::send<BOOL>(other, sel<"respondsToSelector:">(), sel<"bitmapRepresentation">())) {
    KSData* bitmap = other->bitmapRepresentation();
    if (bitmap && bitmap->length() >= KSCharacterSetBitmapSize) theirs = static_cast<const uint8_t*>(bitmap->bytes());
  }
  uint32_t* mine = words(self);
  if (theirs) {
    for (uint32_t i = 0; i < KSCharacterSetBitmapSize / 4; i++) {
      uint32_t w;
      memcpy(&w, theirs + 4 * i, 4);
      mine[i] = op(mine[i], w);
    }
  } else {
    for (uint32_t i = 0; i < KSCharacterSetBitmapSize / 4; i++) {
      uint32_t w = 0;
      for (uint32_t b = 0; other && b < 32; b++) w |= uint32_t(other->characterIsMember(unichar(i * 32 + b))) << b;
      mine[i] = op(mine[i], w);
    }
  }
  KSZoneFree(nullptr, scratch);
}

void formUnion(Set* self, SEL cmd, KSCharacterSet* other) {
  combine(self, cmd, other, [](uint32_t a, uint32_t b) { return a | b; });
}
void formIntersection(Set* self, SEL cmd, KSCharacterSet* other) {
  combine(self, cmd, other, [](uint32_t a, uint32_t b) { return a & b; });
}

void invert(Set* self, SEL cmd) {
  prepareMutation(self, cmd);
  uint32_t* mine = words(self);
  for (uint32_t i = 0; i < KSCharacterSetBitmapSize / 4; i++) mine[i] = ~mine[i];
}

// A mutable set travels by reference when the coder asks for that; any
// other set by copy.
id replacementObjectForPortCoder(Set* self, SEL, KSCoder* coder) {
  if (!self->isMutable_ || !ks::send<BOOL>(coder, sel<"isByref">())) return self;
  id connection = ks::send<id>(coder, sel<"connection">());
  return ks::send<id>(__KSDistantObjectClass, sel<"proxyWithLocal:connection:">(), static_cast<id>(self), connection);
}

id dump(Set* self, SEL) {
  if (const uint8_t* bits = loadBits(self)) return KSDumpSetBitmap(bits);
  return KSDumpSetStruct(self->set);
}

}  // namespace

KS_CLASS_DEFINITION(KSConcreteMutableCharacterSet, KSMutableCharacterSet);
KS_REGISTER_CLASS(KSConcreteMutableCharacterSet,
                  {
                      ks::method<init>("init"),
                      ks::method<initWithBitmapRepresentation>("initWithBitmapRepresentation:"),
                      ks::method<initWithSet>("_initWithSet:"),
                      ks::method<initWithCharactersInString>("initWithCharactersInString:"),
                      ks::method<initWithRange>("initWithRange:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<characterIsMember>("characterIsMember:"),
                      ks::method<count>("count"),
                      ks::method<isEmpty>("isEmpty"),
                      ks::method<isMutable>("isMutable"),
                      ks::method<makeImmutable>("makeImmutable"),
                      ks::method<makeCharacterSetFast>("makeCharacterSetFast"),
                      ks::method<makeCharacterSetCompact>("makeCharacterSetCompact"),
                      ks::method<isCompact>("isCompact"),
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
                      ks::method<replacementObjectForPortCoder>("replacementObjectForPortCoder:"),
                      ks::method<dump>("dump"),
                  },
                  {},
                  {ks::ivar<&Set::set>("set"), ks::ivar<&Set::bits>("bits"), ks::ivar<&Set::data>("data"),
                   ks::ivar<&Set::isMutable_>("isMutable")});
