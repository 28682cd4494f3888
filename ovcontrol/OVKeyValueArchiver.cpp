// The methods of OVKeyValueArchiver: the encoding of objects, arrays and
// plain dictionaries into nested property-list entries. An archiver's
// dictionary only gains entries; every nested object or container is built
// by a fresh archiver sharing the delegate, whose dictionary is then stored.
#include "ovcontrol/OVKeyValueArchiver.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

using ks::sel;

BOOL isArray(id value) { return ks::rootFace(value)->isKindOfClass(KSArray::class_()); }
BOOL isDictionary(id value) { return ks::rootFace(value)->isKindOfClass(KSDictionary::class_()); }
BOOL archivesItself(id value) { return ks::rootFace(value)->respondsToSelector(sel<"encodeWithKeyValueArchiver:">()); }

// A new archiver with self's delegate, autoreleased.
OVKeyValueArchiver* freshArchiver(OVKeyValueArchiver* self) {
  OVKeyValueArchiver* archiver = OVKeyValueArchiver::class_()->alloc()->init()->autorelease();
  archiver->setDelegate(self->_delegate);
  return archiver;
}

// The nested dictionary of an object that archives itself: its class name
// under "class", then what it writes.
KSDictionary* nestedDictionary(OVKeyValueArchiver* self, id object) {
  OVKeyValueArchiver* archiver = freshArchiver(self);
  archiver->_propertyList->setObject_forKey(KSString::class_()->stringWithUTF8String(class_getName(object->isa)),
                                            ks::str<"class">());
  ks::rootFace(object)->encodeWithKeyValueArchiver(archiver);
  return archiver->_propertyList;
}

id init(OVKeyValueArchiver* self, SEL) {
  self = ks::sendSuper<OVKeyValueArchiver*>(&OVKeyValueArchiver::_obrt_class, self, sel<"init">());
  if (self) self->_propertyList = KSMutableDictionary::class_()->alloc()->init();
  return self;
}

void dealloc(OVKeyValueArchiver* self, SEL) {
  self->_propertyList->release();
  ks::sendSuper<void>(&OVKeyValueArchiver::_obrt_class, self, sel<"dealloc">());
}

void setDelegate(OVKeyValueArchiver* self, SEL, id delegate) { self->_delegate = delegate; }
id delegate(OVKeyValueArchiver* self, SEL) { return self->_delegate; }
KSDictionary* dictionary(OVKeyValueArchiver* self, SEL) { return self->_propertyList; }

void encodeObjectForKey(OVKeyValueArchiver* self, SEL, id object, KSString* key) {
  if (!object) return;
  if (isArray(object)) return self->_encodeObjects_forKey(ks::as<KSArray>(object), key);
  if (isDictionary(object)) return self->_encodeDictionary_forKey(ks::as<KSDictionary>(object), key);
  if (archivesItself(object)) return self->_propertyList->setObject_forKey(nestedDictionary(self, object), key);
  self->_propertyList->setObject_forKey(object, key);
}

// An array or dictionary element encoded on its own: what a fresh archiver
// stores under a scratch key. An empty container has no entry there, and
// an empty container is what it stays.
id encodedContainer(OVKeyValueArchiver* self, id container) {
  OVKeyValueArchiver* archiver = freshArchiver(self);
  archiver->encodeObject_forKey(container, ks::str<"value">());
  id encoded = archiver->_propertyList->objectForKey(ks::str<"value">());
  if (encoded) return encoded;
  if (isArray(container)) return KSArray::class_()->array();
  return KSDictionary::class_()->dictionary();
}

void encodeObjectsForKey(OVKeyValueArchiver* self, SEL, KSArray* objects, KSString* key) {
  uint32_t count = objects->count();
  if (count == 0) return;
  KSMutableArray* entries = KSMutableArray::class_()->arrayWithCapacity(count);
  for (uint32_t i = 0; i < count; i++) {
    id element = objects->objectAtIndex(i);
    if (isArray(element) || isDictionary(element)) {
      entries->addObject(encodedContainer(self, element));
    } else if (archivesItself(element)) {
      entries->addObject(nestedDictionary(self, element));
    } else {
      entries->addObject(element);
    }
  }
  self->_propertyList->setObject_forKey(entries, key);
}

// Keys "class" and "escape" would be read as the archive's own, so their
// entries move, unencoded, into a dictionary under "escape".
void encodeDictionaryForKey(OVKeyValueArchiver* self, SEL, KSDictionary* dictionary, KSString* key) {
  if (dictionary->count() == 0) return;
  OVKeyValueArchiver* archiver = freshArchiver(self);
  KSMutableDictionary* escape = nil;
  KSArray* keys = dictionary->allKeys();
  for (uint32_t i = 0, n = keys->count(); i < n; i++) {
    id entryKey = keys->objectAtIndex(i);
    id value = dictionary->objectForKey(entryKey);
    KSString* text = ks::rootFace(entryKey)->isKindOfClass(KSString::class_()) ? ks::as<KSString>(entryKey) : nil;
    if (text && (text->isEqualToString(ks::str<"class">()) || text->isEqualToString(ks::str<"escape">()))) {
      if (!escape) escape = KSMutableDictionary::class_()->dictionary();
      escape->setObject_forKey(value, text);
      continue;
    }
    ks::send<void>(archiver, sel<"encodeObject:forKey:">(), value, entryKey);
  }
  if (escape) archiver->_propertyList->setObject_forKey(escape, ks::str<"escape">());
  if (archiver->_propertyList->count() != 0) self->_propertyList->setObject_forKey(archiver->_propertyList, key);
}

void encodeReferenceToObjectForKey(OVKeyValueArchiver* self, SEL, id object, KSString* key) {
  id delegate = self->_delegate;
  if (delegate && ks::rootFace(delegate)->respondsToSelector(sel<"archiver:referenceToEncodeForObject:">())) {
    object = ks::send<id>(delegate, sel<"archiver:referenceToEncodeForObject:">(), self, object);
  }
  self->encodeObject_forKey(object, key);
}

void encodeBoolForKey(OVKeyValueArchiver* self, SEL, BOOL flag, KSString* key) {
  if (flag) self->_propertyList->setObject_forKey(ks::str<"YES">(), key);
}

void encodeIntForKey(OVKeyValueArchiver* self, SEL, int value, KSString* key) {
  self->_propertyList->setObject_forKey(KSString::class_()->stringWithFormat(ks::str<"%d">(), value), key);
}

}  // namespace

KS_CLASS_DEFINITION(OVKeyValueArchiver, KSObject);
KS_REGISTER_CLASS(OVKeyValueArchiver,
                  {ks::method<init>("init"), ks::method<dealloc>("dealloc"), ks::method<setDelegate>("setDelegate:"),
                   ks::method<delegate>("delegate"), ks::method<dictionary>("dictionary"),
                   ks::method<encodeObjectForKey>("encodeObject:forKey:"),
                   ks::method<encodeReferenceToObjectForKey>("encodeReferenceToObject:forKey:"),
                   ks::method<encodeBoolForKey>("encodeBool:forKey:"),
                   ks::method<encodeIntForKey>("encodeInt:forKey:"),
                   ks::method<encodeObjectsForKey>("_encodeObjects:forKey:"),
                   ks::method<encodeDictionaryForKey>("_encodeDictionary:forKey:")},
                  {},
                  {ks::ivar<&OVKeyValueArchiver::_propertyList>("_propertyList"),
                   ks::ivar<&OVKeyValueArchiver::_delegate>("_delegate")});
