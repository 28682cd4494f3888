// The abstract character-set classes: class-side creation, which hands out
// the private classes, and the operations every set answers from
// characterIsMember: alone (bitmap, count, equality through bitmaps,
// archiving as the bitmap's property list). A bitmap built here never has
// U+FFFF set.
#include "keelson/text/KSCharacterSet.h"

#include <cstdlib>
#include <cstring>

#include "keelson/collections/KSData.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/text/KSCharacterSetClasses.h"
#include "keelson/text/KSSetStruct.h"

namespace ks::charset {

KSData* bitmapByAsking(KSCharacterSet* set) {
  uint8_t bits[KSCharacterSetBitmapSize] = {};
  for (uint32_t c = 0; c < 0xFFFF; c++)
    if (set->characterIsMember(unichar(c))) setBit(bits, c);
  return KSData::class_()->dataWithBytes_length(bits, KSCharacterSetBitmapSize);
}

}  // namespace ks::charset

uint32_t KSParseIntegerFromString(KSString* string) {
  if (!string) return 0;
  uint32_t n = string->length(), i = 0, value = 0, base = 10;
  while (i < n && string->characterAtIndex(i) == ' ') i++;
  if (i + 1 < n && string->characterAtIndex(i) == '0' && string->characterAtIndex(i + 1) == 'x') {
    base = 16;
    i += 2;
  }
  for (; i < n; i++) {
    unichar c = string->characterAtIndex(i);
    uint32_t digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else break;
    value = value * base + digit;
  }
  return value;
}

