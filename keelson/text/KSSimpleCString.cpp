// The 8-bit concrete strings and the functions that make inline ones. Their
// bytes are always in the internal 8-bit encoding, so they compare, hash
// and test prefixes on bytes, widening only where a byte is 0x80 or above;
// every answer equals what the abstract string gives from the characters.
// What they share with the 16-bit strings is in KSStringStorage.h.
#include "keelson/text/KSSimpleCString.h"

#include "keelson/text/KSByteKey.h"
#include "keelson/text/KSInlineCStringMethods.h"
#include "keelson/text/KSCompareUnits.h"
#include "keelson/text/KSSimpleString.h"
#include "keelson/text/KSStringBlock.h"
#include "keelson/text/KSStringEncoding.h"
#include "keelson/text/KSStringStorage.h"

namespace {

using ks::storage::View;
using ks::storage::viewOf;

// The 8-bit width of the shared storage code.
struct Narrow {
  using Char = char;
  using Simple = KSSimpleCString;
  using Owned = KSCString;
  using Sub = KSCSubstring;
  using Inline = KSInlineCString;
  static constexpr auto buffer = &KSSimpleCString::bytes;
  static constexpr auto count = &KSSimpleCString::numBytes;
  // Inline and owned blocks end with a zero byte: cString answers them as they are.
  static constexpr uint32_t terminator = 1;
  static constexpr auto hashOf = KSHashCString;

  static char* inlineBuffer(KSInlineCString* s) { return s->inlineBytes(); }
  static unichar widen(char c) { return ks::widenInternalByte(static_cast<unsigned char>(c)); }

  // The bytes of another string when it is one of the 8-bit classes whose
  // layout is known here, read directly without a send; nothing otherwise
  // (nil included).
  static bool knownView(KSString* other, View<char>* out) {
    if (!other) return false;
    Class cls = other->isa;
    // Unchecked below: the class was compared just before.
    if (cls == KSInlineCString::class_()) {
      *out = viewOf<Narrow>(ks::asUnchecked<KSInlineCString>(other));
      return true;
    }
    if (cls == KSCString::class_() || cls == KSSimpleCString::class_() || cls == KSCSubstring::class_() ||
        cls == KSConstantString::class_()) {
      *out = viewOf<Narrow>(ks::asUnchecked<KSSimpleCString>(other));
      return true;
    }
    return false;
  }

  // The bytes of another string as knownView reads them, or when it answers
  // _fastCStringContents; nothing for nil or a string without bytes.
  static bool argumentView(KSString* other, View<char>* out) {
    if (knownView(other, out)) return true;
    if (!other) return false;
    const char* p = other->_fastCStringContents();
    if (!p) return false;
    *out = {p, other->cStringLength()};
    return true;
  }

  static KSString* newInline(const char* bytes, uint32_t n, KSZone* zone) {
    return _KSNewInlineCString(bytes, n, zone);
  }
  static KSString* newShortSubstring(const char* bytes, uint32_t n, KSZone* zone) {
    return _KSNewInlineCString(bytes, n, zone);
  }
  static KSString* initSubstring(KSCSubstring* s, char* bytes, uint32_t n, KSString* parent) {
    return s->initWithCStringNoCopy_length_referencedString(bytes, n, parent);
  }
  static KSString* initOwned(KSCString* s, char* block, uint32_t n) {
    return s->initWithCStringNoCopy_length_freeWhenDone(block, n, YES);
  }
  // Always: KSStringStorage.h (substringRetain) says why.
  static bool detachesOnRetain(uint32_t, KSString*) { return true; }

  // The receiver's bytes and the argument's in one owned string, when the
  // argument holds bytes of the internal encoding too: kept as bytes, since
  // decoding them in another encoding would change them. Nil otherwise.
  static KSString* joinBytes(View<char> mine, KSString* string, uint32_t m, uint32_t total, KSZone* zone) {
    if (string->fastestEncoding() != _KSCStringEncoding) return nil;
    auto* block = static_cast<char*>(KSZoneMalloc(zone, total));
    memcpy(block, mine.p, mine.n);
    uint32_t filled = 0;
    if (string->getBytes_maxLength_filledLength_encoding_allowLossyConversion_range_remainingRange(
            block + mine.n, m, &filled, _KSCStringEncoding, NO, KSMakeRange(0, m), nullptr) &&
        filled == m)
      return KSCString::class_()->allocWithZone(zone)->initWithCStringNoCopy_length_freeWhenDone(block, total, YES);
    KSZoneFree(zone, block);
    return nil;
  }
};

// ---- Operations of the 8-bit strings alone, shared by KSSimpleCString
// (and its subclasses) and KSInlineCString; S is the class that defines them.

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
  return viewOf<Narrow>(self).p;
}

