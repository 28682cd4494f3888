// The 16-bit concrete strings and the functions that make inline ones. Their
// characters are kept as they are; comparison and hashing run straight over
// the buffer and give exactly what the abstract string gives. A substring's
// characters lie inside its parent's storage exactly while _referenceString
// holds the parent.
#include "keelson/text/KSSimpleString.h"

#include <algorithm>
#include <cstring>

#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSSpinLock.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSPlaceholderString.h"
#include "keelson/text/KSStringEncoding.h"

namespace {

// Substrings up to this many characters are copies; longer ones share.
constexpr uint32_t kMaxCopiedSubstring = 24;

struct Chars {
  const unichar* p;
  uint32_t n;
};

Chars charsOf(KSSimpleString* s) { return {s->characters, s->numCharacters}; }
Chars charsOf(KSInlineUnicodeString* s) { return {s->inlineCharacters(), s->inlineLength()}; }

// The characters of another string when it is one of the 16-bit classes
// whose layout is known here; nothing otherwise (nil included).
bool charsOfArgument(KSString* other, Chars* out) {
  if (!other) return false;
  Class cls = other->isa;
  if (cls == KSInlineUnicodeString::class_()) {
    *out = charsOf(reinterpret_cast<KSInlineUnicodeString*>(other));
    return true;
  }
  if (cls == KSUnicodeString::class_() || cls == KSSimpleString::class_() || cls == KSUnicodeSubstring::class_()) {
    *out = charsOf(reinterpret_cast<KSSimpleString*>(other));
    return true;
  }
  return false;
}

}  // namespace

bool ks::storedCharacters(KSString* string, const unichar** characters, uint32_t* count) {
  Chars c;
  if (!charsOfArgument(string, &c)) return false;
  *characters = c.p;
  *count = c.n;
  return true;
}