namespace {

using ks::sel;
using namespace ks::charset;

// ---- Class side.

bool isClusterFace(Class self) {
  return self == KSCharacterSet::class_() || self == KSMutableCharacterSet::class_();
}

// A concrete set allocated through a mutable class is created mutable.
id allocWithZone(Class self, SEL, KSZone* zone) {
  Class concrete = KSConcreteMutableCharacterSet::class_();
  id object = KSAllocateObject(isClusterFace(self) ? concrete : self, 0, zone);
  if (self == KSMutableCharacterSet::class_() || self == concrete)
    static_cast<KSConcreteMutableCharacterSet*>(object)->isMutable_ = 1;
  return object;
}

bool asksForMutable(Class self) { return self == KSMutableCharacterSet::class_(); }

id characterSetWithRange(Class self, SEL, KSRange range) {
  bool wide = range.location != 0x7FFFFFFF && range.length != 0 && uint64_t(range.location) + range.length > 0xFFFF;
  if (asksForMutable(self) || wide) {
    // A 16-bit end cannot say 0x10000, so a range reaching U+FFFF is a
    // concrete set.
    return KSAutorelease(newConcreteSetWithRange(range, asksForMutable(self)));
  }
  auto* set = static_cast<KSImmutableRangeCharacterSet*>(
      KSAllocateObject(KSImmutableRangeCharacterSet::class_(), 0, nullptr));
  if (range.location != 0x7FFFFFFF && range.length != 0) {
    set->low = uint16_t(range.location);
    set->high = uint16_t(range.location + range.length);
  }
  return KSAutorelease(set);
}

id characterSetWithCharactersInString(Class self, SEL, KSString* string) {
  uint32_t n = string ? string->length() : 0;
  if (asksForMutable(self) || n > KSStringCharacterSetCapacity) {
    auto* set = newConcreteSet(nullptr, 0, asksForMutable(self));
    if (n) {
      set->isMutable_ = 1;
      static_cast<KSMutableCharacterSet*>(set)->addCharactersInString(string);
      set->isMutable_ = asksForMutable(self);
    }
    return KSAutorelease(set);
  }
  auto* set = static_cast<KSImmutableStringCharacterSet*>(
      KSAllocateObject(KSImmutableStringCharacterSet::class_(), 0, nullptr));
  if (n) string->getCharacters_range(set->buffer, KSRange{0, n});
  set->numChars = uint16_t(n);
  qsort(set->buffer, n, sizeof(unichar), chcompar);
  return KSAutorelease(set);
}

id characterSetWithBitmapRepresentation(Class self, SEL, KSData* bitmap) {
  uint32_t n = bitmap ? bitmap->length() : 0;
  return KSAutorelease(newConcreteSet(n ? bitmap->bytes() : nullptr, n, asksForMutable(self)));
}

id characterSetWithContentsOfFile(Class, SEL, KSString* path) { return setWithContentsOfFile(path); }

id dumpBitmapRepresentation(Class, SEL, const uint8_t* bits) { return KSDumpSetBitmap(bits); }
id dumpSetRepresentation(Class, SEL, const KSSetStruct* set) { return KSDumpSetStruct(set); }

template <uint32_t Offset>
id standardSet(Class, SEL) {
  return builtinSet(Offset);
}

// ---- Instance side.

BOOL characterIsMember(KSCharacterSet* self, SEL cmd, unichar) {
  KSRequestConcreteImplementation(self, cmd, KSCharacterSet::class_());
}

id mutableCopyWithZone(KSCharacterSet* self, SEL, KSZone*) {
  KSData* bitmap = self->bitmapRepresentation();
  return newConcreteSet(bitmap->bytes(), bitmap->length(), true);
}

id copyWithZone(KSCharacterSet* self, SEL, KSZone*) { return KSRetain(self); }

id invertedSet(KSCharacterSet* self, SEL) {
  auto* set = KSAllocateObject(KSInvertedCharacterSet::class_(), 0, nullptr);
  return KSAutorelease(ks::send<id>(set, sel<"initWithCharacterSet:">(), self));
}

id bitmapRepresentation(KSCharacterSet* self, SEL) { return bitmapByAsking(self); }

uint32_t count(KSCharacterSet* self, SEL) {
  KSData* bitmap = self->bitmapRepresentation();
  return _countMembersOfBitmap(static_cast<const uint8_t*>(bitmap->bytes()), bitmap->length());
}

BOOL isEmpty(KSCharacterSet* self, SEL) { return self->count() == 0; }
BOOL isMutable(KSCharacterSet*, SEL) { return NO; }
void makeImmutable(KSCharacterSet*, SEL) {}

uint32_t hash(KSCharacterSet* self, SEL) { return ks::send<uint32_t>(self->bitmapRepresentation(), sel<"hash">()); }

BOOL isEqual(KSCharacterSet* self, SEL, id other) {
  if (self == other) return YES;
  if (!other || !ks::send<BOOL>(other, sel<"respondsToSelector:">(), sel<"bitmapRepresentation">())) return NO;
  KSData* mine = self->bitmapRepresentation();
  KSData* theirs = ks::send<KSData*>(other, sel<"bitmapRepresentation">());
  return theirs && mine->isEqualToData(theirs);
}

id replacementObjectForPortCoder(KSCharacterSet* self, SEL, KSCoder*) { return self; }
Class classForCoder(KSCharacterSet*, SEL) { return KSCharacterSet::class_(); }

void encodeWithCoder(KSCharacterSet* self, SEL, KSCoder* coder) {
  ks::send<void>(coder, sel<"encodePropertyList:">(), self->bitmapRepresentation());
}

// The receiver gives way to a concrete set of the decoded bitmap; a bitmap
// of the wrong length is copied into a zeroed 8192-byte one.
id initWithCoder(KSCharacterSet* self, SEL, KSCoder* coder) {
  id plist = ks::send<id>(coder, sel<"decodePropertyList">());
  KSDeallocateObject(self);
  bool isData = plist && ks::send<BOOL>(plist, sel<"isKindOfClass:">(), KSData::class_());
  KSData* bitmap = isData ? static_cast<KSData*>(plist) : nullptr;
  uint32_t n = bitmap ? bitmap->length() : 0;
  return newConcreteSet(n ? bitmap->bytes() : nullptr, n, false);
}

// ---- The mutable face.

id mutableCopy(KSMutableCharacterSet* self, SEL) {
  return ks::send<id>(self, sel<"mutableCopyWithZone:">(), (KSZone*)nullptr);
}

id mutableSideCopyWithZone(KSMutableCharacterSet* self, SEL, KSZone* zone) {
  auto* copy = ks::send<KSCharacterSet*>(self, sel<"mutableCopyWithZone:">(), zone);
  copy->makeImmutable();
  return copy;
}

BOOL mutableSideIsMutable(KSMutableCharacterSet*, SEL) { return YES; }

void abstractMutation(KSMutableCharacterSet* self, SEL cmd) {
  KSRequestConcreteImplementation(self, cmd, KSMutableCharacterSet::class_());
}
void abstractRange(KSMutableCharacterSet* self, SEL cmd, KSRange) { abstractMutation(self, cmd); }
void abstractObject(KSMutableCharacterSet* self, SEL cmd, id) { abstractMutation(self, cmd); }

}  // namespace