template <class S>
BOOL isEqual(S* self, SEL, id object) {
  if (self == object) return YES;
  if (!object) return NO;
  if (object->isa != self->isa && !ks::rootFace(object)->isKindOfClass(KSString::class_())) return NO;
  // Unchecked: the object is of the receiver's class or said it is a string.
  return ks::storage::equalToString<Narrow>(self, ks::asUnchecked<KSString>(object));
}

template <class S>
KSComparisonResult compareOptionsRange(S* self, SEL _cmd, KSString* other, KSStringCompareOptions options,
                                       KSRange range) {
  View<char> mine = viewOf<Narrow>(self), theirs;
  if (!ks::rangeWithin(range, mine.n)) ks::raiseOutOfBounds(self, _cmd);
  // The classes whose storage is read directly first, 8-bit and 16-bit, so
  // that a 16-bit argument is not asked for bytes it does not have.
  if (Narrow::knownView(other, &theirs))
    return ks::compareunits::compareCString(mine.p + range.location, theirs.p, range.length, theirs.n, options);
  const unichar* characters;
  uint32_t count;
  if (ks::storedCharacters(other, &characters, &count))
    return ks::compareunits::compareCStringWithCharacters(mine.p + range.location, characters, range.length, count,
                                                          options);
  if (Narrow::argumentView(other, &theirs))
    return KSCompareCString(mine.p + range.location, theirs.p, range.length, theirs.n, options);
  // Named, not _cmd: compare: comes here too.
  return ks::sendSuper<KSComparisonResult>(&S::_obrt_class, self, ks::sel<"compare:options:range:">(), other, options,
                                           range);
}

template <class S>
BOOL hasPrefix(S* self, SEL _cmd, KSString* prefix) {
  View<char> mine = viewOf<Narrow>(self), theirs;
  if (!Narrow::argumentView(prefix, &theirs)) return ks::sendSuper<BOOL>(&S::_obrt_class, self, _cmd, prefix);
  if (theirs.n == 0 || theirs.n > mine.n) return NO;
  return memcmp(mine.p, theirs.p, theirs.n) == 0 ? YES : NO;
}

template <class S>
BOOL hasSuffix(S* self, SEL _cmd, KSString* suffix) {
  View<char> mine = viewOf<Narrow>(self), theirs;
  if (!Narrow::argumentView(suffix, &theirs)) return ks::sendSuper<BOOL>(&S::_obrt_class, self, _cmd, suffix);
  if (theirs.n == 0 || theirs.n > mine.n) return NO;
  return memcmp(mine.p + mine.n - theirs.n, theirs.p, theirs.n) == 0 ? YES : NO;
}

template <class S>
BOOL getBytes(S* self, SEL _cmd, void* buffer, uint32_t maxLength, uint32_t* filledLength, KSStringEncoding encoding,
              BOOL lossy, KSRange range, KSRange* remainingRange) {
  if (encoding != _KSCStringEncoding)
    return ks::storage::getBytes<Narrow>(self, _cmd, buffer, maxLength, filledLength, encoding, lossy, range,
                                         remainingRange);
  View<char> b = viewOf<Narrow>(self);
  if (!ks::rangeWithin(range, b.n)) ks::raiseOutOfBounds(self, _cmd);
  uint32_t n = std::min(maxLength, range.length);
  if (buffer && n) memcpy(buffer, b.p + range.location, n);
  if (filledLength) *filledLength = n;
  if (remainingRange) *remainingRange = KSMakeRange(range.location + n, range.length - n);
  return YES;
}

// Copies the bytes into a block of the default zone that goes with the string.
KSCString* cstringInitCopy(KSCString* self, SEL, const char* bytes, uint32_t length) {
  char* block = nullptr;
  if (length) {
    block = static_cast<char*>(KSZoneMalloc(nullptr, length));
    memcpy(block, bytes, length);
  }
  return ks::storage::ownedInitNoCopy<Narrow>(self, nullptr, block, length, YES);
}

const char* inlineCString(KSInlineCString* self, SEL) { return self->inlineBytes(); }

void inlineDealloc(KSInlineCString* self, SEL) {
  if (ks::loadFlagWord(&self->_flags) & ks::inlineflags::inBlock)
    ks::freeBlockCString(self);
  else
    KSDeallocateObject(self);
}

}  // namespace

