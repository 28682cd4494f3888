// The 8-bit concrete strings and the functions that make inline ones. Their
// bytes are always in the internal 8-bit encoding, so they compare, hash
// and test prefixes on bytes, widening only where a byte is 0x80 or above;
// every answer equals what the abstract string gives from the characters.
// A substring's bytes lie inside its parent's storage exactly while
// _referenceString holds the parent.
#include "keelson/text/KSSimpleCString.h"

#include <algorithm>
#include <cstring>

#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSSpinLock.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSPlaceholderString.h"
#include "keelson/text/KSSimpleString.h"
#include "keelson/text/KSStringEncoding.h"

namespace {

// Substrings up to this many characters are copies; longer ones share.
constexpr uint32_t kMaxCopiedSubstring = 24;

struct Bytes {
  const char* p;
  uint32_t n;
};

Bytes bytesOf(KSSimpleCString* s) { return {s->bytes, s->numBytes}; }
Bytes bytesOf(KSInlineCString* s) { return {s->inlineBytes(), s->inlineLength()}; }
// The length alone: it never changes, while an attached substring's bytes
// move when it detaches.
uint32_t lengthOf(KSSimpleCString* s) { return s->numBytes; }
uint32_t lengthOf(KSInlineCString* s) { return s->inlineLength(); }

// The bytes of another string when it is one of the 8-bit classes whose
// layout is known here (read directly), or when it answers
// _fastCStringContents; nothing for nil or a string without bytes.
bool bytesOfArgument(KSString* other, Bytes* out) {
  if (!other) return false;
  Class cls = other->isa;
  if (cls == KSInlineCString::class_()) {
    *out = bytesOf(reinterpret_cast<KSInlineCString*>(other));
    return true;
  }
  if (cls == KSCString::class_() || cls == KSSimpleCString::class_() || cls == KSCSubstring::class_() ||
      cls == KSConstantString::class_()) {
    *out = bytesOf(reinterpret_cast<KSSimpleCString*>(other));
    return true;
  }
  const char* p = other->_fastCStringContents();
  if (!p) return false;
  *out = {p, other->cStringLength()};
  return true;
}

bool sameBytes(Bytes a, Bytes b) { return a.n == b.n && (a.n == 0 || memcmp(a.p, b.p, a.n) == 0); }

// ---- Operations shared by KSSimpleCString (and its subclasses) and
// KSInlineCString; S is the class that defines them.

template <class S>
uint32_t length(S* self, SEL) {
  return bytesOf(self).n;
}

template <class S>
unichar characterAtIndex(S* self, SEL _cmd, uint32_t index) {
  Bytes b = bytesOf(self);
  if (index >= b.n) ks::raiseOutOfBounds(self, _cmd);
  return ks::widenInternalByte(static_cast<unsigned char>(b.p[index]));
}

template <class S>
void getCharactersRange(S* self, SEL _cmd, unichar* buffer, KSRange range) {
  Bytes b = bytesOf(self);
  if (!ks::rangeWithin(range, b.n)) ks::raiseOutOfBounds(self, _cmd);
  for (uint32_t i = 0; i < range.length; i++)
    buffer[i] = ks::widenInternalByte(static_cast<unsigned char>(b.p[range.location + i]));
}

template <class S>
KSStringEncoding internalEncoding(S*, SEL) {
  return _KSCStringEncoding;
}

template <class S>
BOOL canBeConvertedToEncoding(S* self, SEL _cmd, KSStringEncoding encoding) {
  if (encoding == _KSCStringEncoding) return YES;
  return ks::sendSuper<BOOL>(&S::_obrt_class, self, _cmd, encoding);
}

template <class S>
const char* fastCStringContents(S* self, SEL) {
  return bytesOf(self).p;
}

template <class S>
id copyWithZone(S* self, SEL, KSZone* zone) {
  if (KSShouldRetainWithZone(reinterpret_cast<id>(self), zone)) return self->retain();
  Bytes b = bytesOf(self);
  return reinterpret_cast<id>(_KSNewInlineCString(b.p, b.n, zone));
}

// Equal to another string holding the same characters, whatever its class.
template <class S>
BOOL equalToString(S* self, KSString* other) {
  Bytes mine = bytesOf(self), theirs;
  if (bytesOfArgument(other, &theirs)) return sameBytes(mine, theirs) ? YES : NO;
  // A string without bytes: its characters against ours, widened.
  if (other->length() != mine.n) return NO;
  unichar window[32];
  for (uint32_t at = 0; at < mine.n; at += 32) {
    uint32_t count = std::min(32u, mine.n - at);
    other->getCharacters_range(window, KSMakeRange(at, count));
    for (uint32_t i = 0; i < count; i++)
      if (window[i] != ks::widenInternalByte(static_cast<unsigned char>(mine.p[at + i]))) return NO;
  }
  return YES;
}

template <class S>
BOOL isEqualToString(S* self, SEL, KSString* other) {
  if (reinterpret_cast<KSString*>(self) == other) return YES;
  if (!other) return NO;
  return equalToString(self, other);
}

template <class S>
BOOL isEqual(S* self, SEL, id object) {
  if (reinterpret_cast<id>(self) == object) return YES;
  if (!object) return NO;
  if (object->isa != self->isa && !reinterpret_cast<KSObject*>(object)->isKindOfClass(KSString::class_())) return NO;
  return equalToString(self, reinterpret_cast<KSString*>(object));
}

template <class S>
KSComparisonResult compareOptionsRange(S* self, SEL _cmd, KSString* other, KSStringCompareOptions options,
                                       KSRange range) {
  Bytes mine = bytesOf(self), theirs;
  if (!ks::rangeWithin(range, mine.n)) ks::raiseOutOfBounds(self, _cmd);
  if (bytesOfArgument(other, &theirs))
    return KSCompareCString(mine.p + range.location, theirs.p, range.length, theirs.n, options);
  const unichar* characters;
  uint32_t count;
  if (ks::storedCharacters(other, &characters, &count))
    return KSCompareCStringWithCharacters(mine.p + range.location, characters, range.length, count, options);
  return ks::sendSuper<KSComparisonResult>(&S::_obrt_class, self, _cmd, other, options, range);
}

template <class S>
BOOL hasPrefix(S* self, SEL _cmd, KSString* prefix) {
  Bytes mine = bytesOf(self), theirs;
  if (!bytesOfArgument(prefix, &theirs)) return ks::sendSuper<BOOL>(&S::_obrt_class, self, _cmd, prefix);
  if (theirs.n == 0 || theirs.n > mine.n) return NO;
  return memcmp(mine.p, theirs.p, theirs.n) == 0 ? YES : NO;
}

template <class S>
BOOL hasSuffix(S* self, SEL _cmd, KSString* suffix) {
  Bytes mine = bytesOf(self), theirs;
  if (!bytesOfArgument(suffix, &theirs)) return ks::sendSuper<BOOL>(&S::_obrt_class, self, _cmd, suffix);
  if (theirs.n == 0 || theirs.n > mine.n) return NO;
  return memcmp(mine.p + mine.n - theirs.n, theirs.p, theirs.n) == 0 ? YES : NO;
}

template <class S>
uint32_t hash(S* self, SEL) {
  Bytes b = bytesOf(self);
  return KSHashCString(b.p, b.n);
}

template <class S>
BOOL getBytes(S* self, SEL _cmd, void* buffer, uint32_t maxLength, uint32_t* filledLength, KSStringEncoding encoding,
              BOOL lossy, KSRange range, KSRange* remainingRange) {
  if (encoding != _KSCStringEncoding)
    return ks::sendSuper<BOOL>(&S::_obrt_class, self, _cmd, buffer, maxLength, filledLength, encoding, lossy, range,
                               remainingRange);
  Bytes b = bytesOf(self);
  if (!ks::rangeWithin(range, b.n)) ks::raiseOutOfBounds(self, _cmd);
  uint32_t n = std::min(maxLength, range.length);
  if (buffer && n) memcpy(buffer, b.p + range.location, n);
  if (filledLength) *filledLength = n;
  if (remainingRange) *remainingRange = KSMakeRange(range.location + n, range.length - n);
  return YES;
}

// Held while an attached substring's bytes and parent are read together or
// it detaches: the parent is alive exactly while _referenceString holds it,
// and only a detach (under this lock) lets it go.
uint32_t detachLock = 0;

// The string whose storage a new substring of self may point into, when
// it is not self: while self is an attached substring, the string it points
// into, retained for the caller, with self's bytes read at the same time.
// Keeping self instead would make self detach (retaining an attached
// substring copies its bytes), leaving the new substring's pointer in
// storage that may be freed with the old parent.
template <class S>
KSString* retainedParent(S* self, Bytes* b) {
  if (self->isa != KSCSubstring::class_()) {
    *b = bytesOf(self);
    return nil;
  }
  auto* sub = reinterpret_cast<KSCSubstring*>(self);
  ks::SpinLockGuard lock(&detachLock);
  *b = bytesOf(static_cast<KSSimpleCString*>(sub));
  KSString* parent = sub->_referenceString;
  return parent ? KSRetain(parent) : nil;
}

template <class S>
KSString* newSubstringWithRangeZone(S* self, SEL _cmd, KSRange range, KSZone* zone) {
  uint32_t n = lengthOf(self);
  if (!ks::rangeWithin(range, n)) ks::raiseOutOfBounds(self, _cmd);
  if (range.length == 0) return __KSEmptyString;
  if (range.length == n) return KSRetain(reinterpret_cast<KSString*>(self));
  Bytes b;
  KSString* parent = retainedParent(self, &b);
  KSString* substring;
  if (range.length <= kMaxCopiedSubstring) {
    substring = _KSNewInlineCString(b.p + range.location, range.length, zone);
  } else {
    auto* s = reinterpret_cast<KSCSubstring*>(KSCSubstring::class_()->allocWithZone(zone));
    substring = reinterpret_cast<KSString*>(s->initWithCStringNoCopy_length_referencedString(
        const_cast<char*>(b.p) + range.location, range.length, parent ? parent : reinterpret_cast<KSString*>(self)));
  }
  if (parent) parent->release();
  return substring;
}

template <class S>
KSString* substringWithRange(S* self, SEL _cmd, KSRange range) {
  if (!ks::rangeWithin(range, bytesOf(self).n)) ks::raiseOutOfBounds(self, _cmd);
  return KSAutorelease(self->_newSubstringWithRange_zone(range, nullptr));
}

template <class S>
KSString* stringByAppendingString(S* self, SEL _cmd, KSString* string) {
  Bytes mine = bytesOf(self);
  uint32_t m = string->length();
  if (mine.n == 0 && m == 0) return __KSEmptyString;
  if (mine.n == 0) return KSAutorelease(reinterpret_cast<KSString*>(string->copyWithZone(nullptr)));
  if (m == 0) return KSAutorelease(reinterpret_cast<KSString*>(self->copyWithZone(nullptr)));
  uint32_t total = ks::checkedLength(self, _cmd, uint64_t(mine.n) + m);
  KSZone* zone = self->zone();
  if (string->fastestEncoding() == _KSCStringEncoding) {
    // Both hold bytes of the internal encoding: join them as bytes, and keep
    // them as such (decoding them in another encoding would change them).
    auto* block = static_cast<char*>(KSZoneMalloc(zone, total));
    memcpy(block, mine.p, mine.n);
    uint32_t filled = 0;
    if (string->getBytes_maxLength_filledLength_encoding_allowLossyConversion_range_remainingRange(
            block + mine.n, m, &filled, _KSCStringEncoding, NO, KSMakeRange(0, m), nullptr) &&
        filled == m) {
      auto* joined = reinterpret_cast<KSString*>(KSCString::class_()->allocWithZone(zone));
      return KSAutorelease(
          reinterpret_cast<KSString*>(joined->initWithCStringNoCopy_length_freeWhenDone(block, total, YES)));
    }
    KSZoneFree(zone, block);
  }
  auto* block = static_cast<unichar*>(KSZoneMalloc(zone, 2 * size_t(total)));
  self->getCharacters_range(block, KSMakeRange(0, mine.n));
  string->getCharacters_range(block + mine.n, KSMakeRange(0, m));
  return KSAutorelease(reinterpret_cast<KSString*>(
      _KSPlaceholderStringFromZone(zone)->initWithCharactersNoCopy_length_freeWhenDone(block, total, YES)));
}

// ---- KSSimpleCString.

id simpleInitNoCopy(KSSimpleCString* self, SEL, char* bytes, uint32_t length) {
  self->bytes = bytes;
  self->numBytes = length;
  return self;
}

void simpleDealloc(KSSimpleCString* self, SEL) {
  if (self->bytes) _KSGenericFree(self->bytes);
  KSDeallocateObject(self);
}

// ---- KSCString.

id cstringInitNoCopy(KSCString* self, SEL, char* bytes, uint32_t length, BOOL freeWhenDone) {
  self->bytes = bytes;
  self->numBytes = length;
  if (freeWhenDone) self->_flags |= ks::cstringflags::freeWhenDone;
  return self;
}

// Copies the bytes into a block of the default zone that goes with the string.
id cstringInitCopy(KSCString* self, SEL, const char* bytes, uint32_t length) {
  char* block = nullptr;
  if (length) {
    block = static_cast<char*>(KSZoneMalloc(nullptr, length));
    memcpy(block, bytes, length);
  }
  return cstringInitNoCopy(self, nullptr, block, length, YES);
}

id cstringRetain(KSCString* self, SEL) {
  return ks::stringRetain(self, &self->_flags, ks::cstringflags::hasExternalRefCount);
}

void cstringRelease(KSCString* self, SEL) {
  ks::stringRelease(self, &self->_flags, ks::cstringflags::hasExternalRefCount);
}

uint32_t cstringRetainCount(KSCString* self, SEL) {
  return ks::stringRetainCount(self, &self->_flags, ks::cstringflags::hasExternalRefCount);
}

void cstringDealloc(KSCString* self, SEL _cmd) {
  if (!(self->_flags & ks::cstringflags::freeWhenDone)) self->bytes = nullptr;
  ks::sendSuper<void>(&KSCString::_obrt_class, self, _cmd);
}

// ---- KSCSubstring.

id substringInit(KSCSubstring* self, SEL, char* bytes, uint32_t length, KSString* parent) {
  self->bytes = bytes;
  self->numBytes = length;
  self->_flags |= ks::cstringflags::freeWhenDone;
  self->_referenceString = reinterpret_cast<KSString*>(parent->copyWithZone(parent->zone()));
  return self;
}

id substringCantInit(KSCSubstring* self, SEL _cmd, char*, uint32_t) {
  ks::raise(KSInvalidArgumentException, "Can't call %s in %s", sel_getName(_cmd), self->isa->name);
}

// A retained substring may outlive what made it: it takes a copy of its
// bytes and lets the parent go before counting. The copy is made under the
// lock: a thread that finds the substring attached there reads bytes its
// parent still holds, and exactly one thread detaches it.
id substringRetain(KSCSubstring* self, SEL _cmd) {
  if (__atomic_load_n(&self->_referenceString, __ATOMIC_ACQUIRE)) {
    KSString* parent;
    {
      ks::SpinLockGuard lock(&detachLock);
      parent = self->_referenceString;
      if (parent) {
        auto* copy = static_cast<char*>(KSZoneMalloc(KSZoneFromPointer(self), self->numBytes));
        memcpy(copy, self->bytes, self->numBytes);
        self->bytes = copy;
        __atomic_store_n(&self->_referenceString, nil, __ATOMIC_RELEASE);
      }
    }
    if (parent) parent->release();
  }
  return cstringRetain(self, _cmd);
}

void substringDealloc(KSCSubstring* self, SEL _cmd) {
  if (KSString* parent = self->_referenceString) {
    self->bytes = nullptr;
    self->_referenceString = nil;
    parent->release();
  }
  ks::sendSuper<void>(&KSCSubstring::_obrt_class, self, _cmd);
}

// ---- KSInlineCString.

const char* inlineCString(KSInlineCString* self, SEL) { return self->inlineBytes(); }

id inlineRetain(KSInlineCString* self, SEL) {
  return ks::stringRetain(self, &self->_flags, ks::inlineflags::hasExternalRefCount);
}

void inlineRelease(KSInlineCString* self, SEL) {
  ks::stringRelease(self, &self->_flags, ks::inlineflags::hasExternalRefCount);
}

uint32_t inlineRetainCount(KSInlineCString* self, SEL) {
  return ks::stringRetainCount(self, &self->_flags, ks::inlineflags::hasExternalRefCount);
}

void inlineDealloc(KSInlineCString* self, SEL) { KSDeallocateObject(self); }

// An inline string of count bytes whose bytes the caller fills.
KSInlineCString* newInlineCString(uint32_t count, KSZone* zone) {
  auto* s = reinterpret_cast<KSInlineCString*>(KSAllocateObject(KSInlineCString::class_(), count + 1, zone));
  s->_flags = count << ks::inlineflags::lengthShift;
  s->inlineBytes()[count] = '\0';
  return s;
}

}  // namespace

