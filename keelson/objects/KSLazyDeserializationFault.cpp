// The lazy containers: _KSLazyDeserializationFault answers count,
// objectAtIndex:, allKeys and objectForKey: from its handler's copy of the
// serialization without firing; its handler finds, once, where every entry
// the fired container would hold lies, so lazy answers and fired ones agree.
// Any other message fires the fault and is performed by the real container.
#include "keelson/objects/KSLazyDeserializationFault.h"

#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSSerializer.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/os/KSZone.h"

namespace {

using ks::sel;
using ks::binplist::Reader;
using Handler = _KSLazyDeserializationFaultHandler;

constexpr uint32_t kKey = 0, kValue = 1, kEnd = 2, kStride = 3;

Handler* handlerOf(id fault) { return ks::as<Handler>(reinterpret_cast<KSFault*>(fault)->_handler); }

Reader readerFor(Handler* self, id fault) {
  KSZone* zone = fault ? KSZoneFromPointer(fault) : nullptr;
  return Reader{self->_data, static_cast<const uint8_t*>(self->_data->bytes()), self->_mutable != 0,
                zone ? zone : KSDefaultMallocZone(), self->_lazy, 0};
}

// ---- The handler.

// Finds the entries; raises for bytes that do not hold them.
void findEntries(Handler* self, KSData* data, KSRange range, uint32_t count, BOOL mutableContainers,
                uint32_t lazy, BOOL isDict) {
  self->_data = ks::as<KSData>(ks::rootFace(data)->retain());
  self->_range = range;
  self->_total = count;
  self->_lazy = lazy;
  self->_mutable = mutableContainers ? 1 : 0;
  self->_isDict = isDict ? 1 : 0;
  Reader r = readerFor(self, nil);
  uint32_t cursor = range.location, end = range.location + range.length;
  std::vector<uint32_t> keyAt(isDict ? count : 0);
  std::vector<bool> keyKept(isDict ? count : 0);
  for (uint32_t i = 0; i < keyAt.size(); i++) {
    keyAt[i] = cursor;
    keyKept[i] = ks::binplist::keptKeyType(ks::binplist::skipKey(r, &cursor, end));
  }
  self->_entries = static_cast<uint32_t*>(KSZoneMalloc(KSDefaultMallocZone(), sizeof(uint32_t) * kStride * (count ? count : 1)));
  uint32_t at = cursor + 4 * count, kept = 0;
  for (uint32_t i = 0; i < count; i++) {
    uint32_t length = ks::binplist::word(r, &cursor, end);
    uint32_t typeCursor = at;
    bool keep = ks::binplist::keptType(ks::binplist::typeWord(r, &typeCursor, at + length));
    if (isDict) keep = keep && keyKept[i];
    if (!keep) {
      // Logged as the eager reader logs it: the lazy container already
      // answers as the fired one will.
      KSLog(isDict ? ks::str<"*** Attempt to enter nil in a dictionary while deserializing; skipping">()
                   : ks::str<"*** Attempt to enter nil in an array while deserializing; item skipped">());
    } else {
      uint32_t* entry = self->_entries + kStride * kept++;
      entry[kKey] = isDict ? keyAt[i] : 0;
      entry[kValue] = at;
      entry[kEnd] = at + length;
    }
    at += length;
  }
  self->_cnt = kept;
}

// A malformed range frees the half-made handler before the exception goes on.
id initWithData(Handler* self, SEL, KSData* data, KSRange range, uint32_t count, BOOL mutableContainers,
                uint32_t lazy, BOOL isDict) {
  KS_DURING
    findEntries(self, data, range, count, mutableContainers, lazy, isDict);
  KS_HANDLER
    self->release();
    localException->raise();
  KS_ENDHANDLER
  return self;
}

void handlerDealloc(Handler* self, SEL) {
  if (self->_data) self->_data->release();
  if (self->_keys) ks::rootFace(self->_keys)->release();
  if (self->_entries) KSZoneFree(KSDefaultMallocZone(), self->_entries);
  ks::sendSuper<void>(&Handler::_obrt_class, self, sel<"dealloc">());
}

void serializeIntoData(Handler* self, SEL, KSMutableData* data) {
  data->serializeInt(self->_isDict ? KSSerializedDictionary : KSSerializedArray);
  data->serializeInt(int32_t(self->_total));
  data->appendBytes_length(static_cast<const uint8_t*>(self->_data->bytes()) + self->_range.location,
                           self->_range.length);
}

// The value (or element) of kept entry i, retained; nil only for bytes
// that turned out malformed.
id decodeValue(Handler* self, Reader& r, uint32_t i) {
  uint32_t* entry = self->_entries + kStride * i;
  uint32_t cursor = entry[kValue];
  return ks::binplist::readObject(r, &cursor, entry[kEnd]);
}
id decodeKey(Handler* self, Reader& r, uint32_t i) {
  uint32_t cursor = self->_entries[kStride * i + kKey];
  return ks::binplist::readKey(r, &cursor, self->_range.location + self->_range.length);
}

void releaseAll(std::vector<id>& objects) {
  for (id o : objects)
    if (o) ks::rootFace(o)->release();
  objects.clear();
}

KSArray* decodeKeys(Handler* handler, id fault);

// Decodes everything, then turns the fault back into its container; the
// handler goes away with clearFault:, so nothing of it is used after that.
void completeInitializationOfObject(Handler* self, SEL, id fault) {
  Reader r = readerFor(self, fault);
  bool isDict = self->_isDict != 0;
  KSArray* decodedKeys = isDict ? decodeKeys(self, fault) : nullptr;
  std::vector<id> keys, values;
  KS_DURING
    for (uint32_t i = 0; i < self->_cnt; i++) {
      id value = decodeValue(self, r, i);
      id key = isDict ? ks::rootFace(decodedKeys->objectAtIndex(i))->retain() : nil;
      if (value && (key || !isDict)) {
        if (isDict) keys.push_back(key);
        values.push_back(value);
        continue;
      }
      if (key) ks::rootFace(key)->release();
      if (value) ks::rootFace(value)->release();
      KSLog(isDict ? ks::str<"*** Attempt to enter nil in a dictionary while deserializing; skipping">()
                   : ks::str<"*** Attempt to enter nil in an array while deserializing; item skipped">());
    }
  KS_HANDLER
    releaseAll(keys);
    releaseAll(values);
    localException->raise();
  KS_ENDHANDLER
  KSFault::class_()->clearFault(fault);
  if (isDict) {
    ks::send<id>(fault, sel<"initWithObjects:forKeys:count:">(), static_cast<const id*>(values.data()),
                 static_cast<const id*>(keys.data()), uint32_t(values.size()));
  } else {
    ks::send<id>(fault, sel<"initWithObjects:count:">(), static_cast<const id*>(values.data()),
                 uint32_t(values.size()));
  }
  releaseAll(keys);
  releaseAll(values);
}

// ---- The fault: answers without firing.

uint32_t count(id self, SEL) {
  Handler* handler = handlerOf(self);
  if (handler->_isDict) decodeKeys(handler, self);
  return handler->_cnt;
}

void requireKind(id self, SEL cmd, bool isDict) {
  if ((handlerOf(self)->_isDict != 0) != isDict) ks::send<void>(self, sel<"doesNotRecognizeSelector:">(), cmd);
}

id objectAtIndex(id self, SEL cmd, uint32_t index) {
  requireKind(self, cmd, false);
  Handler* handler = handlerOf(self);
  if (index >= handler->_cnt)
    ks::raise(KSRangeException, "%@: index (%d) beyond bounds (%d)",
              _KSMethodExceptionProem(KSArray::class_()->array(), cmd), int(index), int(handler->_cnt));
  Reader r = readerFor(handler, self);
  id object = decodeValue(handler, r, index);
  return object ? ks::rootFace(object)->autorelease() : nil;
}

// Decodes the keys once. A repeated key keeps its last entry, as in the
// fired dictionary, so the entries are narrowed to the last of each key.
KSArray* decodeKeys(Handler* handler, id fault) {
  if (handler->_keys) return handler->_keys;
  Reader r = readerFor(handler, fault);
  std::vector<id> keys;
  KS_DURING
    for (uint32_t i = 0; i < handler->_cnt; i++) keys.push_back(decodeKey(handler, r, i));
  KS_HANDLER
    releaseAll(keys);
    localException->raise();
  KS_ENDHANDLER
  KSMutableDictionary* last = KSMutableDictionary::class_()->dictionary();
  for (uint32_t i = 0; i < keys.size(); i++)
    if (keys[i]) last->setObject_forKey(KSNumber::class_()->numberWithUnsignedInt(i), keys[i]);
  uint32_t kept = 0;
  for (uint32_t i = 0; i < keys.size(); i++) {
    if (!keys[i] || ks::as<KSNumber>(last->objectForKey(keys[i]))->unsignedIntValue() != i) {
      if (keys[i]) ks::rootFace(keys[i])->release();
      continue;
    }
    for (uint32_t k = 0; k < kStride; k++) handler->_entries[kStride * kept + k] = handler->_entries[kStride * i + k];
    keys[kept++] = keys[i];
  }
  keys.resize(kept);
  handler->_cnt = kept;
  handler->_keys = KSArray::class_()->alloc()->initWithObjects_count(keys.data(), kept);
  releaseAll(keys);
  return handler->_keys;
}

// Autoreleased: the handler's array goes when the fault fires.
KSArray* allKeys(id self, SEL cmd) {
  requireKind(self, cmd, true);
  return ks::as<KSArray>(KSAutorelease(ks::rootFace(decodeKeys(handlerOf(self), self))->retain()));
}

id objectForKey(id self, SEL cmd, id key) {
  requireKind(self, cmd, true);
  uint32_t index = ks::send<uint32_t>(allKeys(self, sel<"allKeys">()), sel<"indexOfObject:">(), key);
  if (index == KSNotFound) return nil;
  Handler* handler = handlerOf(self);
  Reader r = readerFor(handler, self);
  id object = decodeValue(handler, r, index);
  return object ? ks::rootFace(object)->autorelease() : nil;
}

}  // namespace

