// VLCaseInsensitiveDictionary's methods over its map table. The table's key
// callbacks hash and compare without regard to case and otherwise are the
// object key callbacks (retain, release, describe, nil as the marker); the
// values use the object value callbacks. The table exists from init to dealloc.
#include "velora/server/VLCaseInsensitiveDictionary.h"

#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMapTable.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSException.h"
#include "keelson/text/KSCaseMapping.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

using ks::sel;
using ks::str;
using Dictionary = VLCaseInsensitiveDictionary;

unichar upper(unichar c) {
  unichar out[3];
  return KSConvertToUpper(c, out, 0) == 1 ? out[0] : c;
}

uint32_t hashKey(KSMapTable*, const void* key) {
  return vl::caseInsensitiveHash(ks::as<KSString>(static_cast<id>(const_cast<void*>(key))));
}

BOOL keysMatch(KSMapTable*, const void* stored, const void* probe) {
  KSString* a = ks::as<KSString>(static_cast<id>(const_cast<void*>(stored)));
  KSString* b = ks::as<KSString>(static_cast<id>(const_cast<void*>(probe)));
  return a == b || a->caseInsensitiveCompare(b) == KSOrderedSame;
}

KSMapTableKeyCallBacks keyCallBacks() {
  KSMapTableKeyCallBacks callBacks = KSObjectMapKeyCallBacks;
  callBacks.hash = hashKey;
  callBacks.isEqual = keysMatch;
  return callBacks;
}

[[noreturn]] void raiseNil(KSString* reason) {
  KSException::class_()->raise_format(str<"HTMLAttributeDictionary Exception">(), str<"%@">(), reason);
  __builtin_unreachable();
}

void makeTableWithCapacity(Dictionary* self, SEL, uint32_t capacity) {
  if (self->_table) KSFreeMapTable(self->_table);
  self->_table = KSCreateMapTableWithZone(keyCallBacks(), KSObjectMapValueCallBacks, capacity, self->zone());
}

id init(Dictionary* self, SEL) {
  self->_makeTableWithCapacity(0);
  return self;
}

id initWithCapacity(Dictionary* self, SEL, uint32_t capacity) {
  self->_makeTableWithCapacity(capacity);
  return self;
}

id initWithObjectsForKeysCount(Dictionary* self, SEL, const id* objects, const id* keys, uint32_t count) {
  self->_makeTableWithCapacity(count);
  for (uint32_t i = 0; i < count; i++) self->setObject_forKey(objects[i], keys[i]);
  return self;
}

id initWithDictionaryCopyItems(Dictionary* self, SEL, KSDictionary* other, BOOL copyItems) {
  self->_makeTableWithCapacity(other->count());
  KSEnumerator* keys = other->keyEnumerator();
  while (id key = keys->nextObject()) {
    id value = other->objectForKey(key);
    if (copyItems) {
      id copy = ks::rootFace(value)->copyWithZone(self->zone());
      self->setObject_forKey(copy, key);
      KSRelease(copy);
    } else {
      self->setObject_forKey(value, key);
    }
  }
  return self;
}

uint32_t count(Dictionary* self, SEL) { return KSCountMapTable(self->_table); }

id objectForKey(Dictionary* self, SEL, id key) {
  if (!key) raiseNil(str<"Nil key passed to objectForKey:">());
  return static_cast<id>(KSMapGet(self->_table, key));
}

void setObjectForKey(Dictionary* self, SEL, id object, id key) {
  if (!key) raiseNil(str<"Nil key passed to setObject:forKey:">());
  if (!object) raiseNil(str<"Nil object passed to setObject:forKey:">());
  KSMapInsert(self->_table, key, object);
}

void removeObjectForKey(Dictionary* self, SEL, id key) {
  if (!key) raiseNil(str<"Nil key passed to removeObjectForKey:">());
  KSMapRemove(self->_table, key);
}

// The keys (or values) as they are now: enumerators and arrays over a
// snapshot never see a later change.
KSArray* snapshot(Dictionary* self, bool keys) {
  std::vector<id> items;
  items.reserve(KSCountMapTable(self->_table));
  KSMapEnumerator walk = KSEnumerateMapTable(self->_table);
  void* key = nullptr;
  void* value = nullptr;
  while (KSNextMapEnumeratorPair(&walk, &key, &value)) items.push_back(static_cast<id>(keys ? key : value));
  return KSArray::class_()->arrayWithObjects_count(items.data(), static_cast<uint32_t>(items.size()));
}

KSArray* allKeys(Dictionary* self, SEL) { return snapshot(self, true); }
KSArray* allValues(Dictionary* self, SEL) { return snapshot(self, false); }
KSEnumerator* keyEnumerator(Dictionary* self, SEL) { return snapshot(self, true)->objectEnumerator(); }
KSEnumerator* objectEnumerator(Dictionary* self, SEL) { return snapshot(self, false)->objectEnumerator(); }

