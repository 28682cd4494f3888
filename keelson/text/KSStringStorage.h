// What the 8-bit and the 16-bit concrete strings share, written once over
// the character type: reading their storage (encoding included), the
// substring that shares its parent's storage until a retain detaches it, the
// inline reference counts, copying, appending and the making of inline
// strings. A width W (Narrow in
// KSSimpleCString.cpp, Wide in KSSimpleString.cpp) names the faces and the
// few steps that differ. A substring's characters lie inside its parent's
// storage exactly while _referenceString holds the parent.
#pragma once

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSSpinLock.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSPlaceholderString.h"
#include "keelson/text/KSSimpleString.h"
#include "keelson/text/KSStringEncoding.h"

namespace ks::storage {

// Substrings up to this many characters are copies; longer ones share.
constexpr uint32_t kMaxCopiedSubstring = 24;

template <class C>
struct View {
  const C* p;
  uint32_t n;
};

template <class W>
using ViewOf = View<typename W::Char>;

template <class W>
ViewOf<W> viewOf(typename W::Simple* s) {
  return {s->*W::buffer, s->*W::count};
}
template <class W>
ViewOf<W> viewOf(typename W::Inline* s) {
  return {W::inlineBuffer(s), s->inlineLength()};
}

// The length alone: it never changes, while an attached substring's
// characters move when it detaches.
template <class W>
uint32_t lengthOf(typename W::Simple* s) {
  return s->*W::count;
}
template <class W>
uint32_t lengthOf(typename W::Inline* s) {
  return s->inlineLength();
}

template <class C>
C* copyOfCharacters(const C* characters, uint32_t count, KSZone* zone) {
  auto* block = static_cast<C*>(KSZoneMalloc(zone, sizeof(C) * size_t(count)));
  if (count) memcpy(block, characters, sizeof(C) * size_t(count));
  return block;
}

template <class C>
bool sameCharacters(View<C> a, View<C> b) {
  return a.n == b.n && (a.n == 0 || memcmp(a.p, b.p, sizeof(C) * size_t(a.n)) == 0);
}

// ---- Methods of both the buffer classes (Simple and below) and the inline
// class; S is the class that registers them.

template <class W, class S>
uint32_t length(S* self, SEL) {
  return viewOf<W>(self).n;
}

template <class W, class S>
unichar characterAtIndex(S* self, SEL _cmd, uint32_t index) {
  ViewOf<W> v = viewOf<W>(self);
  if (index >= v.n) ks::raiseOutOfBounds(self, _cmd);
  return W::widen(v.p[index]);
}

template <class W, class S>
void getCharactersRange(S* self, SEL _cmd, unichar* buffer, KSRange range) {
  ViewOf<W> v = viewOf<W>(self);
  if (!ks::rangeWithin(range, v.n)) ks::raiseOutOfBounds(self, _cmd);
  if constexpr (std::is_same_v<typename W::Char, unichar>) {
    if (range.length) memcpy(buffer, v.p + range.location, sizeof(unichar) * size_t(range.length));
  } else {
    for (uint32_t i = 0; i < range.length; i++) buffer[i] = W::widen(v.p[range.location + i]);
  }
}

template <class W, class S>
uint32_t hash(S* self, SEL) {
  ViewOf<W> v = viewOf<W>(self);
  return W::hashOf(v.p, v.n);
}

// Equal to another string holding the same characters, whatever its class:
// one whose storage W can read compares storage, any other its characters.
template <class W, class S>
BOOL equalToString(S* self, KSString* other) {
  ViewOf<W> mine = viewOf<W>(self), theirs;
  if (W::argumentView(other, &theirs)) return sameCharacters(mine, theirs) ? YES : NO;
  if (other->length() != mine.n) return NO;
  unichar window[32];
  for (uint32_t at = 0; at < mine.n; at += 32) {
    uint32_t count = std::min(32u, mine.n - at);
    other->getCharacters_range(window, KSMakeRange(at, count));
    for (uint32_t i = 0; i < count; i++)
      if (window[i] != W::widen(mine.p[at + i])) return NO;
  }
  return YES;
}

template <class W, class S>
BOOL isEqualToString(S* self, SEL, KSString* other) {
  if (self == other) return YES;
  if (!other) return NO;
  return equalToString<W>(self, other);
}

// compare: over the whole receiver straight into the class's own
// compare:options:range: (CompareOptionsRange), without the two sends the
// abstract string makes for it (length, then compare:options:range:). The
// selector it passes on only names the method in a range error, which the
// whole receiver never raises.
template <class W, class S, auto CompareOptionsRange>
KSComparisonResult compare(S* self, SEL _cmd, KSString* other) {
  return CompareOptionsRange(self, _cmd, other, 0, KSMakeRange(0, lengthOf<W>(self)));
}

// getBytes:maxLength:filledLength:encoding:allowLossyConversion:range:
// remainingRange: with the encoder reading the storage instead of a
// character stream; the same bytes, counts and failures.
template <class W, class S>
BOOL getBytes(S* self, SEL _cmd, void* buffer, uint32_t maxLength, uint32_t* filledLength, KSStringEncoding encoding,
              BOOL lossy, KSRange range, KSRange* remainingRange) {
  ViewOf<W> v = viewOf<W>(self);
  if (!ks::rangeWithin(range, v.n)) ks::raiseOutOfBounds(self, _cmd);
  uint32_t filled = 0, converted = 0;
  if (!ks::encodeUnits(self, range.location, v.p + range.location, range.length, encoding, lossy,
                       static_cast<unsigned char*>(buffer), maxLength, &filled, &converted))
    return NO;
  if (filledLength) *filledLength = filled;
  if (remainingRange) *remainingRange = KSMakeRange(range.location + converted, range.length - converted);
  return YES;
}

template <class W, class S>
KSString* copyWithZone(S* self, SEL, KSZone* zone) {
  if (KSShouldRetainWithZone(self, zone)) return self->retain();
  ViewOf<W> v = viewOf<W>(self);
  return W::newInline(v.p, v.n, zone);
}

// ---- Substrings.

// Held while an attached substring's characters and parent are read
// together or it detaches: the parent is alive exactly while
// _referenceString holds it, and only a detach (under this lock) lets it go.
template <class W>
inline uint32_t detachLock = 0;

// The string whose storage a new substring of self may point into, when it
// is not self: while self is an attached substring, the string it points
// into, retained for the caller, with self's characters read at the same
// time. Keeping self instead would let self detach on the retain, leaving
// the new substring's pointer in storage freed with the old parent.
template <class W, class S>
KSString* retainedParent(S* self, ViewOf<W>* v) {
  if constexpr (std::is_base_of_v<typename W::Simple, S>) {
    if (self->isa == W::Sub::class_()) {
      // Unchecked: the class was compared just above.
      auto* sub = ks::asUnchecked<typename W::Sub>(self);
      ks::SpinLockGuard lock(&detachLock<W>);
      *v = viewOf<W>(sub);
      KSString* parent = sub->_referenceString;
      return parent ? KSRetain(parent) : nil;
    }
  }
  *v = viewOf<W>(self);
  return nil;
}

template <class W, class S>
KSString* newSubstringWithRangeZone(S* self, SEL _cmd, KSRange range, KSZone* zone) {
  uint32_t n = lengthOf<W>(self);
  if (!ks::rangeWithin(range, n)) ks::raiseOutOfBounds(self, _cmd);
  if (range.length == 0) return __KSEmptyString;
  if (range.length == n) return KSRetain(self);
  ViewOf<W> v;
  KSString* parent = retainedParent<W>(self, &v);
  KSString* substring;
  if (range.length <= kMaxCopiedSubstring) {
    substring = W::newShortSubstring(v.p + range.location, range.length, zone);
  } else {
    substring = W::initSubstring(W::Sub::class_()->allocWithZone(zone),
                                 const_cast<typename W::Char*>(v.p) + range.location, range.length,
                                 parent ? parent : static_cast<KSString*>(self));
  }
  if (parent) parent->release();
  return substring;
}

template <class W, class S>
KSString* substringWithRange(S* self, SEL _cmd, KSRange range) {
  if (!ks::rangeWithin(range, lengthOf<W>(self))) ks::raiseOutOfBounds(self, _cmd);
  return KSAutorelease(self->_newSubstringWithRange_zone(range, nullptr));
}

// The buffer goes with the substring once it has detached; while attached,
// dealloc clears the pointer first, so nothing of the parent's is freed.
template <class W>
typename W::Sub* substringInit(typename W::Sub* self, SEL, typename W::Char* characters, uint32_t length,
                               KSString* parent) {
  self->*W::buffer = characters;
  self->*W::count = length;
  self->_flags |= ks::cstringflags::freeWhenDone;
  self->_referenceString = parent->copyWithZone(parent->zone());
  return self;
}

template <class W, class... A>
id substringCantInit(typename W::Sub* self, SEL _cmd, A...) {
  ks::raise(KSInvalidArgumentException, "Can't call %s in %s", sel_getName(_cmd), self->isa->name);
}

// A retained substring may outlive what made it: when W's rule says so
// (W::detachesOnRetain) it takes a copy of its characters and lets the
// parent go before counting. The rules differ on purpose. An 8-bit
// substring always copies: its bytes are mostly text read from outside (a
// file, a message), where a small piece kept for long would otherwise hold
// the whole buffer, and a byte a character is cheap to copy. A 16-bit
// substring copies only when it uses less than nine tenths of its parent:
// its characters cost twice as much, and copying nearly all of a parent
// would free little while doubling the memory until the parent goes. The parent is asked and the copy made under
// the lock: a thread that finds the substring attached there reads what its
// parent still holds, and exactly one thread detaches it.
template <class W>
typename W::Sub* substringRetain(typename W::Sub* self, SEL) {
  if (__atomic_load_n(&self->_referenceString, __ATOMIC_ACQUIRE)) {
    KSString* parent;
    {
      ks::SpinLockGuard lock(&detachLock<W>);
      parent = self->_referenceString;
      if (parent && W::detachesOnRetain(self->*W::count, parent)) {
        self->*W::buffer = copyOfCharacters(self->*W::buffer, self->*W::count, KSZoneFromPointer(self));
        __atomic_store_n(&self->_referenceString, nil, __ATOMIC_RELEASE);
      } else {
        parent = nil;
      }
    }
    if (parent) parent->release();
  }
  ks::stringRetain(self, &self->_flags, ks::cstringflags::hasExternalRefCount);
  return self;
}

template <class W>
void substringDealloc(typename W::Sub* self, SEL _cmd) {
  if (KSString* parent = self->_referenceString) {
    self->*W::buffer = nullptr;
    self->_referenceString = nil;
    parent->release();
  }
  ks::sendSuper<void>(&W::Sub::_obrt_class, self, _cmd);
}

// ---- The buffer classes.

template <class W>
typename W::Simple* simpleInitNoCopy(typename W::Simple* self, SEL, typename W::Char* characters, uint32_t length) {
  self->*W::buffer = characters;
  self->*W::count = length;
  return self;
}

template <class W>
void simpleDealloc(typename W::Simple* self, SEL) {
  if (self->*W::buffer) _KSGenericFree(self->*W::buffer);
  KSDeallocateObject(self);
}

template <class W>
typename W::Owned* ownedInitNoCopy(typename W::Owned* self, SEL, typename W::Char* characters, uint32_t length,
                                   BOOL freeWhenDone) {
  self->*W::buffer = characters;
  self->*W::count = length;
  if (freeWhenDone) self->_flags |= ks::cstringflags::freeWhenDone;
  return self;
}

template <class W>
void ownedDealloc(typename W::Owned* self, SEL _cmd) {
  if (!(self->_flags & ks::cstringflags::freeWhenDone)) self->*W::buffer = nullptr;
  ks::sendSuper<void>(&W::Owned::_obrt_class, self, _cmd);
}

// ---- The inline reference counts of the owned and the inline classes;
// Bit is the flag word's side-table bit.

template <class S, uint32_t Bit>
S* retainInline(S* self, SEL) {
  if (!ks::retainedInPlace(&self->_flags)) ks::stringRetain(self, &self->_flags, Bit);
  return self;
}

template <class S, uint32_t Bit>
void releaseInline(S* self, SEL) {
  switch (ks::releasedInPlace(&self->_flags, Bit)) {
    case ks::InPlaceRelease::counted:
      return;
    case ks::InPlaceRelease::last:
      return ks::send<void>(self, ks::sel<"dealloc">());
    case ks::InPlaceRelease::leftToCall:
      return ks::stringRelease(self, &self->_flags, Bit);
  }
}

template <class S, uint32_t Bit>
uint32_t retainCountInline(S* self, SEL) {
  return ks::stringRetainCount(self, &self->_flags, Bit);
}

template <class S>
void deallocObject(S* self, SEL) {
  KSDeallocateObject(self);
}

// The method records of the inline reference count of Face.
#define KS_STORAGE_COUNT_METHODS(Face, Bit)                                   \
  ks::method<ks::storage::retainInline<Face, Bit>>("retain"),                 \
      ks::method<ks::storage::releaseInline<Face, Bit>>("release"),           \
      ks::method<ks::storage::retainCountInline<Face, Bit>>("retainCount")

// ---- Appending.

template <class W, class S>
KSString* stringByAppendingString(S* self, SEL _cmd, KSString* string) {
  ViewOf<W> mine = viewOf<W>(self);
  uint32_t m = string->length();
  if (mine.n == 0 && m == 0) return __KSEmptyString;
  if (mine.n == 0) return KSAutorelease(string->copyWithZone(nullptr));
  if (m == 0) return KSAutorelease(self->copyWithZone(nullptr));
  uint32_t total = ks::checkedLength(self, _cmd, uint64_t(mine.n) + m);
  KSZone* zone = self->zone();
  if constexpr (std::is_same_v<typename W::Char, char>) {
    if (KSString* joined = W::joinBytes(mine, string, m, total, zone)) return KSAutorelease(joined);
  }
  auto* block = static_cast<unichar*>(KSZoneMalloc(zone, 2 * size_t(total)));
  getCharactersRange<W>(self, _cmd, block, KSMakeRange(0, mine.n));
  string->getCharacters_range(block + mine.n, KSMakeRange(0, m));
  return KSAutorelease(
      _KSPlaceholderStringFromZone(zone)->initWithCharactersNoCopy_length_freeWhenDone(block, total, YES));
}

// ---- Making strings.

// A string of n characters in zone that fill writes (answering false when
// it cannot; then nil): an inline one up to the inline limit, else W's
// owned class over a block of the zone.
template <class W, class Fill>
KSString* newFilled(uint32_t n, KSZone* zone, Fill fill) {
  using Char = typename W::Char;
  if (n > ks::inlineflags::maxLength) {
    auto* block = static_cast<Char*>(KSZoneMalloc(zone, sizeof(Char) * (size_t(n) + W::terminator)));
    if (!fill(block)) {
      KSZoneFree(zone, block);
      return nil;
    }
    if (W::terminator) block[n] = 0;
    return W::initOwned(W::Owned::class_()->allocWithZone(zone), block, n);
  }
  // Raw memory: the allocation is an instance of the inline class with room
  // for the characters after its instance variables.
  auto* s = reinterpret_cast<typename W::Inline*>(
      KSAllocateObject(W::Inline::class_(), sizeof(Char) * (n + W::terminator), zone));
  s->_flags = n << ks::inlineflags::lengthShift;
  Char* into = W::inlineBuffer(s);
  if (!fill(into)) {
    KSDeallocateObject(s);
    return nil;
  }
  if (W::terminator) into[n] = 0;
  return s;
}

template <class W>
KSString* newInlineCopy(const typename W::Char* characters, uint32_t count, KSZone* zone) {
  return newFilled<W>(count, zone, [&](typename W::Char* into) {
    if (count) memcpy(into, characters, sizeof(typename W::Char) * size_t(count));
    return true;
  });
}

}  // namespace ks::storage
