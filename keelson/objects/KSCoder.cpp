// KSCoder: the abstract primitives raise for a direct instance, and every
// other operation is expressed through them, so a concrete coder that
// implements the primitives answers the whole vocabulary.
#include "keelson/objects/KSCoder.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <atomic>

#include "keelson/collections/KSMutableData.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSSerializer.h"
#include "keelson/objects/KSTypeEncoding.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/os/KSZone.h"

using ks::sel;

namespace {

// ---- The primitives.

void abstractEncodeValue(KSCoder* self, SEL _cmd, const char*, const void*) {
  KSRequestConcreteImplementation(self, _cmd, KSCoder::class_());
}
void abstractEncodeData(KSCoder* self, SEL _cmd, KSData*) {
  KSRequestConcreteImplementation(self, _cmd, KSCoder::class_());
}
void abstractDecodeValue(KSCoder* self, SEL _cmd, const char*, void*) {
  KSRequestConcreteImplementation(self, _cmd, KSCoder::class_());
}
KSData* abstractDecodeData(KSCoder* self, SEL _cmd) { KSRequestConcreteImplementation(self, _cmd, KSCoder::class_()); }
uint32_t abstractVersion(KSCoder* self, SEL _cmd, KSString*) {
  KSRequestConcreteImplementation(self, _cmd, KSCoder::class_());
}

// ---- Objects.

void encodeObject(KSCoder* self, SEL, id object) { self->encodeValueOfObrtType_at("@", &object); }

id decodeObject(KSCoder* self, SEL) {
  id object = nil;
  self->decodeValueOfObrtType_at("@", &object);
  return KSAutorelease(object);
}

void encodePropertyList(KSCoder* self, SEL, id plist) {
  self->encodeDataObject(KSSerializer::class_()->serializePropertyList(plist));
}

id decodePropertyList(KSCoder* self, SEL) {
  return KSDeserializer::class_()->deserializePropertyListFromData_mutableContainers(self->decodeDataObject(), NO);
}

// ---- Several values.

// The address argument of the index-th value: it must be a pointer.
void* addressAt(KSArgList addresses, uint32_t index) {
  if (index >= addresses.count) ks::raise(KSInvalidArgumentException, "*** fewer addresses than types");
  ks::ArgReader arg = ks::argAt(addresses, index);
  if ((arg.code() != '^' && arg.code() != '*') || arg.arg.size != sizeof(void*))
    ks::raise(KSInvalidArgumentException, "*** argument %u is not an address", index);
  return arg.as<void*>();
}

// Calls each(type, address) for each complete type of types and its address.
template <class Each>
void forEachType(const char* types, KSArgList addresses, Each each) {
  uint32_t index = 0;
  for (const char* t = types; t && *t; index++) {
    const char* next = KSGetSizeAndAlignment(t, nullptr, nullptr);
    if (next == t) next = t + 1;  // a code nothing can size: the primitive reports it
    each(std::string(t, next).c_str(), addressAt(addresses, index));
    t = next;
  }
}

void encodeValues(KSCoder* self, SEL, const char* types, KSArgList addresses) {
  forEachType(types, addresses, [self](const char* type, void* address) { self->encodeValueOfObrtType_at(type, address); });
}

void decodeValues(KSCoder* self, SEL, const char* types, KSArgList addresses) {
  forEachType(types, addresses, [self](const char* type, void* address) { self->decodeValueOfObrtType_at(type, address); });
}

// "[%u%s]" in a buffer of the element type's length plus 16.
std::string arrayType(const char* type, uint32_t count) {
  size_t room = strlen(type) + 16;
  std::string buffer(room, '\0');
  int n = snprintf(buffer.data(), room, "[%u%s]", count, type);
  buffer.resize(size_t(n));
  return buffer;
}

void encodeArray(KSCoder* self, SEL, const char* type, uint32_t count, const void* address) {
  self->encodeValueOfObrtType_at(arrayType(type, count).c_str(), address);
}

void decodeArray(KSCoder* self, SEL, const char* type, uint32_t count, void* address) {
  self->decodeValueOfObrtType_at(arrayType(type, count).c_str(), address);
}

void encodeBytes(KSCoder* self, SEL, const void* bytes, uint32_t length) {
  self->encodeValueOfObrtType_at("I", &length);
  self->encodeArrayOfObrtType_count_at("c", length, bytes);
}

// A new autoreleased mutable data of length bytes read from coder as an
// array of chars; the length must fit in what the coder still holds.
KSMutableData* decodeByteRun(KSCoder* coder, uint32_t length) {
  coder->_checkRoomForCount(length);
  KSMutableData* data = KSMutableData::class_()->dataWithLength(length);
  coder->decodeArrayOfObrtType_count_at("c", length, data->mutableBytes());
  return data;
}

void* decodeBytesWithReturnedLength(KSCoder* self, SEL, uint32_t* length) {
  uint32_t n = 0;
  self->decodeValueOfObrtType_at("I", &n);
  if (length) *length = n;
  return decodeByteRun(self, n)->mutableBytes();
}

// ---- Compatibility with objects of the older root class.

void warnOnce(std::atomic<bool>& warned, KSCoder* self, SEL cmd) {
  if (!warned.exchange(true))
    ks::log("%@: warning: Object compatibility method has been executed at least once.  Convert source code off it NOW!",
            _KSMethodExceptionProem(self, cmd));
}

std::atomic<bool> encodeWarned{false}, decodeWarned{false};

void encodeKXObject(KSCoder* self, SEL _cmd, id object) {
  warnOnce(encodeWarned, self, _cmd);
  self->encodeDataObject(KSArchiver::class_()->archivedDataWithRootObject(object));
}

id decodeKXObject(KSCoder* self, SEL _cmd) {
  warnOnce(decodeWarned, self, _cmd);
  return KSUnarchiver::class_()->unarchiveObjectWithData(self->decodeDataObject());
}

// ---- Zones, versions, counts.

void setObjectZone(KSCoder*, SEL, KSZone*) {}
KSZone* objectZone(KSCoder*, SEL) { return KSDefaultMallocZone(); }
uint32_t systemVersion(KSCoder*, SEL) { return 1000; }
void checkRoomForCount(KSCoder*, SEL, uint32_t) {}

}  // namespace