extern "C" {

KSString* _KSNewInlineCString(const char* bytes, uint32_t count, KSZone* zone) {
  return ks::storage::newInlineCopy<Narrow>(bytes, count, zone);
}

// The string's bytes are asked for in the internal encoding, the one they are
// kept in: one byte per character.
KSString* _KSNewInlineCStringFromString(KSString* string, KSZone* zone) {
  uint32_t n = string->length();
  KSString* s = ks::storage::newFilled<Narrow>(n, zone, [&](char* into) {
    uint32_t filled = 0;
    return string->getBytes_maxLength_filledLength_encoding_allowLossyConversion_range_remainingRange(
               into, n, &filled, _KSCStringEncoding, NO, KSMakeRange(0, n), nullptr) &&
           filled == n;
  });
  if (!s) ks::raise(KSInternalInconsistencyException, "_KSNewInlineCStringFromString: no 8-bit form of the string");
  return s;
}

}  // extern "C"

bool ks::storedBytesOtherwise(KSString* string, const char** bytes, uint32_t* count) {
  View<char> v;
  if (!Narrow::knownView(string, &v)) return false;
  *bytes = v.p;
  *count = v.n;
  return true;
}

KSCString* ks::newCString(const char* bytes, uint32_t length, KSZone* zone) {
  // Raw memory: a fresh allocation of the class, filled in here.
  auto* s = reinterpret_cast<KSCString*>(KSAllocateObject(KSCString::class_(), 0, zone));
  s->bytes = static_cast<char*>(KSZoneMalloc(zone, size_t(length) + 1));
  if (length) memcpy(s->bytes, bytes, length);
  s->bytes[length] = '\0';
  s->numBytes = length;
  s->_flags = ks::cstringflags::freeWhenDone;
  return s;
}

IMP ks::inlineCStringGetBytesMethod() { return reinterpret_cast<IMP>(getBytes<KSInlineCString>); }

namespace st = ks::storage;

#define KS_8BIT_METHODS(S)                                                                          \
  ks::method<st::length<Narrow, S>>("length"), ks::method<st::length<Narrow, S>>("cStringLength"),  \
      ks::method<st::characterAtIndex<Narrow, S>>("characterAtIndex:"),                             \
      ks::method<st::getCharactersRange<Narrow, S>>("getCharacters:range:"),                        \
      ks::method<internalEncoding<S>>("fastestEncoding"),                                           \
      ks::method<internalEncoding<S>>("smallestEncoding"),                                          \
      ks::method<canBeConvertedToEncoding<S>>("canBeConvertedToEncoding:"),                         \
      ks::method<fastCStringContents<S>>("_fastCStringContents"),                                   \
      ks::method<st::copyWithZone<Narrow, S>>("copyWithZone:"), ks::method<isEqual<S>>("isEqual:"), \
      ks::method<st::isEqualToString<Narrow, S>>("isEqualToString:"),                               \
      ks::method<compareOptionsRange<S>>("compare:options:range:"),                                 \
      ks::method<st::compare<Narrow, S, compareOptionsRange<S>>>("compare:"),                       \
      ks::method<hasPrefix<S>>("hasPrefix:"), ks::method<hasSuffix<S>>("hasSuffix:"),               \
      ks::method<st::hash<Narrow, S>>("hash"),                                                      \
      ks::method<getBytes<S>>(                                                                      \
          "getBytes:maxLength:filledLength:encoding:allowLossyConversion:range:remainingRange:"),   \
      ks::method<st::newSubstringWithRangeZone<Narrow, S>>("_newSubstringWithRange:zone:"),         \
      ks::method<st::stringByAppendingString<Narrow, S>>("stringByAppendingString:")

constexpr uint32_t kOwnedBit = ks::cstringflags::hasExternalRefCount;
constexpr uint32_t kInlineBit = ks::inlineflags::hasExternalRefCount;

KS_CLASS_DEFINITION(KSSimpleCString, KSString);
KS_REGISTER_CLASS(KSSimpleCString,
                  {
                      KS_8BIT_METHODS(KSSimpleCString),
                      ks::method<st::simpleInitNoCopy<Narrow>>("initWithCStringNoCopy:length:"),
                      ks::method<st::simpleDealloc<Narrow>>("dealloc"),
                  },
                  {},
                  {ks::ivar<&KSSimpleCString::bytes>("bytes"), ks::ivar<&KSSimpleCString::numBytes>("numBytes")});

