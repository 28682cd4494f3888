// KSStringArray's storage: creation, the inline reference count, counting
// and the element block. The buffer never changes once the array is made
// (only an array without one may be given an empty one); _count and the
// element block are filled in once, on first use, from the buffer.
#include "keelson/collections/KSStringArray.h"

#include <cstring>

#include "keelson/collections/KSConcreteArray.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSSpinLock.h"
#include "keelson/os/KSAllocationEvents.h"
#include "keelson/os/KSScratchBuffer.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"

extern "C" {
uint32_t __KSStringArrayRetainLock = 0;
}

namespace {

using ks::sel;
using namespace ks::stringarray;

// Every element record has room for either leaf class.
static_assert(sizeof(_KSUTF8ASCIIString) == sizeof(_KSUTF8NonASCIIString));
constexpr size_t kRecordSize = sizeof(_KSUTF8ASCIIString);

KSStringArray* emptyStringArray() {
  if (!__KSEmptyStringArray) __KSEmptyStringArray = KSAllocateObject(KSStringArray::class_(), 0, nullptr);
  // Unchecked: allocated as a KSStringArray just above or at start-up.
  return ks::asUnchecked<KSStringArray>(__KSEmptyStringArray);
}

KSStringArray* allocStringArray() {
  return ks::asUnchecked<KSStringArray>(ks::send<id>(KSStringArray::class_(), sel<"allocWithZone:">(),
                                                     static_cast<KSZone*>(nullptr)));
}

const uint8_t* bufferOf(KSStringArray* self) { return static_cast<const uint8_t*>(self->_data->bytes()); }

void checkBuffer(KSStringArray* self, SEL cmd) {
  uint32_t n = self->_data->length();
  if (n && bufferOf(self)[n - 1] != 0)
    ks::raise(KSInternalInconsistencyException, "%@: Incorrect UTF8 buffer", _KSMethodExceptionProem(self, cmd));
}

uint32_t zeroBytes(KSStringArray* self) {
  const uint8_t* p = bufferOf(self);
  uint32_t n = self->_data->length(), zeros = 0;
  for (uint32_t i = 0; i < n; i++) zeros += p[i] == 0;
  return zeros;
}

// ---- Reference counts, shared with the elements.

void retainArray(KSStringArray* self) {
  {
    ks::SpinLockGuard lock(&__KSStringArrayRetainLock);
    if (self->_extraRefCount != permanent) self->_extraRefCount++;
  }
  ks::recordAllocationEvent(ks::objectRetained, ks::pointerBits(self));
}

void releaseArray(KSStringArray* self) {
  ks::recordAllocationEvent(ks::objectReleased, ks::pointerBits(self));
  bool last = false;
  {
    ks::SpinLockGuard lock(&__KSStringArrayRetainLock);
    if (self->_extraRefCount == 0)
      last = true;
    else if (self->_extraRefCount != permanent)
      self->_extraRefCount--;
  }
  if (last) self->dealloc();
}

id retain(KSStringArray* self, SEL) {
  retainArray(self);
  return self;
}
void release(KSStringArray* self, SEL) { releaseArray(self); }
uint32_t retainCount(KSStringArray* self, SEL) {
  ks::SpinLockGuard lock(&__KSStringArrayRetainLock);
  return self->_extraRefCount == permanent ? permanent : self->_extraRefCount + 1;
}

void dealloc(KSStringArray* self, SEL) {
  if (self->_strings) {
    auto* block = static_cast<char*>(self->_strings);
    for (uint32_t i = self->_count; i-- > 0;) {
      // A record of the block, laid out as an instance of its class.
      auto* record = reinterpret_cast<_KSUTF8NonASCIIString*>(block + i * kRecordSize);
      if (record->isa == _KSUTF8NonASCIIString::class_()) KSRelease(record->_realString);
    }
    KSZoneFree(nullptr, self->_strings);
  }
  KSRelease(self->_data);
  ks::sendSuper<void>(&KSStringArray::_obrt_class, self, sel<"dealloc">());
}

// ---- Primitives.

uint32_t count(KSStringArray* self, SEL _cmd) {
  if (self->_count != uncounted) return self->_count;
  if (!self->_data) return self->_count = 0;
  checkBuffer(self, _cmd);
  self->_count = zeroBytes(self);
  if (self->_count == 0)
    KSLog(ks::str<"%@: Invariant broken: NULL _count for 0x%x">(), _KSMethodExceptionProem(self, _cmd),
          ks::pointerBits(self));
  return self->_count;
}

void buildElements(KSStringArray* self, SEL cmd) {
  checkBuffer(self, cmd);
  self->_count = zeroBytes(self);
  if (self->_count == 0) return;
  auto* block = static_cast<char*>(KSZoneMalloc(nullptr, self->_count * kRecordSize));
  const char* p = static_cast<const char*>(self->_data->bytes());
  for (uint32_t i = 0; i < self->_count; i++) {
    uint32_t n = static_cast<uint32_t>(strlen(p));
    bool ascii = true;
    for (uint32_t k = 0; k < n && ascii; k++) ascii = static_cast<uint8_t>(p[k]) < 0x80;
    // Raw memory of the block, laid out as an instance of the element class.
    if (ascii) {
      auto* record = reinterpret_cast<_KSUTF8ASCIIString*>(block + i * kRecordSize);
      record->isa = _KSUTF8ASCIIString::class_();
      record->_array = self;
      record->_bytes = p;
      record->_length = n;
    } else {
      auto* record = reinterpret_cast<_KSUTF8NonASCIIString*>(block + i * kRecordSize);
      record->isa = _KSUTF8NonASCIIString::class_();
      record->_array = self;
      record->_realString = KSString::class_()->alloc()->initWithBytes_length_encoding(p, n, KSUTF8StringEncoding);
      record->_length = record->_realString->length();
    }
    p += n + 1;
  }
  self->_strings = block;
}

id objectAtIndex(KSStringArray* self, SEL _cmd, uint32_t index) {
  if (self->_data && !self->_strings) buildElements(self, _cmd);
  uint32_t n = self->count();
  if (index >= n) _KSArrayRaiseBoundException(_KSMethodExceptionProem(self, _cmd), index, n);
  // A record of the block is the element object.
  return reinterpret_cast<id>(static_cast<char*>(self->_strings) + index * kRecordSize);
}

BOOL containsObject(KSStringArray* self, SEL, id object) {
  if (!object || !ks::rootFace(object)->isKindOfClass(KSString::class_())) return NO;
  return self->matchesString_option(ks::asUnchecked<KSString>(object), equals);
}

KSData* UTF8Data(KSStringArray* self, SEL) { return self->_data ? self->_data : KSData::class_()->data(); }

// ---- Initializers.

id init(KSStringArray* self, SEL) {
  KSDeallocateObject(self);
  return emptyStringArray()->retain();
}

id initWithUTF8Data(KSStringArray* self, SEL, KSData* data) {
  if (!data || data->length() == 0) return self->init();
  self->_count = uncounted;
  self->_data = data->copyWithZone(nullptr);
  return self;
}

id initWithArray(KSStringArray* self, SEL _cmd, KSArray* array) {
  if (array && ks::rootFace(array)->isKindOfClass(KSStringArray::class_())) {
    KSDeallocateObject(self);
    return array->retain();
  }
  uint32_t n = array ? array->count() : 0;
  uint64_t budget = 0;
  for (uint32_t i = 0; i < n; i++) {
    id element = array->objectAtIndex(i);
    if (ks::rootFace(element)->isKindOfClass(KSString::class_()))
      budget += 3 * uint64_t(ks::asUnchecked<KSString>(element)->length()) + 1;
    else
      KSLog(ks::str<"%@: skipping non string at %d: '%@'">(), _KSMethodExceptionProem(self, _cmd), i, element);
  }
  if (budget == 0) return self->init();
  uint32_t room = ks::checkedLength(self, _cmd, budget);
  ks::ScratchBuffer<char, 1028> buffer(room);
  uint32_t filled = 0;
  for (uint32_t i = 0; i < n; i++) {
    id element = array->objectAtIndex(i);
    if (!ks::rootFace(element)->isKindOfClass(KSString::class_())) continue;
    filled += encodeStringAsUTF8(ks::asUnchecked<KSString>(element), buffer.data() + filled);
    buffer[filled++] = 0;
  }
  KSData* data = KSData::class_()->alloc()->initWithBytes_length(buffer.data(), filled);
  id answer = self->initWithUTF8Data(data);
  KSRelease(data);
  return answer;
}

id initWithComponents(KSStringArray* self, SEL, KSString* text, KSString* separator) {
  if (separator && separator->length() == 1 && separator->characterAtIndex(0) <= 0x7F) {
    if (KSData* ascii = text->dataUsingEncoding_allowLossyConversion(KSASCIIStringEncoding, NO)) {
      auto* bytes = ascii->mutableCopy();
      uint32_t n = bytes->length();
      const char zero = 0;
      bytes->appendBytes_length(&zero, 1);
      auto* p = static_cast<char*>(bytes->mutableBytes());
      char cut = static_cast<char>(separator->characterAtIndex(0));
      for (uint32_t i = 0; i < n; i++)
        if (p[i] == cut) p[i] = 0;
      id answer = self->initWithUTF8Data(bytes);
      KSRelease(bytes);
      return answer;
    }
  }
  return self->initWithArray(text->componentsSeparatedByString(separator));
}

// ---- Class side.

id stringArray(Class, SEL) { return emptyStringArray(); }

id stringArrayWithUTF8Data(Class, SEL, KSData* data) {
  return allocStringArray()->initWithUTF8Data(data)->autorelease();
}
id stringArrayWithArray(Class, SEL, KSArray* array) { return allocStringArray()->initWithArray(array)->autorelease(); }
id stringArrayWithComponents(Class, SEL, KSString* text, KSString* separator) {
  return allocStringArray()->initWithComponents_separatedByString(text, separator)->autorelease();
}

}  // namespace