namespace {

unichar* copyOfCharacters(const unichar* characters, uint32_t count, KSZone* zone) {
  auto* block = static_cast<unichar*>(KSZoneMalloc(zone, 2 * size_t(count)));
  if (count) memcpy(block, characters, 2 * size_t(count));
  return block;
}

// ---- Operations shared by KSSimpleString (and its subclasses) and
// KSInlineUnicodeString; S is the class that defines them.

template <class S>
uint32_t length(S* self, SEL) {
  return charsOf(self).n;
}

template <class S>
unichar characterAtIndex(S* self, SEL _cmd, uint32_t index) {
  Chars c = charsOf(self);
  if (index >= c.n) ks::raiseOutOfBounds(self, _cmd);
  return c.p[index];
}

template <class S>
void getCharactersRange(S* self, SEL _cmd, unichar* buffer, KSRange range) {
  Chars c = charsOf(self);
  if (!ks::rangeWithin(range, c.n)) ks::raiseOutOfBounds(self, _cmd);
  if (range.length) memcpy(buffer, c.p + range.location, 2 * size_t(range.length));
}

template <class S>
BOOL isEqualToString(S* self, SEL, KSString* other) {
  if (reinterpret_cast<KSString*>(self) == other) return YES;
  if (!other) return NO;
  Chars mine = charsOf(self), theirs;
  if (charsOfArgument(other, &theirs))
    return mine.n == theirs.n && (mine.n == 0 || memcmp(mine.p, theirs.p, 2 * size_t(mine.n)) == 0) ? YES : NO;
  if (other->length() != mine.n) return NO;
  unichar window[32];
  for (uint32_t at = 0; at < mine.n; at += 32) {
    uint32_t count = std::min(32u, mine.n - at);
    other->getCharacters_range(window, KSMakeRange(at, count));
    if (memcmp(window, mine.p + at, 2 * size_t(count)) != 0) return NO;
  }
  return YES;
}

template <class S>
KSComparisonResult compareOptionsRange(S* self, SEL _cmd, KSString* other, KSStringCompareOptions options,
                                       KSRange range) {
  Chars mine = charsOf(self), theirs;
  if (!ks::rangeWithin(range, mine.n)) ks::raiseOutOfBounds(self, _cmd);
  const unichar* a = mine.p + range.location;
  if (charsOfArgument(other, &theirs)) return KSCompareCharacters(a, theirs.p, range.length, theirs.n, options);
  // An argument with 8-bit bytes at hand: those against the receiver, the
  // order turned round.
  if (const char* bytes = other ? other->_fastCStringContents() : nullptr) {
    KSComparisonResult r = KSCompareCStringWithCharacters(bytes, a, other->cStringLength(), range.length, options);
    return static_cast<KSComparisonResult>(-r);
  }
  // The argument in pieces of 32 against the receiver's buffer.
  uint32_t m = other->length(), done = 0;
  unichar window[32];
  for (;;) {
    uint32_t na = std::min(32u, range.length - done), nb = std::min(32u, m - done);
    if (na == 0 && nb == 0) return KSOrderedSame;
    if (nb) other->getCharacters_range(window, KSMakeRange(done, nb));
    KSComparisonResult r = KSCompareCharacters(a + done, window, na, nb, options);
    if (r != KSOrderedSame) return r;
    done += na;
  }
}

template <class S>
uint32_t hash(S* self, SEL) {
  Chars c = charsOf(self);
  return KSHashCharacters(c.p, c.n);
}

// ---- KSSimpleString.

// Held while an attached substring's characters and parent are read
// together or it detaches: the parent is alive exactly while
// _referenceString holds it, and only a detach (under this lock) lets it go.
uint32_t detachLock = 0;

// The string whose storage a new substring of self may point into, when it
// is not self: while self is an attached substring, the string it points
// into, retained for the caller, with self's characters read at the same
// time. Keeping self instead could make self detach on the retain, leaving
// the new substring's pointer in storage freed with the old parent.
KSString* retainedParent(KSSimpleString* self, Chars* c) {
  if (self->isa != KSUnicodeSubstring::class_()) {
    *c = charsOf(self);
    return nil;
  }
  ks::SpinLockGuard lock(&detachLock);
  *c = charsOf(self);
  KSString* parent = reinterpret_cast<KSUnicodeSubstring*>(self)->_referenceString;
  return parent ? KSRetain(parent) : nil;
}

// A new substring of self over c's characters in range (c read with parent
// by retainedParent); parent's retain is the caller's and stays its own.
KSString* newSubstringOf(KSSimpleString* self, Chars c, KSString* parent, KSRange range, KSZone* zone) {
  if (range.length <= kMaxCopiedSubstring)
    return reinterpret_cast<KSString*>(
        _KSPlaceholderStringFromZone(zone)->initWithCharacters_length(c.p + range.location, range.length));
  auto* substring = reinterpret_cast<KSUnicodeSubstring*>(KSUnicodeSubstring::class_()->allocWithZone(zone));
  return reinterpret_cast<KSString*>(substring->initWithCharactersNoCopy_length_referencedString(
      const_cast<unichar*>(c.p) + range.location, range.length, parent ? parent : self));
}

id simpleInitNoCopy(KSSimpleString* self, SEL, unichar* characters, uint32_t length) {
  self->characters = characters;
  self->numCharacters = length;
  return self;
}

id simpleInitWithBytes(KSSimpleString* self, SEL _cmd, const void* bytes, uint32_t length, KSStringEncoding encoding) {
  KSZone* zone = self->zone();
  KSConvertedCharactersBuffer converted;
  if (!_KSConvertToASCIIorUnicode2(bytes, length, encoding, YES, &converted.record, zone)) {
    self->release();
    return nil;
  }
  KSConvertedCharacters& r = converted.record;
  if (r.count == 0) return self->initWithCharactersNoCopy_length(nullptr, 0);
  if (r.isASCII) {
    if (r.isMalloced) KSZoneFree(zone, r.bytes);
    ks::raise(KSInternalInconsistencyException, "%@: Didn't get Unicode", _KSMethodExceptionProem(self, _cmd));
  }
  unichar* characters = r.isMalloced ? r.characters : copyOfCharacters(r.characters, r.count, zone);
  return self->initWithCharactersNoCopy_length(characters, r.count);
}

const unichar* simpleCharacters(KSSimpleString* self, SEL) { return self->characters; }

id simpleCopyWithZone(KSSimpleString* self, SEL, KSZone* zone) {
  if (KSShouldRetainWithZone(reinterpret_cast<id>(self), zone)) return self->retain();
  return _KSPlaceholderStringFromZone(zone)->initWithString(self);
}

KSString* simpleNewSubstring(KSSimpleString* self, SEL _cmd, KSRange range, KSZone* zone) {
  // The length alone first: an attached substring's characters move when it detaches.
  uint32_t n = self->numCharacters;
  if (!ks::rangeWithin(range, n)) ks::raiseOutOfBounds(self, _cmd);
  if (range.length == 0) return __KSEmptyString;
  if (range.length == n) return KSRetain(reinterpret_cast<KSString*>(self));
  Chars c;
  KSString* parent = retainedParent(self, &c);
  KSString* substring = newSubstringOf(self, c, parent, range, zone);
  if (parent) parent->release();
  return substring;
}

KSString* simpleAppend(KSSimpleString* self, SEL _cmd, KSString* string) {
  Chars mine = charsOf(self);
  uint32_t m = string->length();
  if (mine.n == 0 && m == 0) return __KSEmptyString;
  if (mine.n == 0) return KSAutorelease(reinterpret_cast<KSString*>(string->copyWithZone(nullptr)));
  if (m == 0) return KSAutorelease(reinterpret_cast<KSString*>(self->copyWithZone(nullptr)));
  uint32_t total = ks::checkedLength(self, _cmd, uint64_t(mine.n) + m);
  KSZone* zone = self->zone();
  auto* block = static_cast<unichar*>(KSZoneMalloc(zone, 2 * size_t(total)));
  memcpy(block, mine.p, 2 * size_t(mine.n));
  string->getCharacters_range(block + mine.n, KSMakeRange(0, m));
  return KSAutorelease(reinterpret_cast<KSString*>(
      _KSPlaceholderStringFromZone(zone)->initWithCharactersNoCopy_length_freeWhenDone(block, total, YES)));
}

void simpleDealloc(KSSimpleString* self, SEL) {
  if (self->characters) _KSGenericFree(self->characters);
  KSDeallocateObject(self);
}

// ---- KSUnicodeString.

id unicodeInitNoCopyFree(KSUnicodeString* self, SEL, unichar* characters, uint32_t length, BOOL freeWhenDone) {
  self->characters = characters;
  self->numCharacters = length;
  if (freeWhenDone) self->_flags |= ks::cstringflags::freeWhenDone;
  return self;
}

id unicodeInitNoCopy(KSUnicodeString* self, SEL, unichar* characters, uint32_t length) {
  return unicodeInitNoCopyFree(self, nullptr, characters, length, YES);
}

id unicodeRetain(KSUnicodeString* self, SEL) {
  return ks::stringRetain(self, &self->_flags, ks::cstringflags::hasExternalRefCount);
}

void unicodeRelease(KSUnicodeString* self, SEL) {
  ks::stringRelease(self, &self->_flags, ks::cstringflags::hasExternalRefCount);
}

uint32_t unicodeRetainCount(KSUnicodeString* self, SEL) {
  return ks::stringRetainCount(self, &self->_flags, ks::cstringflags::hasExternalRefCount);
}

void unicodeDealloc(KSUnicodeString* self, SEL _cmd) {
  if (!(self->_flags & ks::cstringflags::freeWhenDone)) self->characters = nullptr;
  ks::sendSuper<void>(&KSUnicodeString::_obrt_class, self, _cmd);
}

// ---- KSUnicodeSubstring.

id substringInit(KSUnicodeSubstring* self, SEL, unichar* characters, uint32_t length, KSString* parent) {
  self->characters = characters;
  self->numCharacters = length;
  self->_flags &= ~ks::cstringflags::freeWhenDone;
  self->_referenceString = reinterpret_cast<KSString*>(parent->copyWithZone(parent->zone()));
  return self;
}

id substringCantInit(KSUnicodeSubstring* self, SEL _cmd, unichar*, uint32_t, BOOL) {
  ks::raise(KSInvalidArgumentException, "Can't call %s in %s", sel_getName(_cmd), self->isa->name);
}

// A retained substring that uses less than nine tenths of its parent takes
// a copy of its characters and lets the parent go before counting. The
// parent is asked and the copy made under the lock: a thread that finds the
// substring attached there reads what its parent still holds, and exactly
// one thread detaches it.
id substringRetain(KSUnicodeSubstring* self, SEL _cmd) {
  if (__atomic_load_n(&self->_referenceString, __ATOMIC_ACQUIRE)) {
    KSString* parent;
    {
      ks::SpinLockGuard lock(&detachLock);
      parent = self->_referenceString;
      uint32_t parentLength = parent ? parent->length() : 0;
      if (parent && self->numCharacters < parentLength - parentLength / 10) {
        self->characters = copyOfCharacters(self->characters, self->numCharacters, KSZoneFromPointer(self));
        ks::setFlagBits(&self->_flags, ks::cstringflags::freeWhenDone);
        __atomic_store_n(&self->_referenceString, nil, __ATOMIC_RELEASE);
      } else {
        parent = nil;
      }
    }
    if (parent) parent->release();
  }
  return unicodeRetain(self, _cmd);
}

KSString* substringSubstringWithRange(KSUnicodeSubstring* self, SEL _cmd, KSRange range) {
  if (!ks::rangeWithin(range, self->numCharacters)) ks::raiseOutOfBounds(self, _cmd);
  if (range.length == 0) return __KSEmptyString;
  if (range.length == self->numCharacters)
    return KSAutorelease(reinterpret_cast<KSString*>(self->copyWithZone(nullptr)));
  Chars c;
  KSString* parent = retainedParent(self, &c);
  KSString* substring = newSubstringOf(self, c, parent, range, nullptr);
  if (parent) parent->release();
  return KSAutorelease(substring);
}

void substringDealloc(KSUnicodeSubstring* self, SEL _cmd) {
  if (KSString* parent = self->_referenceString) {
    self->characters = nullptr;
    self->_referenceString = nil;
    parent->release();
  }
  ks::sendSuper<void>(&KSUnicodeSubstring::_obrt_class, self, _cmd);
}

// ---- KSInlineUnicodeString.

BOOL inlineCanBeConverted(KSInlineUnicodeString* self, SEL _cmd, KSStringEncoding encoding) {
  if (encoding == KSUnicodeStringEncoding) return YES;
  return ks::sendSuper<BOOL>(&KSInlineUnicodeString::_obrt_class, self, _cmd, encoding);
}

id inlineCopyWithZone(KSInlineUnicodeString* self, SEL, KSZone* zone) {
  if (KSShouldRetainWithZone(reinterpret_cast<id>(self), zone)) return self->retain();
  return reinterpret_cast<id>(_KSNewInlineUnicodeString(self->inlineCharacters(), self->inlineLength(), zone));
}

id inlineRetain(KSInlineUnicodeString* self, SEL) {
  return ks::stringRetain(self, &self->_flags, ks::inlineflags::hasExternalRefCount);
}

void inlineRelease(KSInlineUnicodeString* self, SEL) {
  ks::stringRelease(self, &self->_flags, ks::inlineflags::hasExternalRefCount);
}

uint32_t inlineRetainCount(KSInlineUnicodeString* self, SEL) {
  return ks::stringRetainCount(self, &self->_flags, ks::inlineflags::hasExternalRefCount);
}

void inlineDealloc(KSInlineUnicodeString* self, SEL) { KSDeallocateObject(self); }

// An inline string of count characters that the caller fills.
KSInlineUnicodeString* newInlineUnicodeString(uint32_t count, KSZone* zone) {
  auto* s = reinterpret_cast<KSInlineUnicodeString*>(
      KSAllocateObject(KSInlineUnicodeString::class_(), 2 * count, zone));
  s->_flags = count << ks::inlineflags::lengthShift;
  return s;
}

}  // namespace

