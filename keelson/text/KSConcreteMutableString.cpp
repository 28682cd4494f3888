// The concrete mutable string. contentsIsMine is set exactly while the
// contents are a gap buffer this string may edit (after copy-on-write when
// shared), and contentsIsCString exactly while they hold bytes of the
// internal encoding. Every edit either prepares the gap of the contents in
// place and fills it, or builds new contents from the old text around the
// replaced range; reads go straight to the contents.
#include "keelson/text/KSConcreteMutableString.h"

#include <cstring>

#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSFormatEngine.h"
#include "keelson/text/KSString+Creation.h"
#include "keelson/text/KSString+Encodings.h"
#include "keelson/text/KSStringEncoding.h"
#include "keelson/text/KSStringRefCount.h"
#include "keelson/text/KSStringWithGap.h"

namespace {

namespace flags = ks::mutableflags;
using Self = KSConcreteMutableString;

// The flag word also holds the reference count, which other threads may
// change while this string's owner edits it: see KSStringRefCount.h.
bool isMine(Self* self) { return ks::loadFlagWord(&self->_flags) & flags::contentsIsMine; }
bool isCString(Self* self) { return ks::loadFlagWord(&self->_flags) & flags::contentsIsCString; }
uint32_t capacityOf(Self* self) { return ks::decodeCapacity(ks::loadFlagWord(&self->_flags) >> flags::capacityShift); }
KSZone* zoneOf(Self* self) { return KSZoneFromPointer(self); }

void setCapacity(Self* self, uint32_t capacity) {
  ks::replaceFlagBits(&self->_flags, ~0xFFFFu, ks::encodeCapacity(capacity) << flags::capacityShift);
}

// Takes over contents (the caller's reference) and the flags that describe them.
void setContents(Self* self, KSString* contents, bool mine, bool cString) {
  self->contents = contents;
  ks::clearFlagBits(&self->_flags, flags::contentsIsMine | flags::contentsIsCString);
  ks::setFlagBits(&self->_flags, (mine ? flags::contentsIsMine : 0u) | (cString ? flags::contentsIsCString : 0u));
}

// Contents the receiver takes without editing them: its own gap buffer
// only when the string handed over one (which is then shared).
void adoptContents(Self* self, KSString* contents) {
  setContents(self, contents, ks::isGapBuffer(contents), contents->_fastCStringContents() != nullptr);
}

// A gap buffer the edit has finished with replaces the old contents.
void installGapBuffer(Self* self, KSString* buffer) {
  KSString* old = self->contents;
  setContents(self, buffer, true, buffer->isa == KSCStringWithGap::class_());
  KSRelease(old);
}

void packContents(Self* self) {
  if (isMine(self)) ks::gapPack(self->contents);
}

// Releases a gap buffer being built when an edit raises half way.
struct Building {
  KSString* buffer;
  ~Building() { KSRelease(buffer); }
  KSString* finish() {
    KSString* done = buffer;
    buffer = nullptr;
    return done;
  }
};

// The length after replacing range (already checked) by count units.
uint32_t lengthAfter(Self* self, SEL _cmd, uint32_t length, KSRange range, uint32_t count) {
  return ks::checkedLength(self, _cmd, uint64_t(length) - range.length + count);
}

void checkRange(Self* self, SEL _cmd, KSRange range, uint32_t length) {
  if (!ks::rangeWithin(range, length)) ks::raiseOutOfBounds(self, _cmd);
}

// New contents: the old text before range, what fill puts in, the old text
// after range, in a new gap buffer (8-bit when eightBit).
template <class Fill>
void rebuild(Self* self, KSRange range, uint32_t length, uint32_t newLength, bool eightBit, Fill fill) {
  Class cls = eightBit ? Class(KSCStringWithGap::class_()) : Class(KSUnicodeStringWithGap::class_());
  id allocated = ks::send<id>(cls, ks::sel<"allocWithZone:">(), zoneOf(self));
  Building building{ks::send<KSString*>(allocated, ks::sel<"initWithCapacity:">(), capacityOf(self))};
  building.buffer = ks::gapSetRequiredLength(building.buffer, newLength, 0, 0, YES);
  if (range.location) building.buffer = ks::gapCopyRange(building.buffer, KSMakeRange(0, range.location), self->contents);
  building.buffer = fill(building.buffer);
  uint32_t end = range.location + range.length;
  if (end < length)
    building.buffer = ks::gapCopyRange(building.buffer, KSMakeRange(end, length - end), self->contents);
  installGapBuffer(self, building.finish());
}

// The contents edited in place: the range deleted and fill's units put at
// its location.
template <class Fill>
void editInPlace(Self* self, KSRange range, uint32_t newLength, Fill fill) {
  self->contents = ks::gapSetRequiredLength(self->contents, newLength, range.location, range.length, YES);
  self->contents = fill(self->contents);
  if (self->contents->isa != KSCStringWithGap::class_()) ks::clearFlagBits(&self->_flags, flags::contentsIsCString);
}

// Units that lie inside the storage about to be edited are copied first.
struct Stable {
  const void* units;
  void* copy = nullptr;
  Stable(Self* self, const void* p, size_t bytes) : units(p) {
    if (bytes && isMine(self) && ks::gapBufferHolds(self->contents, p)) {
      copy = KSZoneMalloc(nullptr, bytes);
      memcpy(copy, p, bytes);
      units = copy;
    }
  }
  ~Stable() { KSZoneFree(nullptr, copy); }
  Stable(const Stable&) = delete;
  Stable& operator=(const Stable&) = delete;
};

// ---- Editing.

// An insertion at the gap (an append, mostly) of a string whose units are
// read where they lie, put straight into the gap when it has room: what the
// general edit gives, the contents keeping their width, except that an
// 8-bit buffer given 16-bit text is left to the general edit, which widens
// it.
bool insertStoredInPlace(KSString* buffer, uint32_t at, KSString* string) {
  const char* bytes;
  const unichar* characters;
  uint32_t count;
  if (ks::storedBytes(string, &bytes, &count))
    return ks::gapInsertInPlace(buffer, at, bytes, count) || ks::gapInsertWidenedInPlace(buffer, at, bytes, count);
  if (ks::storedCharacters(string, &characters, &count)) return ks::gapInsertInPlace(buffer, at, characters, count);
  return false;
}

void replaceWithString(Self* self, SEL _cmd, KSRange range, KSString* string) {
  if (range.length == 0 && string != self && isMine(self) && insertStoredInPlace(self->contents, range.location, string))
    return;
  uint32_t length = ks::gapTextLength(self->contents);
  if (range.location == 0 && range.length == length && !isMine(self)) {
    // Nothing to edit yet: the new text is kept as it is given.
    KSString* copy = string ? string->copyWithZone(zoneOf(self)) : __KSEmptyString;
    KSString* old = self->contents;
    adoptContents(self, copy);
    KSRelease(old);
    return;
  }
  checkRange(self, _cmd, range, length);
  uint32_t count = string->length();
  uint32_t newLength = lengthAfter(self, _cmd, length, range, count);
  bool isSelf = string == self;
  bool eightBitText = count == 0 || (isSelf ? isCString(self) : string->_fastCStringContents() != nullptr);

  if (isMine(self) && (!isCString(self) || eightBitText)) {
    if (isSelf) {
      // Our own text goes in whole before the replaced characters, which are
      // then deleted from behind it.
      editInPlace(self, KSMakeRange(range.location, 0), newLength + range.length,
                  [&](KSString* buffer) { return ks::gapCopyRange(buffer, KSMakeRange(0, length), string); });
      if (range.length)
        editInPlace(self, KSMakeRange(range.location + count, range.length), newLength,
                    [](KSString* buffer) { return buffer; });
    } else {
      editInPlace(self, range, newLength, [&](KSString* buffer) {
        return count ? ks::gapCopyRange(buffer, KSMakeRange(0, count), string) : buffer;
      });
    }
    return;
  }
  bool whole = range.location == 0 && range.length == length;
  rebuild(self, range, length, newLength, (whole || isCString(self)) && eightBitText, [&](KSString* buffer) {
    return count ? ks::gapCopyRange(buffer, KSMakeRange(0, count), string) : buffer;
  });
}

// count bytes of the internal encoding in place of range.
void replaceWithInternalBytes(Self* self, SEL _cmd, KSRange range, const char* bytes, uint32_t count) {
  if (range.length == 0 && isMine(self) && ks::gapInsertInPlace(self->contents, range.location, bytes, count)) return;
  uint32_t length = ks::gapTextLength(self->contents);
  checkRange(self, _cmd, range, length);
  uint32_t newLength = lengthAfter(self, _cmd, length, range, count);
  if (isMine(self)) {
    Stable source(self, bytes, count);
    editInPlace(self, range, newLength, [&](KSString* buffer) {
      ks::gapCopyCString(buffer, count, static_cast<const char*>(source.units));
      return buffer;
    });
    return;
  }
  bool whole = range.location == 0 && range.length == length;
  rebuild(self, range, length, newLength, whole || isCString(self), [&](KSString* buffer) {
    ks::gapCopyCString(buffer, count, bytes);
    return buffer;
  });
}

// replaceWithCharacters past its append in place, apart so that the append
// does not pay for this frame.
[[gnu::noinline]] void replaceWithCharactersGenerally(Self* self, SEL _cmd, KSRange range, const unichar* characters,
                                                      uint32_t count) {
  uint32_t length = ks::gapTextLength(self->contents);
  checkRange(self, _cmd, range, length);
  uint32_t newLength = lengthAfter(self, _cmd, length, range, count);
  if (isMine(self) && !isCString(self)) {
    Stable source(self, characters, size_t(count) * sizeof(unichar));
    editInPlace(self, range, newLength, [&](KSString* buffer) {
      ks::gapCopyCharacters(buffer, count, static_cast<const unichar*>(source.units));
      return buffer;
    });
    return;
  }
  rebuild(self, range, length, newLength, false, [&](KSString* buffer) {
    ks::gapCopyCharacters(buffer, count, characters);
    return buffer;
  });
}

void replaceWithCharacters(Self* self, SEL _cmd, KSRange range, const unichar* characters, uint32_t count) {
  if (range.length == 0 && isMine(self) && ks::gapInsertInPlace(self->contents, range.location, characters, count))
    return;
  replaceWithCharactersGenerally(self, _cmd, range, characters, count);
}

// replaceWithCString past its one-byte append, apart so that the append
// does not pay for this frame (the conversion buffer).
[[gnu::noinline]] void replaceWithCStringGenerally(Self* self, SEL _cmd, KSRange range, const char* bytes,
                                                   uint32_t count) {
  if (ks::keepsCStringBytes(bytes, count)) {
    replaceWithInternalBytes(self, _cmd, range, bytes, count);
    return;
  }
  // The file-system encoding of this platform is the default C-string encoding.
  KSConvertedCharactersBuffer converted;
  KSConvertedCharacters& r = converted.record;
  if (!_KSConvertToASCIIorUnicode2(bytes, count, _KSDefaultCStringEncoding(), YES, &r, nullptr))
    ks::raise(KSCharacterConversionException, "%@: Bad cString", _KSMethodExceptionProem(self, _cmd));
  struct Free {
    KSConvertedCharacters& r;
    ~Free() {
      if (r.isMalloced) KSZoneFree(nullptr, r.isASCII ? static_cast<void*>(r.bytes) : r.characters);
    }
  } release{r};
  if (r.isASCII)
    ks::raise(KSInternalInconsistencyException, "%@: Didn't get Unicode", _KSMethodExceptionProem(self, _cmd));
  self->replaceCharactersInRange_withCharacters_length(range, r.characters, r.count);
}

void replaceWithCString(Self* self, SEL _cmd, KSRange range, const char* bytes, uint32_t count) {
  // A byte below 0x80 reads the same in every C-string encoding: appending
  // one, the common case, goes straight into the gap.
  if (count == 1 && static_cast<unsigned char>(*bytes) < 0x80 && range.length == 0 && isMine(self) &&
      ks::gapInsertInPlace(self->contents, range.location, bytes, 1))
    return;
  replaceWithCStringGenerally(self, _cmd, range, bytes, count);
}

// The formatted text replaces range; formatted first, so the format and the
// arguments may be the receiver itself.
void replaceWithFormat(Self* self, SEL _cmd, KSRange range, KSString* format, id locale, KSArgList arguments) {
  ks::FormatBuffer text;
  ks::formatInto(text, format, locale, arguments);
  if (text.isWide())
    replaceWithCharacters(self, _cmd, range, text.characters(), text.length());
  else
    replaceWithInternalBytes(self, _cmd, range, text.bytes(), text.length());
}

void setStringWithFormat(Self* self, SEL _cmd, KSString* format, id locale, KSArgList arguments) {
  replaceWithFormat(self, _cmd, KSMakeRange(0, ks::gapTextLength(self->contents)), format, locale, arguments);
}

void appendFormat(Self* self, SEL _cmd, KSString* format, KSArgList arguments) {
  replaceWithFormat(self, _cmd, KSMakeRange(ks::gapTextLength(self->contents), 0), format, nil, arguments);
}

// ---- Initialization.

id initWithCapacity(Self* self, SEL, uint32_t capacity) {
  setContents(self, __KSEmptyString, false, true);
  setCapacity(self, capacity);
  return self;
}

id init(Self* self, SEL) { return initWithCapacity(self, nullptr, 32); }

id initWithString(Self* self, SEL, KSString* string) {
  adoptContents(self, string ? string->copyWithZone(zoneOf(self)) : __KSEmptyString);
  setCapacity(self, 32);
  return self;
}

// A gap buffer over storage the receiver's contents take over.
void takeGapBuffer(Self* self, Class cls, void* units, uint32_t count, BOOL freeWhenDone) {
  KSString* allocated = ks::asClass<KSString>(cls)->allocWithZone(zoneOf(self));
  KSString* buffer;
  if (cls == KSCStringWithGap::class_())
    buffer = allocated->initWithCStringNoCopy_length_freeWhenDone(static_cast<char*>(units), count, freeWhenDone);
  else
    buffer = allocated->initWithCharactersNoCopy_length_freeWhenDone(static_cast<unichar*>(units), count, freeWhenDone);
  setContents(self, buffer, true, cls == KSCStringWithGap::class_());
  setCapacity(self, 32);
}

id initWithBytes(Self* self, SEL, const void* bytes, uint32_t length, KSStringEncoding encoding) {
  KSZone* zone = zoneOf(self);
  KSConvertedCharactersBuffer converted;
  KSConvertedCharacters& r = converted.record;
  if (!_KSConvertToASCIIorUnicode2(bytes, length, encoding, NO, &r, zone)) {
    self->release();
    return nil;
  }
  bool eightBit = r.isASCII || r.count == 0;
  void* storage = eightBit ? static_cast<void*>(r.bytes) : static_cast<void*>(r.characters);
  size_t size = size_t(r.count) * (eightBit ? 1 : sizeof(unichar));
  if (r.count == 0) {
    if (r.isMalloced) KSZoneFree(zone, storage);
    storage = nullptr;
  } else if (!r.isMalloced) {
    void* block = KSZoneMalloc(zone, size);
    memcpy(block, storage, size);
    storage = block;
  }
  Class cls = eightBit ? Class(KSCStringWithGap::class_()) : Class(KSUnicodeStringWithGap::class_());
  takeGapBuffer(self, cls, storage, r.count, YES);
  return self;
}

id initWithCharactersNoCopy(Self* self, SEL, unichar* characters, uint32_t length, BOOL freeWhenDone) {
  takeGapBuffer(self, KSUnicodeStringWithGap::class_(), characters, length, freeWhenDone);
  return self;
}

id initWithCStringNoCopy(Self* self, SEL, char* bytes, uint32_t length, BOOL freeWhenDone) {
  if (ks::keepsCStringBytes(bytes, length)) {
    takeGapBuffer(self, KSCStringWithGap::class_(), bytes, length, freeWhenDone);
    return self;
  }
  id made = self->initWithBytes_length_encoding(bytes, length, _KSDefaultCStringEncoding());
  if (freeWhenDone) _KSGenericFree(bytes);
  return made;
}

id initWithFormatLocaleArguments(Self* self, SEL, KSString* format, id locale, KSArgList arguments) {
  initWithCapacity(self, nullptr, 100);
  self->setStringWithFormat_locale_arguments(format, locale, arguments);
  return self;
}

// ---- Reading: straight to the contents, packed first where the contents'
// operation reads its storage as one run.

template <class R, class... A>
R forwardToContents(Self* self, SEL _cmd, A... args) {
  return ks::send<R>(self->contents, _cmd, args...);
}

template <class R, class... A>
R packAndForward(Self* self, SEL _cmd, A... args) {
  packContents(self);
  return ks::send<R>(self->contents, _cmd, args...);
}

const char* fastCStringContents(Self* self, SEL) {
  if (!isCString(self)) return nullptr;
  packContents(self);
  return self->contents->_fastCStringContents();
}

// ---- Copying.

id copyWithZone(Self* self, SEL, KSZone* zone) {
  packContents(self);
  return self->contents->copyWithZone(zone);
}

id mutableCopyWithZone(Self* self, SEL, KSZone* zone) {
  packContents(self);
  return KSMutableString::class_()->allocWithZone(zone)->initWithString(self->contents);
}

KSString* copyAndRelease(Self* self, SEL) {
  bool mine = isMine(self);
  KSString* copy = self->contents->copyWithZone(nullptr);
  self->release();
  if (!mine || !ks::isGapBuffer(copy)) return copy;
  uint32_t length = ks::gapTextLength(copy);
  if (length == 0) {
    KSRelease(copy);
    return __KSEmptyString;
  }
  return ks::gapSetRequiredLength(copy, length, length, 0, NO);
}

// ---- Counting.

id retain(Self* self, SEL) { return ks::stringRetain(self, &self->_flags, flags::hasExternalRefCount); }
void release(Self* self, SEL) { ks::stringRelease(self, &self->_flags, flags::hasExternalRefCount); }
uint32_t retainCount(Self* self, SEL) {
  return ks::stringRetainCount(self, &self->_flags, flags::hasExternalRefCount);
}

void dealloc(Self* self, SEL) {
  KSRelease(self->contents);
  KSDeallocateObject(self);
}

}  // namespace