KS_CLASS_DEFINITION(KSCString, KSSimpleCString);
KS_REGISTER_CLASS(KSCString,
                  {
                      ks::method<st::ownedInitNoCopy<Narrow>>("initWithCStringNoCopy:length:freeWhenDone:"),
                      ks::method<cstringInitCopy>("initWithCString:length:"),
                      KS_STORAGE_COUNT_METHODS(KSCString, kOwnedBit),
                      ks::method<st::ownedDealloc<Narrow>>("dealloc"),
                  },
                  {}, {ks::ivar<&KSCString::_flags>("_flags")});

KS_CLASS_DEFINITION(KSCSubstring, KSCString);
KS_REGISTER_CLASS(KSCSubstring,
                  {
                      ks::method<st::substringInit<Narrow>>("initWithCStringNoCopy:length:referencedString:"),
                      ks::method<st::substringCantInit<Narrow, char*, uint32_t>>("initWithCStringNoCopy:length:"),
                      ks::method<st::substringRetain<Narrow>>("retain"),
                      ks::method<st::substringDealloc<Narrow>>("dealloc"),
                  },
                  {}, {ks::ivar<&KSCSubstring::_referenceString>("_referenceString")});

KS_CLASS_DEFINITION(KSInlineCString, KSString);
KS_REGISTER_CLASS(KSInlineCString,
                  {
                      KS_8BIT_METHODS(KSInlineCString),
                      ks::method<st::substringWithRange<Narrow, KSInlineCString>>("substringWithRange:"),
                      ks::method<inlineCString>("cString"),
                      ks::method<inlineCString>("lossyCString"),
                      KS_STORAGE_COUNT_METHODS(KSInlineCString, kInlineBit),
                      ks::method<inlineDealloc>("dealloc"),
                  },
                  {}, {ks::ivar<&KSInlineCString::_flags>("_flags")});

// ---- Keys of hashed collections (KSByteKey.h): the methods each class
// must still run for its instances to be hashed and compared from their
// bytes, in the order of the kinds.
namespace {

struct ByteKeyMethods {
  Class cls;
  IMP hash, isEqual, copy;
};

const ByteKeyMethods byteKeyMethods[ks::bytekey::kindCount] = {
    {&KSInlineCString::_obrt_class, ks::method<st::hash<Narrow, KSInlineCString>>("hash").method_imp,
     ks::method<isEqual<KSInlineCString>>("isEqual:").method_imp,
     ks::method<st::copyWithZone<Narrow, KSInlineCString>>("copyWithZone:").method_imp},
    {&KSCString::_obrt_class, ks::method<st::hash<Narrow, KSSimpleCString>>("hash").method_imp,
     ks::method<isEqual<KSSimpleCString>>("isEqual:").method_imp,
     ks::method<st::copyWithZone<Narrow, KSSimpleCString>>("copyWithZone:").method_imp},
    {&KSSimpleCString::_obrt_class, ks::method<st::hash<Narrow, KSSimpleCString>>("hash").method_imp,
     ks::method<isEqual<KSSimpleCString>>("isEqual:").method_imp,
     ks::method<st::copyWithZone<Narrow, KSSimpleCString>>("copyWithZone:").method_imp},
    {&KSConstantString::_obrt_class, ks::method<st::hash<Narrow, KSSimpleCString>>("hash").method_imp,
     ks::method<isEqual<KSSimpleCString>>("isEqual:").method_imp, ks::bytekey::constantStringCopyMethod()},
};

}  // namespace

uint32_t ks::bytekey::checkedAt[ks::bytekey::kindCount];

bool ks::bytekey::recheck(int kind, uint32_t generation) {
  const ByteKeyMethods& k = byteKeyMethods[kind];
  if (class_lookupMethod(k.cls, ks::sel<"hash">()) != k.hash ||
      class_lookupMethod(k.cls, ks::sel<"isEqual:">()) != k.isEqual)
    return false;
  __atomic_store_n(&checkedAt[kind], generation, __ATOMIC_RELAXED);
  return true;
}

uint32_t ks::bytekey::copyCheckedAt[ks::bytekey::kindCount];

bool ks::bytekey::recheckCopy(int kind, uint32_t generation) {
  const ByteKeyMethods& k = byteKeyMethods[kind];
  if (class_lookupMethod(k.cls, ks::sel<"copyWithZone:">()) != k.copy) return false;
  __atomic_store_n(&copyCheckedAt[kind], generation, __ATOMIC_RELAXED);
  return true;
}