extern "C" {

KSString* _KSNewInlineUnicodeString(const unichar* characters, uint32_t count, KSZone* zone) {
  if (count > ks::inlineflags::maxLength) {
    auto* s = reinterpret_cast<KSString*>(KSUnicodeString::class_()->allocWithZone(zone));
    return reinterpret_cast<KSString*>(s->initWithCharacters_length(characters, count));
  }
  KSInlineUnicodeString* s = newInlineUnicodeString(count, zone);
  if (count) memcpy(s->inlineCharacters(), characters, 2 * size_t(count));
  return s;
}

KSString* _KSNewInlineUnicodeStringFromString(KSString* string, KSZone* zone) {
  uint32_t n = string->length();
  if (n > ks::inlineflags::maxLength) {
    auto* block = static_cast<unichar*>(KSZoneMalloc(zone, 2 * size_t(n)));
    string->getCharacters_range(block, KSMakeRange(0, n));
    auto* s = reinterpret_cast<KSString*>(KSUnicodeString::class_()->allocWithZone(zone));
    return reinterpret_cast<KSString*>(s->initWithCharactersNoCopy_length_freeWhenDone(block, n, YES));
  }
  KSInlineUnicodeString* s = newInlineUnicodeString(n, zone);
  if (n) string->getCharacters_range(s->inlineCharacters(), KSMakeRange(0, n));
  return s;
}

}  // extern "C"

