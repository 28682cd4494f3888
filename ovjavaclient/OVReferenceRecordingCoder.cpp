// The reference-recording coder: message framing, the tables, and the
// values of every supported type, big-endian. Bodies come from a client
// over the network, so every length and count read is checked against the
// bytes left (in 64-bit arithmetic) before anything is made for it, a new
// persistent number is taken only in the peer's half, class numbers stay
// within 16 bits and objects nest to a bounded depth. An exception leaves
// the persistent tables and the class table as they were before the
// object or class that raised.
#include "ovjavaclient/OVReferenceRecordingCoder.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDecimalNumber.h"
#include "keelson/collections/KSMapTable.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/collections/KSValue.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSObject.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSTypeEncoding.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"

namespace {

using ks::sel;
using Coder = OVReferenceRecordingCoder;

std::atomic<bool> debugging{false};

bool debug() { return debugging.load(std::memory_order_relaxed); }

unsigned long addressOf(const void* p) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)); }

KSString* classNameOf(id object) {
  return object ? KSString::class_()->stringWithCString(class_getName(object->isa)) : ks::str<"nil">();
}

// ---- Tables.

// Objects by identity, retained while in the table: two equal strings are
// two keys. Neither hashing nor comparing lets the table find keys by
// address.
void retainObject(KSMapTable*, const void* object) { KSRetain(static_cast<id>(const_cast<void*>(object))); }
void releaseObject(KSMapTable*, const void* object) { KSRelease(static_cast<id>(const_cast<void*>(object))); }
const KSMapTableKeyCallBacks identityKeys = {nullptr, nullptr, retainObject, releaseObject, nullptr, nullptr};

const void* numberKey(int32_t number) { return reinterpret_cast<const void*>(intptr_t(number)); }
int32_t numberValue(void* value) { return int32_t(reinterpret_cast<intptr_t>(value)); }

KSMapTable* newNumberToObjectTable(uint32_t capacity) {
  return KSCreateMapTableWithZone(KSIntMapKeyCallBacks, KSObjectMapValueCallBacks, capacity, nullptr);
}
KSMapTable* newObjectToNumberTable(uint32_t capacity) {
  return KSCreateMapTableWithZone(identityKeys, KSIntMapValueCallBacks, capacity, nullptr);
}

void endMessage(Coder* self) {
  KSRelease(self->_encodingBuffer);
  self->_encodingBuffer = nil;
  KSRelease(self->_decodingSource);
  self->_decodingSource = nil;
  self->_decodingBytes = nullptr;
  self->_decodingLength = 0;
  self->_decodingCursor = 0;
  self->_decodingDepth = 0;
}

// An empty per-message table of the kind asked for: kept and emptied when
// it is of that kind already.
void freshReferenceMap(Coder* self, bool byNumber) {
  if (self->_referenceMap && self->_referenceMapByNumber == byNumber) {
    KSResetMapTable(self->_referenceMap);
    return;
  }
  if (self->_referenceMap) KSFreeMapTable(self->_referenceMap);
  self->_referenceMap = byNumber ? newNumberToObjectTable(32) : newObjectToNumberTable(32);
  self->_referenceMapByNumber = byNumber;
}

// ---- Creation and framing.

Coder* initWithCodingParity(Coder* self, SEL, BOOL parity, id mapper) {
  self = ks::sendSuper<Coder*>(&Coder::_obrt_class, self, sel<"init">());
  if (!self) return nil;
  self->_mapper = KSRetain(mapper);
  self->_persistentReferenceToObjectMap = newNumberToObjectTable(128);
  self->_persistentObjectToReferenceMap = newObjectToNumberTable(128);
  self->_classToNumberMap =
      KSCreateMapTableWithZone(KSNonOwnedPointerMapKeyCallBacks, KSIntMapValueCallBacks, 128, nullptr);
  self->_classCapacity = 128;
  self->_classesByNumber = static_cast<Class*>(KSZoneMalloc(nullptr, sizeof(Class) * 128));
  self->_nextClassNumber = 1;
  self->_parity = parity ? YES : NO;
  self->_nextPersistentReference = parity ? -1 : Coder::kClientFirst;
  return self;
}