KS_CLASS_DEFINITION(KSCharacterSet, KSObject);
KS_REGISTER_CLASS(KSCharacterSet,
                  {
                      ks::method<characterIsMember>("characterIsMember:"),
                      ks::method<mutableCopyWithZone>("mutableCopyWithZone:"),
                      ks::method<copyWithZone>("copyWithZone:"),
                      ks::method<invertedSet>("invertedSet"),
                      ks::method<bitmapRepresentation>("bitmapRepresentation"),
                      ks::method<count>("count"),
                      ks::method<isEmpty>("isEmpty"),
                      ks::method<isMutable>("isMutable"),
                      ks::method<makeImmutable>("makeImmutable"),
                      ks::method<hash>("hash"),
                      ks::method<isEqual>("isEqual:"),
                      ks::method<replacementObjectForPortCoder>("replacementObjectForPortCoder:"),
                      ks::method<classForCoder>("classForCoder"),
                      ks::method<encodeWithCoder>("encodeWithCoder:"),
                      ks::method<initWithCoder>("initWithCoder:"),
                  },
                  {
                      ks::method<allocWithZone>("allocWithZone:"),
                      ks::method<characterSetWithRange>("characterSetWithRange:"),
                      ks::method<characterSetWithCharactersInString>("characterSetWithCharactersInString:"),
                      ks::method<characterSetWithBitmapRepresentation>("characterSetWithBitmapRepresentation:"),
                      ks::method<characterSetWithContentsOfFile>("characterSetWithContentsOfFile:"),
                      ks::method<dumpBitmapRepresentation>("_dumpBitmapRepresentation:"),
                      ks::method<dumpSetRepresentation>("_dumpSetRepresentation:"),
                      ks::method<standardSet<0>>("controlCharacterSet"),
                      ks::method<standardSet<1>>("whitespaceCharacterSet"),
                      ks::method<standardSet<2>>("whitespaceAndNewlineCharacterSet"),
                      ks::method<standardSet<3>>("decimalDigitCharacterSet"),
                      ks::method<standardSet<4>>("letterCharacterSet"),
                      ks::method<standardSet<5>>("lowercaseLetterCharacterSet"),
                      ks::method<standardSet<6>>("uppercaseLetterCharacterSet"),
                      ks::method<standardSet<7>>("alphanumericCharacterSet"),
                      ks::method<standardSet<8>>("nonBaseCharacterSet"),
                      ks::method<standardSet<9>>("decomposableCharacterSet"),
                      ks::method<standardSet<10>>("illegalCharacterSet"),
                      ks::method<standardSet<11>>("punctuationCharacterSet"),
                  });

KS_CLASS_DEFINITION(KSMutableCharacterSet, KSCharacterSet);
KS_REGISTER_CLASS(KSMutableCharacterSet,
                  {
                      ks::method<mutableCopy>("mutableCopy"),
                      ks::method<mutableSideCopyWithZone>("copyWithZone:"),
                      ks::method<mutableSideIsMutable>("isMutable"),
                      ks::method<abstractRange>("addCharactersInRange:"),
                      ks::method<abstractRange>("removeCharactersInRange:"),
                      ks::method<abstractObject>("addCharactersInString:"),
                      ks::method<abstractObject>("removeCharactersInString:"),
                      ks::method<abstractObject>("formUnionWithCharacterSet:"),
                      ks::method<abstractObject>("formIntersectionWithCharacterSet:"),
                      ks::method<abstractMutation>("invert"),
                  },
                  {});