#define KS_16BIT_METHODS(S)                                                             \
  ks::method<length<S>>("length"), ks::method<characterAtIndex<S>>("characterAtIndex:"), \
      ks::method<getCharactersRange<S>>("getCharacters:range:"),                        \
      ks::method<isEqualToString<S>>("isEqualToString:"),                               \
      ks::method<compareOptionsRange<S>>("compare:options:range:"), ks::method<hash<S>>("hash")

KS_CLASS_DEFINITION(KSSimpleString, KSString);
KS_REGISTER_CLASS(KSSimpleString,
                  {
                      KS_16BIT_METHODS(KSSimpleString),
                      ks::method<simpleInitNoCopy>("initWithCharactersNoCopy:length:"),
                      ks::method<simpleInitWithBytes>("initWithBytes:length:encoding:"),
                      ks::method<simpleCharacters>("_characters"),
                      ks::method<simpleCopyWithZone>("copyWithZone:"),
                      ks::method<simpleNewSubstring>("_newSubstringWithRange:zone:"),
                      ks::method<simpleAppend>("stringByAppendingString:"),
                      ks::method<simpleDealloc>("dealloc"),
                  },
                  {},
                  {ks::ivar<&KSSimpleString::characters>("characters"),
                   ks::ivar<&KSSimpleString::numCharacters>("numCharacters")});