KS_CLASS_DEFINITION(KSConcreteMutableString, KSMutableString);
KS_REGISTER_CLASS(
    KSConcreteMutableString,
    {
        ks::method<replaceWithString>("replaceCharactersInRange:withString:"),
        ks::method<replaceWithCString>("replaceCharactersInRange:withCString:length:"),
        ks::method<replaceWithCharacters>("replaceCharactersInRange:withCharacters:length:"),
        ks::method<setStringWithFormat>("setStringWithFormat:locale:arguments:"),
        ks::method<appendFormat>("appendFormat:"),
        ks::method<initWithCapacity>("initWithCapacity:"),
        ks::method<init>("init"),
        ks::method<initWithString>("initWithString:"),
        ks::method<initWithBytes>("initWithBytes:length:encoding:"),
        ks::method<initWithCharactersNoCopy>("initWithCharactersNoCopy:length:freeWhenDone:"),
        ks::method<initWithCStringNoCopy>("initWithCStringNoCopy:length:freeWhenDone:"),
        ks::method<initWithFormatLocaleArguments>("initWithFormat:locale:arguments:"),
        ks::method<forwardToContents<uint32_t>>("length"),
        ks::method<forwardToContents<uint32_t>>("cStringLength"),
        ks::method<forwardToContents<unichar, uint32_t>>("characterAtIndex:"),
        ks::method<forwardToContents<void, unichar*, KSRange>>("getCharacters:range:"),
        ks::method<forwardToContents<BOOL, void*, uint32_t, uint32_t*, KSStringEncoding, BOOL, KSRange, KSRange*>>(
            "getBytes:maxLength:filledLength:encoding:allowLossyConversion:range:remainingRange:"),
        ks::method<forwardToContents<KSStringEncoding>>("fastestEncoding"),
        ks::method<forwardToContents<KSStringEncoding>>("smallestEncoding"),
        ks::method<packAndForward<KSComparisonResult, KSString*, KSStringCompareOptions, KSRange>>(
            "compare:options:range:"),
        ks::method<packAndForward<KSRange, KSString*, KSStringCompareOptions, KSRange>>(
            "rangeOfString:options:range:"),
        ks::method<packAndForward<BOOL, KSString*>>("isEqualToString:"),
        ks::method<packAndForward<uint32_t>>("hash"),
        ks::method<packAndForward<KSString*, KSRange, KSZone*>>("_newSubstringWithRange:zone:"),
        ks::method<packAndForward<KSString*, KSString*>>("stringByAppendingString:"),
        ks::method<fastCStringContents>("_fastCStringContents"),
        ks::method<copyWithZone>("copyWithZone:"),
        ks::method<mutableCopyWithZone>("mutableCopyWithZone:"),
        ks::method<copyAndRelease>("_copyAndRelease"),
        ks::method<retain>("retain"),
        ks::method<release>("release"),
        ks::method<retainCount>("retainCount"),
        ks::method<dealloc>("dealloc"),
    },
    {},
    {ks::ivar<&KSConcreteMutableString::_flags>("_flags"), ks::ivar<&KSConcreteMutableString::contents>("contents")});