extern "C" {

KSString* _KSNewInlineCString(const char* bytes, uint32_t count, KSZone* zone) {
  if (count > ks::inlineflags::maxLength) {
    auto* s = reinterpret_cast<KSString*>(KSCString::class_()->allocWithZone(zone));
    return reinterpret_cast<KSString*>(s->initWithCString_length(bytes, count));
  }
  KSInlineCString* s = newInlineCString(count, zone);
  if (count) memcpy(s->inlineBytes(), bytes, count);
  return s;
}

// The string's bytes are asked for in the internal encoding, the one they are
// kept in: one byte per character.
KSString* _KSNewInlineCStringFromString(KSString* string, KSZone* zone) {
  uint32_t n = string->length();
  auto fill = [&](char* into) {
    uint32_t filled = 0;
    if (!string->getBytes_maxLength_filledLength_encoding_allowLossyConversion_range_remainingRange(
            into, n, &filled, _KSCStringEncoding, NO, KSMakeRange(0, n), nullptr) ||
        filled != n)
      return false;
    into[n] = '\0';
    return true;
  };
  auto fail = [] {
    ks::raise(KSInternalInconsistencyException, "_KSNewInlineCStringFromString: no 8-bit form of the string");
  };
  if (n > ks::inlineflags::maxLength) {
    auto* block = static_cast<char*>(KSZoneMalloc(zone, size_t(n) + 1));
    if (!fill(block)) {
      KSZoneFree(zone, block);
      fail();
    }
    auto* s = reinterpret_cast<KSString*>(KSCString::class_()->allocWithZone(zone));
    return reinterpret_cast<KSString*>(s->initWithCStringNoCopy_length_freeWhenDone(block, n, YES));
  }
  KSInlineCString* s = newInlineCString(n, zone);
  if (!fill(s->inlineBytes())) {
    KSDeallocateObject(s);
    fail();
  }
  return s;
}

}  // extern "C"

