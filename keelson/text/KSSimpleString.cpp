// The 16-bit concrete strings and the functions that make inline ones. Their
// characters are kept as they are; comparison and hashing run straight over
// the buffer and give exactly what the abstract string gives. What they
// share with the 8-bit strings is in KSStringStorage.h.
#include "keelson/text/KSSimpleString.h"

#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/text/KSCompareUnits.h"
#include "keelson/text/KSStringEncoding.h"
#include "keelson/text/KSStringStorage.h"

namespace {

using ks::storage::View;
using ks::storage::viewOf;

// The 16-bit width of the shared storage code.
struct Wide {
  using Char = unichar;
  using Simple = KSSimpleString;
  using Owned = KSUnicodeString;
  using Sub = KSUnicodeSubstring;
  using Inline = KSInlineUnicodeString;
  static constexpr auto buffer = &KSSimpleString::characters;
  static constexpr auto count = &KSSimpleString::numCharacters;
  static constexpr uint32_t terminator = 0;
  static constexpr auto hashOf = KSHashCharacters;

  static unichar* inlineBuffer(KSInlineUnicodeString* s) { return s->inlineCharacters(); }
  static unichar widen(unichar c) { return c; }

  // The characters of another string when it is one of the 16-bit classes
  // whose layout is known here; nothing otherwise (nil included).
  static bool argumentView(KSString* other, View<unichar>* out) {
    if (!other) return false;
    Class cls = other->isa;
    // Unchecked below: the class was compared just before.
    if (cls == KSInlineUnicodeString::class_()) {
      *out = viewOf<Wide>(ks::asUnchecked<KSInlineUnicodeString>(other));
      return true;
    }
    if (cls == KSUnicodeString::class_() || cls == KSSimpleString::class_() || cls == KSUnicodeSubstring::class_()) {
      *out = viewOf<Wide>(ks::asUnchecked<KSSimpleString>(other));
      return true;
    }
    return false;
  }

  static KSString* newInline(const unichar* characters, uint32_t n, KSZone* zone) {
    return _KSNewInlineUnicodeString(characters, n, zone);
  }
  static KSString* newShortSubstring(const unichar* characters, uint32_t n, KSZone* zone) {
    return _KSPlaceholderStringFromZone(zone)->initWithCharacters_length(characters, n);
  }
  static KSString* initSubstring(KSUnicodeSubstring* s, unichar* characters, uint32_t n, KSString* parent) {
    return s->initWithCharactersNoCopy_length_referencedString(characters, n, parent);
  }
  static KSString* initOwned(KSUnicodeString* s, unichar* block, uint32_t n) {
    return s->initWithCharactersNoCopy_length_freeWhenDone(block, n, YES);
  }
  // Below nine tenths of the parent: KSStringStorage.h (substringRetain) says why.
  static bool detachesOnRetain(uint32_t length, KSString* parent) {
    uint32_t parentLength = parent->length();
    return length < parentLength - parentLength / 10;
  }
};

}  // namespace

bool ks::storedCharacters(KSString* string, const unichar** characters, uint32_t* count) {
  View<unichar> v;
  if (!Wide::argumentView(string, &v)) return false;
  *characters = v.p;
  *count = v.n;
  return true;
}