KSArray* allKeysForObject(Dictionary* self, SEL, id object) {
  std::vector<id> found;
  KSMapEnumerator walk = KSEnumerateMapTable(self->_table);
  void* key = nullptr;
  void* value = nullptr;
  while (KSNextMapEnumeratorPair(&walk, &key, &value))
    if (ks::rootFace(static_cast<id>(value))->isEqual(object)) found.push_back(static_cast<id>(key));
  return KSArray::class_()->arrayWithObjects_count(found.data(), static_cast<uint32_t>(found.size()));
}

BOOL isEqualToDictionary(Dictionary* self, SEL, KSDictionary* other) {
  if (other == self) return YES;
  if (!other || other->count() != KSCountMapTable(self->_table)) return NO;
  KSMapEnumerator walk = KSEnumerateMapTable(self->_table);
  void* key = nullptr;
  void* value = nullptr;
  while (KSNextMapEnumeratorPair(&walk, &key, &value))
    if (!ks::rootFace(static_cast<id>(value))->isEqual(other->objectForKey(static_cast<id>(key)))) return NO;
  return YES;
}

id copyOfTable(Dictionary* self, KSZone* zone) {
  Dictionary* copy = ks::as<Dictionary>(ks::send<id>(self->getClass(), sel<"allocWithZone:">(), zone));
  copy->_table = KSCopyMapTableWithZone(self->_table, zone);
  return copy;
}
id copyWithZone(Dictionary* self, SEL, KSZone* zone) { return copyOfTable(self, zone); }
id mutableCopyWithZone(Dictionary* self, SEL, KSZone* zone) { return copyOfTable(self, zone); }

void encodeWithCoder(Dictionary* self, SEL, KSCoder* coder) {
  uint32_t n = KSCountMapTable(self->_table);
  coder->encodeValueOfObrtType_at("I", &n);
  KSMapEnumerator walk = KSEnumerateMapTable(self->_table);
  void* key = nullptr;
  void* value = nullptr;
  while (KSNextMapEnumeratorPair(&walk, &key, &value)) {
    id k = static_cast<id>(key), v = static_cast<id>(value);
    coder->encodeValuesOfObrtTypes("@@", &k, &v);
  }
}

id initWithCoder(Dictionary* self, SEL, KSCoder* coder) {
  uint32_t n = 0;
  coder->decodeValueOfObrtType_at("I", &n);
  // Two objects per entry: a count the stream cannot hold is refused before
  // any room is made for it.
  ks::checkCoderRoom(coder, n, self);
  ks::FreeReceiverOnRaise freeOnRaise(self);
  self->_makeTableWithCapacity(n);
  for (uint32_t i = 0; i < n; i++) {
    id key = nil, value = nil;
    coder->decodeValuesOfObrtTypes("@@", &key, &value);
    if (key && value) KSMapInsert(self->_table, key, value);
    KSRelease(key);
    KSRelease(value);
  }
  freeOnRaise.dismiss();
  return self;
}

Class classForCoder(Dictionary* self, SEL) { return self->getClass(); }

void dealloc(Dictionary* self, SEL _cmd) {
  if (self->_table) KSFreeMapTable(self->_table);
  self->_table = nullptr;
  ks::sendSuper<void>(&Dictionary::_obrt_class, self, _cmd);
}

}  // namespace

namespace vl {
uint32_t caseInsensitiveHash(KSString* key) {
  uint32_t length = key->length();
  if (length == 0) return 0;
  return uint32_t(upper(key->characterAtIndex(0))) * upper(key->characterAtIndex(length - 1)) + length;
}
}  // namespace vl

KS_CLASS_DEFINITION(VLCaseInsensitiveDictionary, KSMutableDictionary);
KS_REGISTER_CLASS(VLCaseInsensitiveDictionary,
                  {ks::method<init>("init"), ks::method<initWithCapacity>("initWithCapacity:"),
                   ks::method<initWithObjectsForKeysCount>("initWithObjects:forKeys:count:"),
                   ks::method<initWithDictionaryCopyItems>("initWithDictionary:copyItems:"),
                   ks::method<count>("count"), ks::method<objectForKey>("objectForKey:"),
                   ks::method<setObjectForKey>("setObject:forKey:"),
                   ks::method<removeObjectForKey>("removeObjectForKey:"),
                   ks::method<keyEnumerator>("keyEnumerator"), ks::method<objectEnumerator>("objectEnumerator"),
                   ks::method<allKeys>("allKeys"), ks::method<allValues>("allValues"),
                   ks::method<allKeysForObject>("allKeysForObject:"),
                   ks::method<isEqualToDictionary>("isEqualToDictionary:"),
                   ks::method<copyWithZone>("copyWithZone:"), ks::method<mutableCopyWithZone>("mutableCopyWithZone:"),
                   ks::method<encodeWithCoder>("encodeWithCoder:"), ks::method<initWithCoder>("initWithCoder:"),
                   ks::method<classForCoder>("classForCoder"), ks::method<dealloc>("dealloc"),
                   ks::method<makeTableWithCapacity>("_makeTableWithCapacity:")},
                  {});