void prepareForWriting(Coder* self, SEL, KSMutableData* buffer) {
  KSRetain(buffer);
  endMessage(self);
  self->_encodingBuffer = buffer;
  freshReferenceMap(self, false);
  self->_nextReference = 1;
}

void prepareForReading(Coder* self, SEL, KSData* data) {
  KSRetain(data);
  endMessage(self);
  self->_decodingSource = data;
  self->_decodingBytes = data ? static_cast<const uint8_t*>(data->bytes()) : nullptr;
  self->_decodingLength = data ? data->length() : 0;
  freshReferenceMap(self, true);
}

KSMutableData* encodingData(Coder* self, SEL) { return self->_encodingBuffer; }

void dealloc(Coder* self, SEL) {
  endMessage(self);
  if (self->_referenceMap) KSFreeMapTable(self->_referenceMap);
  if (self->_persistentReferenceToObjectMap) KSFreeMapTable(self->_persistentReferenceToObjectMap);
  if (self->_persistentObjectToReferenceMap) KSFreeMapTable(self->_persistentObjectToReferenceMap);
  if (self->_classToNumberMap) KSFreeMapTable(self->_classToNumberMap);
  KSZoneFree(nullptr, self->_classesByNumber);
  KSRelease(self->_mapper);
  ks::sendSuper<void>(&Coder::_obrt_class, self, sel<"dealloc">());
}

// ---- Writing bytes.

void put(Coder* self, const void* bytes, uint32_t length) {
  if (!self->_encodingBuffer)
    ks::raise(KSInternalInconsistencyException, "*** OVReferenceRecordingCoder: no message is being written");
  if (length) self->_encodingBuffer->appendBytes_length(bytes, length);
}