void ks::checkCoderRoom(KSCoder* coder, uint32_t count, id receiver) {
  FreeReceiverOnRaise guard(receiver);
  // A coder that is not a KSCoder (one written for a test, say) cannot tell.
  if (coder->respondsToSelector(sel<"_checkRoomForCount:">())) coder->_checkRoomForCount(count);
  guard.dismiss();
}

KS_CLASS_DEFINITION(KSCoder, KSObject);
KS_REGISTER_CLASS(KSCoder, {
    ks::method<abstractEncodeValue>("encodeValueOfObrtType:at:"),
    ks::method<abstractEncodeData>("encodeDataObject:"),
    ks::method<abstractDecodeValue>("decodeValueOfObrtType:at:"),
    ks::method<abstractDecodeData>("decodeDataObject"),
    ks::method<abstractVersion>("versionForClassName:"),
    ks::method<encodeObject>("encodeObject:"),
    ks::method<encodePropertyList>("encodePropertyList:"),
    ks::method<encodeObject>("encodeBycopyObject:"),
    ks::method<encodeObject>("encodeByrefObject:"),
    ks::method<encodeObject>("encodeRootObject:"),
    ks::method<encodeObject>("encodeConditionalObject:"),
    ks::method<encodeValues>("encodeValuesOfObrtTypes:"),
    ks::method<encodeArray>("encodeArrayOfObrtType:count:at:"),
    ks::method<encodeBytes>("encodeBytes:length:"),
    ks::method<decodeObject>("decodeObject"),
    ks::method<decodePropertyList>("decodePropertyList"),
    ks::method<decodeValues>("decodeValuesOfObrtTypes:"),
    ks::method<decodeArray>("decodeArrayOfObrtType:count:at:"),
    ks::method<setObjectZone>("setObjectZone:"),
    ks::method<objectZone>("objectZone"),
    ks::method<systemVersion>("systemVersion"),
    ks::method<checkRoomForCount>("_checkRoomForCount:"),
    ks::method<decodeBytesWithReturnedLength>("decodeBytesWithReturnedLength:"),
    ks::method<encodeKXObject>("encodeKXObject:"),
    ks::method<decodeKXObject>("decodeKXObject"),
});

extern "C" id KXReadKSObjectFromCoder(KSCoder* coder) {
  int32_t length = 0;
  coder->decodeValueOfObrtType_at("i", &length);
  if (length < 0) ks::raise(KSInvalidArgumentException, "*** KXReadKSObjectFromCoder: negative length %d", length);
  return KSUnarchiver::class_()->unarchiveObjectWithData(decodeByteRun(coder, uint32_t(length)));
}