KSCString* ks::newCString(const char* bytes, uint32_t length, KSZone* zone) {
  auto* s = reinterpret_cast<KSCString*>(KSAllocateObject(KSCString::class_(), 0, zone));
  s->bytes = static_cast<char*>(KSZoneMalloc(zone, size_t(length) + 1));
  if (length) memcpy(s->bytes, bytes, length);
  s->bytes[length] = '\0';
  s->numBytes = length;
  s->_flags = ks::cstringflags::freeWhenDone;
  return s;
}

#define KS_8BIT_METHODS(S)                                                                          \
  ks::method<length<S>>("length"), ks::method<length<S>>("cStringLength"),                          \
      ks::method<characterAtIndex<S>>("characterAtIndex:"),                                         \
      ks::method<getCharactersRange<S>>("getCharacters:range:"),                                    \
      ks::method<internalEncoding<S>>("fastestEncoding"),                                           \
      ks::method<internalEncoding<S>>("smallestEncoding"),                                          \
      ks::method<canBeConvertedToEncoding<S>>("canBeConvertedToEncoding:"),                         \
      ks::method<fastCStringContents<S>>("_fastCStringContents"),                                   \
      ks::method<copyWithZone<S>>("copyWithZone:"), ks::method<isEqual<S>>("isEqual:"),             \
      ks::method<isEqualToString<S>>("isEqualToString:"),                                           \
      ks::method<compareOptionsRange<S>>("compare:options:range:"),                                 \
      ks::method<hasPrefix<S>>("hasPrefix:"), ks::method<hasSuffix<S>>("hasSuffix:"),               \
      ks::method<hash<S>>("hash"),                                                                  \
      ks::method<getBytes<S>>(                                                                      \
          "getBytes:maxLength:filledLength:encoding:allowLossyConversion:range:remainingRange:"),   \
      ks::method<newSubstringWithRangeZone<S>>("_newSubstringWithRange:zone:"),                     \
      ks::method<stringByAppendingString<S>>("stringByAppendingString:")