void put8(Coder* self, uint8_t value) { put(self, &value, 1); }
void put16(Coder* self, uint16_t value) {
  uint8_t b[2] = {uint8_t(value >> 8), uint8_t(value)};
  put(self, b, 2);
}
void put32(Coder* self, uint32_t value) {
  uint8_t b[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
  put(self, b, 4);
}
void put64(Coder* self, uint64_t value) {
  put32(self, uint32_t(value >> 32));
  put32(self, uint32_t(value));
}

void putInt(Coder* self, int32_t value) {
  if (debug()) ks::log("encoding int %d", value);
  put32(self, uint32_t(value));
}
void putShort(Coder* self, int16_t value) {
  if (debug()) ks::log("encoding short %d", int(value));
  put16(self, uint16_t(value));
}
// A length, then the bytes.
void putRun(Coder* self, const void* bytes, uint32_t length) {
  put32(self, length);
  put(self, bytes, length);
}

// ---- Reading bytes.

uint32_t bytesLeft(Coder* self) { return self->_decodingLength - self->_decodingCursor; }

// Raises the message data's own range exception for a read of count bytes
// at the cursor, which does not fit.
[[noreturn]] void raisePastEnd(Coder* self, uint64_t count) {
  if (!self->_decodingSource)
    ks::raise(KSInternalInconsistencyException, "*** OVReferenceRecordingCoder: no message is being read");
  uint8_t scratch[1];
  uint32_t cursor = self->_decodingCursor;
  self->_decodingSource->deserializeBytes_length_atCursor(scratch, count > UINT32_MAX ? UINT32_MAX : uint32_t(count),
                                                          &cursor);
  ks::raise(KSRangeException, "*** OVReferenceRecordingCoder: a read past the end of the message");
}

void needBytes(Coder* self, uint64_t count) {
  if (count > bytesLeft(self)) raisePastEnd(self, count);
}

const uint8_t* take(Coder* self, uint32_t count) {
  needBytes(self, count);
  const uint8_t* at = self->_decodingBytes + self->_decodingCursor;
  self->_decodingCursor += count;
  return at;
}

uint16_t take16(Coder* self) {
  const uint8_t* b = take(self, 2);
  return uint16_t(b[0] << 8 | b[1]);
}
uint32_t take32(Coder* self) {
  const uint8_t* b = take(self, 4);
  return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}
uint64_t take64(Coder* self) {
  uint64_t high = take32(self);
  return high << 32 | take32(self);
}

int32_t takeInt(Coder* self) {
  int32_t value = int32_t(take32(self));
  if (debug()) ks::log("decoded int %d", value);
  return value;
}
int16_t takeShort(Coder* self) {
  int16_t value = int16_t(take16(self));
  if (debug()) ks::log("decoded short %d", int(value));
  return value;
}
// A run's length, checked against the bytes left; the cursor is left on
// its first byte.
uint32_t takeRunLength(Coder* self) {
  uint32_t length = take32(self);
  needBytes(self, length);
  return length;
}

void checkRoomForCount(Coder* self, SEL, uint32_t count) { needBytes(self, count); }

// ---- Types.

[[noreturn]] void raiseUnsupported(SEL cmd, const char* type) {
  ks::raise(KSGenericException, "%s unsupported type %s", sel_getName(cmd), type);
}

// An array type "[" count element "]": the count, the element type and
// the element's size on this platform. Raises, before anything is coded,
// when the element is not followed by "]".
struct ArrayType {
  uint64_t count = 0;
  std::string element;
  uint32_t size = 0;
};

ArrayType parseArrayType(SEL cmd, const char* type) {
  ArrayType array;
  const char* p = type + 1;
  while (*p >= '0' && *p <= '9') {
    array.count = array.count * 10 + uint64_t(*p - '0');
    if (array.count > UINT32_MAX) raiseUnsupported(cmd, type);
    p++;
  }
  uint32_t alignment = 0;
  const char* end = *p ? KSGetSizeAndAlignment(p, &array.size, &alignment) : p;
  if (end == p) raiseUnsupported(cmd, type);
  if (*end != ']') ks::raise(KSGenericException, "%s missing ']' in type descriptor %s", sel_getName(cmd), type);
  array.element.assign(p, end);
  return array;
}

// The fewest bytes a value of type takes on the wire, for checking a
// count against the bytes left before reading its elements.
uint64_t leastWireBytes(const char* type) {
  switch (*type) {
    case 'c': case 'C': return 1;
    case 's': case 'S': case '#': return 2;
    case 'd': return 8;
    case '[': {
      uint64_t count = 0;
      const char* p = type + 1;
      while (*p >= '0' && *p <= '9' && count <= UINT32_MAX) count = count * 10 + uint64_t(*p++ - '0');
      return count * leastWireBytes(p);
    }
    default: return 4;
  }
}

// "encoding int %d" and its kin for the 4-byte types, unsigned ones shown
// as such.
void logWord(const char* verb, const char* type, uint32_t v) {
  const char* kind = (*type == 'l' || *type == 'L') ? "long" : "int";
  if (*type == 'i' || *type == 'l')
    ks::log("%s %s %d", verb, kind, int32_t(v));
  else
    ks::log("%s %s %u", verb, kind, v);
}

void encodeObjectValue(Coder* self, id object);
id decodeObjectValue(Coder* self);
void encodeClassValue(Coder* self, Class cls);
Class decodeClassValue(Coder* self);

void encodeValue(Coder* self, SEL cmd, const char* type, const void* address) {
  switch (type ? *type : '\0') {
    case 'c':
    case 'C': {
      uint8_t v = *static_cast<const uint8_t*>(address);
      if (debug()) ks::log("encoding byte %d", *type == 'c' ? int(int8_t(v)) : int(v));
      put8(self, v);
      return;
    }
    case 's':
    case 'S': {
      uint16_t v;
      memcpy(&v, address, 2);
      if (debug()) ks::log("encoding short %d", *type == 's' ? int(int16_t(v)) : int(v));
      put16(self, v);
      return;
    }
    case 'i':
    case 'I':
    case 'l':
    case 'L': {
      uint32_t v;
      memcpy(&v, address, 4);
      if (debug()) logWord("encoding", type, v);
      put32(self, v);
      return;
    }
    case 'f': {
      float v;
      memcpy(&v, address, 4);
      if (debug()) ks::log("encoding float %f", double(v));
      uint32_t bits;
      memcpy(&bits, &v, 4);
      put32(self, bits);
      return;
    }
    case 'd': {
      double v;
      memcpy(&v, address, 8);
      if (debug()) ks::log("encoding double %f", v);
      uint64_t bits;
      memcpy(&bits, &v, 8);
      put64(self, bits);
      return;
    }
    case '*': {
      // A null string goes out as the empty one.
      const char* text = *static_cast<const char* const*>(address);
      size_t length = text ? strlen(text) : 0;
      if (length > UINT32_MAX) ks::raise(KSInvalidArgumentException, "*** %s: C string too long", sel_getName(cmd));
      if (debug()) ks::log("encoding c string of length %d", int(length));
      putRun(self, text, uint32_t(length));
      return;
    }
    case '#': encodeClassValue(self, *static_cast<const Class*>(address)); return;
    case '@': encodeObjectValue(self, *static_cast<const id*>(address)); return;
    case '[': {
      ArrayType array = parseArrayType(cmd, type);
      auto* at = static_cast<const uint8_t*>(address);
      for (uint64_t i = 0; i < array.count; i++) encodeValue(self, cmd, array.element.c_str(), at + i * array.size);
      return;
    }
    default: raiseUnsupported(cmd, type ? type : "");
  }
}

void decodeValue(Coder* self, SEL cmd, const char* type, void* address) {
  switch (type ? *type : '\0') {
    case 'c':
    case 'C': {
      uint8_t v = *take(self, 1);
      if (debug()) ks::log("decoded byte %d", *type == 'c' ? int(int8_t(v)) : int(v));
      *static_cast<uint8_t*>(address) = v;
      return;
    }
    case 's':
    case 'S': {
      uint16_t v = take16(self);
      if (debug()) ks::log("decoded short %d", *type == 's' ? int(int16_t(v)) : int(v));
      memcpy(address, &v, 2);
      return;
    }
    case 'i':
    case 'I':
    case 'l':
    case 'L': {
      uint32_t v = take32(self);
      if (debug()) logWord("decoded", type, v);
      memcpy(address, &v, 4);
      return;
    }
    case 'f': {
      uint32_t bits = take32(self);
      float v;
      memcpy(&v, &bits, 4);
      if (debug()) ks::log("decoded float %f", double(v));
      memcpy(address, &v, 4);
      return;
    }
    case 'd': {
      uint64_t bits = take64(self);
      double v;
      memcpy(&v, &bits, 8);
      if (debug()) ks::log("decoded double %f", v);
      memcpy(address, &v, 8);
      return;
    }
    case '*': {
      // Checked before the n + 1 bytes are asked for, which also keeps
      // n + 1 from wrapping.
      uint32_t length = takeRunLength(self);
      auto* text = static_cast<char*>(KSZoneMalloc(nullptr, size_t(length) + 1));
      const uint8_t* bytes = take(self, length);
      if (length) memcpy(text, bytes, length);
      text[length] = '\0';
      if (debug()) ks::log("decoded c string of length %d", int(length));
      *static_cast<char**>(address) = text;
      return;
    }
    case '#': *static_cast<Class*>(address) = decodeClassValue(self); return;
    case '@': *static_cast<id*>(address) = decodeObjectValue(self); return;
    case '[': {
      ArrayType array = parseArrayType(cmd, type);
      needBytes(self, array.count * leastWireBytes(array.element.c_str()));
      auto* at = static_cast<uint8_t*>(address);
      for (uint64_t i = 0; i < array.count; i++) decodeValue(self, cmd, array.element.c_str(), at + i * array.size);
      return;
    }
    default: raiseUnsupported(cmd, type ? type : "");
  }
}

// ---- Byte runs and data objects.

void encodeBytes(Coder* self, SEL, const void* bytes, uint32_t length) {
  if (debug()) ks::log("encoding %d bytes", int(length));
  putRun(self, bytes, length);
}

// The bytes lie inside the message being read and stay valid while it is
// the coder's current message, as the base coder's face promises of the
// bytes it answers; a copy would cost every string read an allocation.
void* decodeBytes(Coder* self, SEL, uint32_t* returnedLength) {
  uint32_t length = takeRunLength(self);
  const uint8_t* bytes = take(self, length);
  if (debug()) ks::log("decoded %d bytes", int(length));
  if (returnedLength) *returnedLength = length;
  return const_cast<uint8_t*>(bytes);
}

void encodeDataObject(Coder* self, SEL, KSData* data) {
  uint32_t length = data ? data->length() : 0;
  if (debug()) ks::log("encoding data of length %d", int(length));
  putRun(self, length ? data->bytes() : nullptr, length);
}

KSData* decodeDataObject(Coder* self, SEL) {
  uint32_t length = takeRunLength(self);
  const uint8_t* bytes = take(self, length);
  if (debug()) ks::log("decoded data of length %d", int(length));
  return KSMutableData::class_()->dataWithBytes_length(bytes, length);
}

uint32_t versionForClassName(Coder*, SEL, KSString*) { return 1; }

// ---- Classes.

uint32_t nextClassNumber(Coder* self) { return uint16_t(self->_nextClassNumber); }

// Gives cls the next class number; the 16-bit numbers end at 32767.
void registerClass(Coder* self, Class cls) {
  uint32_t number = nextClassNumber(self);
  if (number > INT16_MAX)
    ks::raise(KSGenericException, "*** OVReferenceRecordingCoder: more than %d classes", int(INT16_MAX));
  if (number > uint32_t(self->_classCapacity)) {
    uint32_t room = uint32_t(self->_classCapacity) * 2;
    if (room > INT16_MAX) room = INT16_MAX;
    self->_classesByNumber = static_cast<Class*>(KSZoneRealloc(nullptr, self->_classesByNumber, sizeof(Class) * room));
    self->_classCapacity = int16_t(room);
  }
  self->_classesByNumber[number - 1] = cls;
  KSMapInsert(self->_classToNumberMap, cls, numberKey(int32_t(number)));
  self->_nextClassNumber = int16_t(uint16_t(number + 1));
  if (debug()) ks::log("registering class %s = %d", class_getName(cls), int(number));
}

void encodeClassValue(Coder* self, Class cls) {
  if (debug()) ks::log("encoding class %s", cls ? class_getName(cls) : "nil");
  if (!cls) {
    putShort(self, 0);
    return;
  }
  int32_t number = numberValue(KSMapGet(self->_classToNumberMap, cls));
  if (debug()) ks::log("encoding class number:");
  if (number) {
    if (debug()) ks::log("class reference hit:");
    putShort(self, int16_t(number));
    return;
  }
  KSString* name = ks::send<KSString*>(self->_mapper, sel<"nameForClass:">(), cls);
  if (!name)
    ks::raise(KSInternalInconsistencyException, "no %s name for %s",
              self->_mapper ? class_getName(self->_mapper->isa) : "nil", class_getName(cls));
  // Numbered first: a class that can take no number goes out not at all.
  registerClass(self, cls);
  if (debug()) ks::log("encoding class name:");
  putShort(self, -1);
  encodeDataObject(self, nullptr, name->dataUsingEncoding(KSUTF8StringEncoding));
}

// A body names what the server allocates: a mapper that keeps the names
// a body may use apart (OVClassMapper's classForDecodedName:) is asked
// for those alone; any other mapper answers classForName:.
Class decodedClassNamed(Coder* self, KSString* name) {
  if (!self->_mapper) return nil;
  if (ks::send<BOOL>(self->_mapper, sel<"respondsToSelector:">(), sel<"classForDecodedName:">()))
    return ks::send<Class>(self->_mapper, sel<"classForDecodedName:">(), name);
  return ks::send<Class>(self->_mapper, sel<"classForName:">(), name);
}

Class decodeClassValue(Coder* self) {
  if (debug()) ks::log("decoding class number:");
  int16_t number = takeShort(self);
  Class cls = nil;
  if (number == -1) {
    if (debug()) ks::log("decoding class name:");
    KSData* bytes = decodeDataObject(self, nullptr);
    KSString* name = KSString::class_()->alloc()->initWithData_encoding(bytes, KSUTF8StringEncoding)->autorelease();
    cls = name ? decodedClassNamed(self, name) : nil;
    if (!cls) ks::raise(KSGenericException, "no class for decoded name %@", name);
    // A peer names a class once: a second name would give the class a
    // second number and the two sides' tables would part.
    if (KSMapGet(self->_classToNumberMap, cls))
      ks::raise(KSGenericException, "*** OVReferenceRecordingCoder: class %@ named again", name);
    registerClass(self, cls);
    number = int16_t(nextClassNumber(self) - 1);
  } else if (number > 0 && uint32_t(number) < nextClassNumber(self)) {
    cls = self->_classesByNumber[number - 1];
  }
  if (debug()) ks::log("decoded class %s with number %d", cls ? class_getName(cls) : "nil", int(number));
  return cls;
}

// ---- Objects.

bool isPersistentNumberOfServer(int32_t number) { return number < 0 && number >= Coder::kServerLast; }
bool isPersistentNumberOfClient(int32_t number) { return number >= Coder::kClientFirst && number <= Coder::kClientLast; }

// The next persistent number of this side, its counter stepped; raises
// when it would leave this side's half.
int32_t takePersistentNumber(Coder* self) {
  int32_t number = self->_nextPersistentReference;
  bool inHalf = self->_parity ? isPersistentNumberOfServer(number) : isPersistentNumberOfClient(number);
  if (!inHalf)
    ks::raise(KSGenericException, "*** OVReferenceRecordingCoder: no persistent reference numbers left");
  self->_nextPersistentReference = self->_parity ? number - 1 : number + 1;
  return number;
}

void logReplacement(id old, id replacement) {
  if (debug())
    ks::log("delegate replaced %@ %lx with %@ %lx", classNameOf(old), addressOf(old), classNameOf(replacement),
            addressOf(replacement));
}

void encodeObjectValue(Coder* self, id object) {
  if ((self->_delegateRespondsTo & Coder::kReplacesEncoded) && object) {
    id replacement = ks::send<id>(self->_delegate, sel<"replacementObjectForEncodedObject:">(), object);
    if (replacement != object) logReplacement(object, replacement);
    object = replacement;
  }
  if (object) object = ks::send<id>(object, sel<"replacementObjectForReferenceRecordingCoder:">(), self);
  if (!object) {
    if (debug()) ks::log("encoding object %@ %lx with reference %d", classNameOf(nil), 0ul, 0);
    putInt(self, 0);
    return;
  }
  int32_t number = numberValue(KSMapGet(self->_referenceMap, object));
  if (!number) number = numberValue(KSMapGet(self->_persistentObjectToReferenceMap, object));
  if (number) {
    if (debug()) {
      ks::log("encoding object %@ %lx with reference %d", classNameOf(object), addressOf(object), number);
      ks::log("reference hit");
    }
    putInt(self, number);
    return;
  }
  // Everything that can refuse is asked before a number is taken, so a
  // refusal leaves the tables as they were.
  Class cls = ks::send<Class>(object, sel<"classForReferenceRecordingCoder">());
  if (ks::send<BOOL>(object->isa, sel<"shouldRecordCodingReferences">())) {
    number = takePersistentNumber(self);
    KSMapInsert(self->_persistentReferenceToObjectMap, numberKey(number), object);
    KSMapInsert(self->_persistentObjectToReferenceMap, object, numberKey(number));
  } else {
    if (self->_nextReference <= 0)
      ks::raise(KSGenericException, "*** OVReferenceRecordingCoder: too many objects in one message");
    number = self->_nextReference++;
    KSMapInsert(self->_referenceMap, object, numberKey(number));
  }
  if (debug()) ks::log("encoding object %@ %lx with reference %d", classNameOf(object), addressOf(object), number);
  putInt(self, number);
  encodeClassValue(self, cls);
  ks::send<void>(object, sel<"encodeWithCoder:">(), self);
}

bool descends(Class cls, Class ancestor) {
  for (; cls; cls = class_getSuperclass(cls))
    if (cls == ancestor) return true;
  return false;
}

// A number's or value's body starts with its type as a C string, and the
// value follows by that type: only a one-letter scalar type is taken, before
// anything is made, so a body cannot choose the size of what is made for it.
void checkValueType(Coder* self, Class cls) {
  if (!descends(cls, KSValue::class_()) || descends(cls, KSDecimalNumber::class_())) return;
  uint32_t at = self->_decodingCursor;
  uint32_t length = take32(self);
  needBytes(self, length);
  const char* type = reinterpret_cast<const char*>(self->_decodingBytes + self->_decodingCursor);
  self->_decodingCursor = at;
  if (length == 1 && type[0] && strchr("cCsSiIlLfd", type[0])) return;
  std::string shown(type, length < 64 ? length : 64);
  raiseUnsupported(sel<"decodeValueOfObrtType:at:">(), shown.c_str());
}

// Counts the objects being read inside one another.
struct Nesting {
  uint32_t& depth;
  explicit Nesting(uint32_t& d) : depth(d) {
    if (depth >= Coder::kMaxObjectDepth)
      ks::raise(KSGenericException, "*** OVReferenceRecordingCoder: objects nested more than %u deep",
                Coder::kMaxObjectDepth);
    depth++;
  }
  ~Nesting() { depth--; }
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;
};


// The object read, owned by the caller.
id decodeObjectValue(Coder* self) {
  if (debug()) ks::log("decoding reference number:");
  int32_t number = takeInt(self);
  if (!number) {
    if (debug()) ks::log("decoded nil object");
    return nil;
  }
  id known = number > 0 ? static_cast<id>(KSMapGet(self->_referenceMap, numberKey(number)))
             : (isPersistentNumberOfServer(number) || isPersistentNumberOfClient(number))
                 ? static_cast<id>(KSMapGet(self->_persistentReferenceToObjectMap, numberKey(number)))
                 : nil;
  if (known) {
    if (debug()) {
      ks::log("decoded object %@ %lx with reference %d", classNameOf(known), addressOf(known), number);
      ks::log("reference hit");
    }
    // A proxy this side wrote, named back by its number alone, stands for
    // what it stands for when read in full.
    if ((self->_delegateRespondsTo & Coder::kReplacesDecoded) &&
        ks::send<BOOL>(known, sel<"respondsToSelector:">(), sel<"isOVProxy">()) && ks::send<BOOL>(known, sel<"isOVProxy">()))
      return KSRetain(ks::send<id>(self->_delegate, sel<"replacementObjectForDecodedObject:">(), known));
    return KSRetain(known);
  }
  // A new persistent number must be one the peer may assign: anything else
  // would let the peer take a number this side will give out itself.
  if (number < 0 && !(self->_parity ? isPersistentNumberOfClient(number) : isPersistentNumberOfServer(number)))
    ks::raise(KSGenericException, "*** OVReferenceRecordingCoder: reference %d is not the peer's to assign", number);
  Nesting nesting(self->_decodingDepth);
  Class cls = decodeClassValue(self);
  if (!cls) {
    if (debug()) ks::log("decoded nil object");
    return nil;
  }
  checkValueType(self, cls);
  id object = ks::send<id>(cls, sel<"allocWithZone:">(), self->_zoneForObjects);
  object = ks::initializeFromCoder(object, self);
  if (object) {
    id awake = ks::send<id>(object, sel<"awakeAfterUsingCoder:">(), self);
    if (awake != object) {
      KSRetain(awake);
      KSRelease(object);
      object = awake;
    }
  }
  if (object && (self->_delegateRespondsTo & Coder::kReplacesDecoded)) {
    id replacement = ks::send<id>(self->_delegate, sel<"replacementObjectForDecodedObject:">(), object);
    if (replacement != object) {
      logReplacement(object, replacement);
      KSRetain(replacement);
      KSRelease(object);
      object = replacement;
    }
  }
  if (!object) return nil;
  if (number < 0) {
    KSMapInsert(self->_persistentReferenceToObjectMap, numberKey(number), object);
    KSMapInsert(self->_persistentObjectToReferenceMap, object, numberKey(number));
  } else {
    KSMapInsert(self->_referenceMap, numberKey(number), object);
  }
  if (debug()) ks::log("decoded object %@ %lx with reference %d", classNameOf(object), addressOf(object), number);
  return object;
}

// ---- Other operations.

void setDelegate(Coder* self, SEL, id delegate) {
  self->_delegate = delegate;
  self->_delegateRespondsTo = 0;
  if (!delegate) return;
  if (ks::rootFace(delegate)->respondsToSelector(sel<"replacementObjectForEncodedObject:">()))
    self->_delegateRespondsTo |= Coder::kReplacesEncoded;
  if (ks::rootFace(delegate)->respondsToSelector(sel<"replacementObjectForDecodedObject:">()))
    self->_delegateRespondsTo |= Coder::kReplacesDecoded;
}

id delegate(Coder* self, SEL) { return self->_delegate; }

void setObjectZone(Coder* self, SEL, KSZone* zone) { self->_zoneForObjects = zone; }
KSZone* objectZone(Coder* self, SEL) { return self->_zoneForObjects ? self->_zoneForObjects : KSDefaultMallocZone(); }

void forgetObject(Coder* self, SEL, id object) {
  if (!object) return;
  int32_t number = numberValue(KSMapGet(self->_persistentObjectToReferenceMap, object));
  if (!number) return;
  if (debug()) ks::log("forgetting reference for object %@ %lx", classNameOf(object), addressOf(object));
  // The object may be held by the tables alone.
  KSRetain(object);
  KSMapRemove(self->_persistentObjectToReferenceMap, object);
  KSMapRemove(self->_persistentReferenceToObjectMap, numberKey(number));
  KSRelease(object);
}

void setDebugEnabled(Class, SEL, BOOL enabled) { debugging.store(enabled != NO, std::memory_order_relaxed); }
BOOL isDebugEnabled(Class, SEL) { return debug() ? YES : NO; }

}  // namespace