namespace ks::lazy {

id newFault(Reader& r, Class cls, KSRange range, uint32_t count, bool isDict) {
  Handler* handler = Handler::class_()->alloc()->initWithData_range_count_mutable_lazyThreshold_isDict(
      r.data, range, count, r.mutableContainers, r.lazyThreshold, isDict);
  id object = ks::send<id>(cls, sel<"allocWithZone:">(), r.zone);
  if (handler->_cnt == 0) {
    handler->release();
    if (isDict) return ks::send<id>(object, sel<"initWithObjects:forKeys:count:">(), static_cast<const id*>(nullptr),
                       static_cast<const id*>(nullptr), 0u);
    return ks::send<id>(object, sel<"initWithObjects:count:">(), static_cast<const id*>(nullptr), 0u);
  }
  _KSLazyDeserializationFault::class_()->makeObjectIntoFault_withHandler(object, handler);
  handler->release();
  return object;
}

bool serializeFault(id object, KSMutableData* data) {
  KSFaultHandler* handler = KSFault::class_()->handlerForFault(object);
  if (!handler || !handler->isKindOfClass(Handler::class_())) return false;
  ks::as<Handler>(handler)->serializeIntoData(data);
  return true;
}

}  // namespace ks::lazy

KS_CLASS_DEFINITION(_KSLazyDeserializationFault, KSFault);
KS_REGISTER_CLASS(_KSLazyDeserializationFault,
                  {ks::method<count>("count"), ks::method<objectAtIndex>("objectAtIndex:"),
                   ks::method<allKeys>("allKeys"), ks::method<objectForKey>("objectForKey:")},
                  {});

KS_CLASS_DEFINITION(_KSLazyDeserializationFaultHandler, KSFaultHandler);
KS_REGISTER_CLASS(_KSLazyDeserializationFaultHandler,
                  {ks::method<initWithData>("initWithData:range:count:mutable:lazyThreshold:isDict:"),
                   ks::method<handlerDealloc>("dealloc"), ks::method<serializeIntoData>("serializeIntoData:"),
                   ks::method<completeInitializationOfObject>("completeInitializationOfObject:")},
                  {});