namespace ks::stringarray {

uint32_t encodeStringAsUTF8(KSString* string, char* buffer) {
  uint32_t n = string->length(), filled = 0;
  if (!string->getBytes_maxLength_filledLength_encoding_allowLossyConversion_range_remainingRange(
          buffer, 3 * n, &filled, KSUTF8StringEncoding, NO, KSMakeRange(0, n), nullptr))
    ks::raise(KSInternalInconsistencyException, "*** encodeStringAsUTF8(): Couldn't encode string as UTF8");
  return filled;
}

KSStringArray* newWithBytes(const char* bytes, uint32_t length) {
  KSData* data = KSData::class_()->alloc()->initWithBytes_length(bytes, length);
  KSStringArray* array = allocStringArray()->initWithUTF8Data(data);
  KSRelease(data);
  return array;
}

}  // namespace ks::stringarray

KS_CLASS_DEFINITION(KSStringArray, KSArray);
KS_REGISTER_CLASS(KSStringArray,
                  {
                      ks::method<retain>("retain"),
                      ks::method<release>("release"),
                      ks::method<retainCount>("retainCount"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<count>("count"),
                      ks::method<objectAtIndex>("objectAtIndex:"),
                      ks::method<containsObject>("containsObject:"),
                      ks::method<UTF8Data>("UTF8Data"),
                      ks::method<init>("init"),
                      ks::method<initWithUTF8Data>("initWithUTF8Data:"),
                      ks::method<initWithArray>("initWithArray:"),
                      ks::method<initWithComponents>("initWithComponents:separatedByString:"),
                  },
                  {
                      ks::method<stringArray>("stringArray"),
                      ks::method<stringArrayWithUTF8Data>("stringArrayWithUTF8Data:"),
                      ks::method<stringArrayWithArray>("stringArrayWithArray:"),
                      ks::method<stringArrayWithComponents>("stringArrayWithComponents:separatedByString:"),
                  },
                  {ks::ivar<&KSStringArray::_count>("_count"),
                   ks::ivar<&KSStringArray::_extraRefCount>("_extraRefCount"),
                   ks::ivar<&KSStringArray::_data>("_data"), ks::ivar<&KSStringArray::_strings>("_strings"),
                   ks::ivar<&KSStringArray::_reserved>("_reserved")});