namespace {

template <class S>
KSComparisonResult compareOptionsRange(S* self, SEL _cmd, KSString* other, KSStringCompareOptions options,
                                       KSRange range) {
  View<unichar> mine = viewOf<Wide>(self), theirs;
  if (!ks::rangeWithin(range, mine.n)) ks::raiseOutOfBounds(self, _cmd);
  const unichar* a = mine.p + range.location;
  if (Wide::argumentView(other, &theirs))
    return ks::compareunits::compareCharacters(a, theirs.p, range.length, theirs.n, options);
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

// ---- KSSimpleString.

KSSimpleString* simpleInitWithBytes(KSSimpleString* self, SEL _cmd, const void* bytes, uint32_t length,
                                    KSStringEncoding encoding) {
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
  unichar* characters = r.isMalloced ? r.characters : ks::storage::copyOfCharacters(r.characters, r.count, zone);
  return self->initWithCharactersNoCopy_length(characters, r.count);
}

const unichar* simpleCharacters(KSSimpleString* self, SEL) { return self->characters; }

KSUnicodeString* unicodeInitNoCopy(KSUnicodeString* self, SEL, unichar* characters, uint32_t length) {
  return ks::storage::ownedInitNoCopy<Wide>(self, nullptr, characters, length, YES);
}

// ---- KSInlineUnicodeString.

BOOL inlineCanBeConverted(KSInlineUnicodeString* self, SEL _cmd, KSStringEncoding encoding) {
  if (encoding == KSUnicodeStringEncoding) return YES;
  return ks::sendSuper<BOOL>(&KSInlineUnicodeString::_obrt_class, self, _cmd, encoding);
}

}  // namespace

extern "C" {

KSString* _KSNewInlineUnicodeString(const unichar* characters, uint32_t count, KSZone* zone) {
  return ks::storage::newInlineCopy<Wide>(characters, count, zone);
}

KSString* _KSNewInlineUnicodeStringFromString(KSString* string, KSZone* zone) {
  uint32_t n = string->length();
  return ks::storage::newFilled<Wide>(n, zone, [&](unichar* into) {
    if (n) string->getCharacters_range(into, KSMakeRange(0, n));
    return true;
  });
}

}  // extern "C"

namespace st = ks::storage;

#define KS_16BIT_METHODS(S)                                                                            \
  ks::method<st::length<Wide, S>>("length"), ks::method<st::characterAtIndex<Wide, S>>("characterAtIndex:"), \
      ks::method<st::getCharactersRange<Wide, S>>("getCharacters:range:"),                             \
      ks::method<st::isEqualToString<Wide, S>>("isEqualToString:"),                                    \
      ks::method<compareOptionsRange<S>>("compare:options:range:"),                                    \
      ks::method<st::compare<Wide, S, compareOptionsRange<S>>>("compare:"),                            \
      ks::method<st::copyWithZone<Wide, S>>("copyWithZone:"), ks::method<st::hash<Wide, S>>("hash"),     \
      ks::method<st::getBytes<Wide, S>>(                                                               \
          "getBytes:maxLength:filledLength:encoding:allowLossyConversion:range:remainingRange:")

constexpr uint32_t kOwnedBit = ks::cstringflags::hasExternalRefCount;
constexpr uint32_t kInlineBit = ks::inlineflags::hasExternalRefCount;

KS_CLASS_DEFINITION(KSSimpleString, KSString);
KS_REGISTER_CLASS(KSSimpleString,
                  {
                      KS_16BIT_METHODS(KSSimpleString),
                      ks::method<st::simpleInitNoCopy<Wide>>("initWithCharactersNoCopy:length:"),
                      ks::method<simpleInitWithBytes>("initWithBytes:length:encoding:"),
                      ks::method<simpleCharacters>("_characters"),
                      ks::method<st::newSubstringWithRangeZone<Wide, KSSimpleString>>("_newSubstringWithRange:zone:"),
                      ks::method<st::stringByAppendingString<Wide, KSSimpleString>>("stringByAppendingString:"),
                      ks::method<st::simpleDealloc<Wide>>("dealloc"),
                  },
                  {},
                  {ks::ivar<&KSSimpleString::characters>("characters"),
                   ks::ivar<&KSSimpleString::numCharacters>("numCharacters")});

KS_CLASS_DEFINITION(KSUnicodeString, KSSimpleString);
KS_REGISTER_CLASS(KSUnicodeString,
                  {
                      ks::method<st::ownedInitNoCopy<Wide>>("initWithCharactersNoCopy:length:freeWhenDone:"),
                      ks::method<unicodeInitNoCopy>("initWithCharactersNoCopy:length:"),
                      KS_STORAGE_COUNT_METHODS(KSUnicodeString, kOwnedBit),
                      ks::method<st::ownedDealloc<Wide>>("dealloc"),
                  },
                  {}, {ks::ivar<&KSUnicodeString::_flags>("_flags")});

KS_CLASS_DEFINITION(KSUnicodeSubstring, KSUnicodeString);
KS_REGISTER_CLASS(KSUnicodeSubstring,
                  {
                      ks::method<st::substringInit<Wide>>("initWithCharactersNoCopy:length:referencedString:"),
                      ks::method<st::substringCantInit<Wide, unichar*, uint32_t, BOOL>>(
                          "initWithCharactersNoCopy:length:freeWhenDone:"),
                      ks::method<st::substringRetain<Wide>>("retain"),
                      ks::method<st::substringWithRange<Wide, KSUnicodeSubstring>>("substringWithRange:"),
                      ks::method<st::substringDealloc<Wide>>("dealloc"),
                  },
                  {}, {ks::ivar<&KSUnicodeSubstring::_referenceString>("_referenceString")});

KS_CLASS_DEFINITION(KSInlineUnicodeString, KSString);
KS_REGISTER_CLASS(KSInlineUnicodeString,
                  {
                      KS_16BIT_METHODS(KSInlineUnicodeString),
                      ks::method<inlineCanBeConverted>("canBeConvertedToEncoding:"),
                      KS_STORAGE_COUNT_METHODS(KSInlineUnicodeString, kInlineBit),
                      ks::method<st::deallocObject<KSInlineUnicodeString>>("dealloc"),
                  },
                  {}, {ks::ivar<&KSInlineUnicodeString::_flags>("_flags")});