KS_CLASS_DEFINITION(OVReferenceRecordingCoder, KSCoder);
KS_REGISTER_CLASS(OVReferenceRecordingCoder,
                  {
                      ks::method<initWithCodingParity>("initWithCodingParity:classMapper:"),
                      ks::method<prepareForWriting>("prepareForWritingWithMutableData:"),
                      ks::method<prepareForReading>("prepareForReadingWithData:"),
                      ks::method<encodingData>("encodingData"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<encodeValue>("encodeValueOfObrtType:at:"),
                      ks::method<decodeValue>("decodeValueOfObrtType:at:"),
                      ks::method<encodeBytes>("encodeBytes:length:"),
                      ks::method<decodeBytes>("decodeBytesWithReturnedLength:"),
                      ks::method<encodeDataObject>("encodeDataObject:"),
                      ks::method<decodeDataObject>("decodeDataObject"),
                      ks::method<versionForClassName>("versionForClassName:"),
                      ks::method<checkRoomForCount>("_checkRoomForCount:"),
                      ks::method<setDelegate>("setDelegate:"),
                      ks::method<delegate>("delegate"),
                      ks::method<setObjectZone>("setObjectZone:"),
                      ks::method<objectZone>("objectZone"),
                      ks::method<forgetObject>("forgetObject:"),
                  },
                  {ks::method<setDebugEnabled>("setDebugEnabled:"), ks::method<isDebugEnabled>("isDebugEnabled")});
