// The methods of OVKeyValueUnarchiver: decoding entries back into objects,
// arrays and dictionaries, and the finish and awake passes. _propertyList
// is the unarchiver's own copy of the archive except while an object's
// initializer or finishing step runs, when it is that object's dictionary;
// every path out of such a step, a raise included, puts the outer one back.
#include "ovcontrol/OVKeyValueUnarchiver.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSHashTable.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSUnarchiver.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/_OVKeyValueArchivingContainer.h"
#include "runtime/obrt.h"

namespace {

using ks::sel;

BOOL isKind(id value, Class cls) { return ks::rootFace(value)->isKindOfClass(cls); }

// Makes another dictionary and parent current for a scope.
class CurrentDictionary {
 public:
  CurrentDictionary(OVKeyValueUnarchiver* unarchiver, KSDictionary* propertyList, id parent)
      : unarchiver_(unarchiver), savedList_(unarchiver->_propertyList), savedParent_(unarchiver->_parent) {
    unarchiver->_propertyList = propertyList;
    unarchiver->_parent = parent;
  }
  ~CurrentDictionary() {
    unarchiver_->_propertyList = savedList_;
    unarchiver_->_parent = savedParent_;
  }
  CurrentDictionary(const CurrentDictionary&) = delete;
  CurrentDictionary& operator=(const CurrentDictionary&) = delete;

 private:
  OVKeyValueUnarchiver* unarchiver_;
  KSDictionary* savedList_;
  id savedParent_;
};

// The class an archive names, when it is loaded and the allow-list lets it
// be made; Nil otherwise.
Class allowedClass(id name) {
  if (!isKind(name, KSString::class_())) return Nil;
  const char* text = ks::as<KSString>(name)->UTF8String();
  if (!text) return Nil;
  KSUnarchiverClassFilter filter = KSUnarchiverClassFilterInUse();
  if (filter && !filter(text)) return Nil;
  return obrt_getClass(text);
}

id decodeEntry(OVKeyValueUnarchiver* self, id entry);

id decodeNestedObject(OVKeyValueUnarchiver* self, KSDictionary* nested) {
  Class cls = allowedClass(nested->objectForKey(ks::str<"class">()));
  if (!cls) return nil;
  id object;
  {
    CurrentDictionary current(self, nested, self->_nextParent);
    object = ks::send<id>(ks::send<id>(ks::classAsObject(cls), sel<"alloc">()), sel<"initWithKeyValueUnarchiver:">(),
                          self);
    if (object) {
      self->_allUnarchivedObjects->addObject(
          _OVKeyValueArchivingContainer::class_()->containerForObject_parent_propertyList(object, self->_parent,
                                                                                          nested));
    }
  }
  return ks::rootFace(object)->autorelease();
}

// Entries whose class is not loaded decode to nil and are left out.
KSMutableArray* decodeArray(OVKeyValueUnarchiver* self, KSArray* entries) {
  uint32_t count = entries->count();
  KSMutableArray* array = KSMutableArray::class_()->arrayWithCapacity(count);
  for (uint32_t i = 0; i < count; i++) {
    id value = decodeEntry(self, entries->objectAtIndex(i));
    if (value) array->addObject(value);
  }
  return array;
}

KSMutableDictionary* decodeDictionary(OVKeyValueUnarchiver* self, KSDictionary* entries) {
  KSMutableDictionary* plain = KSMutableDictionary::class_()->dictionaryWithDictionary(entries);
  // An "escape" entry that is no dictionary was not written by an
  // archiver: it stays an ordinary entry.
  id escape = plain->objectForKey(ks::str<"escape">());
  if (isKind(escape, KSDictionary::class_())) {
    plain->removeObjectForKey(ks::str<"escape">());
    plain->addEntriesFromDictionary(ks::as<KSDictionary>(escape));
  }
  KSMutableDictionary* dictionary = KSMutableDictionary::class_()->dictionaryWithCapacity(plain->count());
  KSArray* keys = plain->allKeys();
  for (uint32_t i = 0, n = keys->count(); i < n; i++) {
    id key = keys->objectAtIndex(i);
    id value = decodeEntry(self, plain->objectForKey(key));
    if (value) ks::send<void>(dictionary, sel<"setObject:forKey:">(), value, key);
  }
  return dictionary;
}

id decodeEntry(OVKeyValueUnarchiver* self, id entry) {
  if (!entry) return nil;
  if (isKind(entry, KSArray::class_())) return decodeArray(self, ks::as<KSArray>(entry));
  if (isKind(entry, KSDictionary::class_())) {
    KSDictionary* dictionary = ks::as<KSDictionary>(entry);
    if (dictionary->objectForKey(ks::str<"class">())) return decodeNestedObject(self, dictionary);
    return decodeDictionary(self, dictionary);
  }
  return entry;
}

id initWithDictionary(OVKeyValueUnarchiver* self, SEL, KSDictionary* archive) {
  self = ks::sendSuper<OVKeyValueUnarchiver*>(&OVKeyValueUnarchiver::_obrt_class, self, sel<"init">());
  if (!self) return nil;
  self->_propertyList = ks::as<KSDictionary>(archive->mutableCopy());
  self->_allUnarchivedObjects = KSMutableArray::class_()->alloc()->init();
  return self;
}

void dealloc(OVKeyValueUnarchiver* self, SEL) {
  self->_propertyList->release();
  self->_allUnarchivedObjects->release();
  if (self->_awakenedObjects) KSFreeHashTable(self->_awakenedObjects);
  ks::sendSuper<void>(&OVKeyValueUnarchiver::_obrt_class, self, sel<"dealloc">());
}

void setDelegate(OVKeyValueUnarchiver* self, SEL, id delegate) { self->_delegate = delegate; }
id delegate(OVKeyValueUnarchiver* self, SEL) { return self->_delegate; }
id parent(OVKeyValueUnarchiver* self, SEL) { return self->_parent; }

id decodeObjectForKey(OVKeyValueUnarchiver* self, SEL, KSString* key) {
  return decodeEntry(self, self->_propertyList->objectForKey(key));
}

id decodeObjectReferenceForKey(OVKeyValueUnarchiver* self, SEL, KSString* key) {
  id reference = self->decodeObjectForKey(key);
  id delegate = self->_delegate;
  if (delegate && ks::rootFace(delegate)->respondsToSelector(sel<"unarchiver:objectForReference:">())) {
    return ks::send<id>(delegate, sel<"unarchiver:objectForReference:">(), self, reference);
  }
  return reference;
}

BOOL decodeBoolForKey(OVKeyValueUnarchiver* self, SEL, KSString* key) {
  id entry = self->_propertyList->objectForKey(key);
  return isKind(entry, KSString::class_()) && ks::as<KSString>(entry)->isEqualToString(ks::str<"YES">());
}

// An entry that has no intValue (a hand-edited dictionary or array) reads 0.
int decodeIntForKey(OVKeyValueUnarchiver* self, SEL, KSString* key) {
  id entry = self->_propertyList->objectForKey(key);
  if (!entry || !ks::rootFace(entry)->respondsToSelector(sel<"intValue">())) return 0;
  return ks::send<int>(entry, sel<"intValue">());
}

// Objects decoded while finishing join the list but are not visited.
void finishInitializationOfObjects(OVKeyValueUnarchiver* self, SEL) {
  for (uint32_t i = self->_allUnarchivedObjects->count(); i-- > 0;) {
    auto* container = ks::as<_OVKeyValueArchivingContainer>(self->_allUnarchivedObjects->objectAtIndex(i));
    id object = container->_object;
    if (!ks::rootFace(object)->respondsToSelector(sel<"finishInitializationWithKeyValueUnarchiver:">())) continue;
    CurrentDictionary current(self, container->_propertyList, container->_parent);
    ks::rootFace(object)->finishInitializationWithKeyValueUnarchiver(self);
  }
}

void awakeObjects(OVKeyValueUnarchiver* self, SEL) {
  self->_propertyList->release();
  self->_propertyList = nil;
  self->_parent = nil;
  KSHashTable* awakened = KSCreateHashTable(KSNonOwnedPointerHashCallBacks, 0);
  self->_awakenedObjects = awakened;
  struct FreeAtEnd {
    OVKeyValueUnarchiver* unarchiver;
    ~FreeAtEnd() {
      KSFreeHashTable(unarchiver->_awakenedObjects);
      unarchiver->_awakenedObjects = nullptr;
    }
  } freeAtEnd{self};
  for (uint32_t i = self->_allUnarchivedObjects->count(); i-- > 0;) {
    auto* container = ks::as<_OVKeyValueArchivingContainer>(self->_allUnarchivedObjects->objectAtIndex(i));
    self->ensureObjectAwake(container->_object);
  }
}

// Outside awakeObjects there is no record of who is awake: nothing happens.
void ensureObjectAwake(OVKeyValueUnarchiver* self, SEL, id object) {
  if (!object || !self->_awakenedObjects) return;
  if (KSHashGet(self->_awakenedObjects, object)) return;
  KSHashInsert(self->_awakenedObjects, object);
  if (ks::rootFace(object)->respondsToSelector(sel<"awakeFromKeyValueUnarchiver:">())) {
    ks::rootFace(object)->awakeFromKeyValueUnarchiver(self);
  }
}

}  // namespace