KS_CLASS_DEFINITION(KSSimpleCString, KSString);
KS_REGISTER_CLASS(KSSimpleCString,
                  {
                      KS_8BIT_METHODS(KSSimpleCString),
                      ks::method<simpleInitNoCopy>("initWithCStringNoCopy:length:"),
                      ks::method<simpleDealloc>("dealloc"),
                  },
                  {},
                  {ks::ivar<&KSSimpleCString::bytes>("bytes"), ks::ivar<&KSSimpleCString::numBytes>("numBytes")});

KS_CLASS_DEFINITION(KSCString, KSSimpleCString);
KS_REGISTER_CLASS(KSCString,
                  {
                      ks::method<cstringInitNoCopy>("initWithCStringNoCopy:length:freeWhenDone:"),
                      ks::method<cstringInitCopy>("initWithCString:length:"),
                      ks::method<cstringRetain>("retain"),
                      ks::method<cstringRelease>("release"),
                      ks::method<cstringRetainCount>("retainCount"),
                      ks::method<cstringDealloc>("dealloc"),
                  },
                  {}, {ks::ivar<&KSCString::_flags>("_flags")});

KS_CLASS_DEFINITION(KSCSubstring, KSCString);
KS_REGISTER_CLASS(KSCSubstring,
                  {
                      ks::method<substringInit>("initWithCStringNoCopy:length:referencedString:"),
                      ks::method<substringCantInit>("initWithCStringNoCopy:length:"),
                      ks::method<substringRetain>("retain"),
                      ks::method<substringDealloc>("dealloc"),
                  },
                  {}, {ks::ivar<&KSCSubstring::_referenceString>("_referenceString")});

KS_CLASS_DEFINITION(KSInlineCString, KSString);
KS_REGISTER_CLASS(KSInlineCString,
                  {
                      KS_8BIT_METHODS(KSInlineCString),
                      ks::method<substringWithRange<KSInlineCString>>("substringWithRange:"),
                      ks::method<inlineCString>("cString"),
                      ks::method<inlineCString>("lossyCString"),
                      ks::method<inlineRetain>("retain"),
                      ks::method<inlineRelease>("release"),
                      ks::method<inlineRetainCount>("retainCount"),
                      ks::method<inlineDealloc>("dealloc"),
                  },
                  {}, {ks::ivar<&KSInlineCString::_flags>("_flags")});