KS_CLASS_DEFINITION(KSUnicodeString, KSSimpleString);
KS_REGISTER_CLASS(KSUnicodeString,
                  {
                      ks::method<unicodeInitNoCopyFree>("initWithCharactersNoCopy:length:freeWhenDone:"),
                      ks::method<unicodeInitNoCopy>("initWithCharactersNoCopy:length:"),
                      ks::method<unicodeRetain>("retain"),
                      ks::method<unicodeRelease>("release"),
                      ks::method<unicodeRetainCount>("retainCount"),
                      ks::method<unicodeDealloc>("dealloc"),
                  },
                  {}, {ks::ivar<&KSUnicodeString::_flags>("_flags")});

KS_CLASS_DEFINITION(KSUnicodeSubstring, KSUnicodeString);
KS_REGISTER_CLASS(KSUnicodeSubstring,
                  {
                      ks::method<substringInit>("initWithCharactersNoCopy:length:referencedString:"),
                      ks::method<substringCantInit>("initWithCharactersNoCopy:length:freeWhenDone:"),
                      ks::method<substringRetain>("retain"),
                      ks::method<substringSubstringWithRange>("substringWithRange:"),
                      ks::method<substringDealloc>("dealloc"),
                  },
                  {}, {ks::ivar<&KSUnicodeSubstring::_referenceString>("_referenceString")});

KS_CLASS_DEFINITION(KSInlineUnicodeString, KSString);
KS_REGISTER_CLASS(KSInlineUnicodeString,
                  {
                      KS_16BIT_METHODS(KSInlineUnicodeString),
                      ks::method<inlineCanBeConverted>("canBeConvertedToEncoding:"),
                      ks::method<inlineCopyWithZone>("copyWithZone:"),
                      ks::method<inlineRetain>("retain"),
                      ks::method<inlineRelease>("release"),
                      ks::method<inlineRetainCount>("retainCount"),
                      ks::method<inlineDealloc>("dealloc"),
                  },
                  {}, {ks::ivar<&KSInlineUnicodeString::_flags>("_flags")});