KS_CLASS_DEFINITION(OVKeyValueUnarchiver, KSObject);
KS_REGISTER_CLASS(OVKeyValueUnarchiver,
                  {ks::method<initWithDictionary>("initWithDictionary:"), ks::method<dealloc>("dealloc"),
                   ks::method<setDelegate>("setDelegate:"), ks::method<delegate>("delegate"),
                   ks::method<parent>("parent"), ks::method<decodeObjectForKey>("decodeObjectForKey:"),
                   ks::method<decodeObjectReferenceForKey>("decodeObjectReferenceForKey:"),
                   ks::method<decodeBoolForKey>("decodeBoolForKey:"),
                   ks::method<decodeIntForKey>("decodeIntForKey:"),
                   ks::method<finishInitializationOfObjects>("finishInitializationOfObjects"),
                   ks::method<awakeObjects>("awakeObjects"),
                   ks::method<ensureObjectAwake>("ensureObjectAwake:")},
                  {},
                  {ks::ivar<&OVKeyValueUnarchiver::_propertyList>("_propertyList"),
                   ks::ivar<&OVKeyValueUnarchiver::_parent>("_parent"),
                   ks::ivar<&OVKeyValueUnarchiver::_nextParent>("_nextParent"),
                   ks::ivar<&OVKeyValueUnarchiver::_allUnarchivedObjects>("_allUnarchivedObjects"),
                   ks::ivar<&OVKeyValueUnarchiver::_delegate>("_delegate")});
