// What the project reader adds to the base collections: reading a file that
// holds either a property list or strings-file text as a dictionary, deep
// mutable copies of property lists (every dictionary and array becomes
// mutable, leaves are shared), and the search of an array by identity.
// Reading never raises: a missing file, a parse error or a value that is not
// a dictionary all give nil.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVDevProject.h"

namespace {

using ks::sel;

// The file's value: property-list text when it opens with "{", else the
// strings-file form; nil for no file or a parse error.
id contentsOfStringsFile(KSString* path) {
  if (!path) return nullptr;
  id value = nullptr;
  KS_DURING
    KSString* text = KSString::class_()->stringWithContentsOfFile(path);
    if (text) value = text->hasPrefix(ks::str<"{">()) ? text->propertyList() : text->propertyListFromStringsFileFormat();
  KS_HANDLER
    value = nullptr;
  KS_ENDHANDLER
  return value;
}

bool isDictionary(id value) { return value && ks::rootFace(value)->isKindOfClass(KSDictionary::class_()); }
bool isArray(id value) { return value && ks::rootFace(value)->isKindOfClass(KSArray::class_()); }

KSDictionary* initWithContentsOfStringsFile(KSDictionary* self, SEL, KSString* path) {
  id value = contentsOfStringsFile(path);
  if (!isDictionary(value)) {
    self->release();
    return nullptr;
  }
  return ks::send<KSDictionary*>(self, sel<"initWithDictionary:">(), value);
}

KSDictionary* dictionaryWithContentsOfStringsFile(Class self, SEL, KSString* path) {
  id made = ks::send<id>(ks::send<id>(ks::classAsObject(self), sel<"alloc">()), sel<"initWithContentsOfStringsFile:">(), path);
  return made ? ks::as<KSDictionary>(ks::rootFace(made)->autorelease()) : nullptr;
}

id mutableCopyOfValue(id value, KSZone* zone);

KSMutableDictionary* newMutableDictionary(KSDictionary* self, KSZone* zone) {
  KSArray* keys = self->allKeys();
  uint32_t count = keys->count();
  KSMutableDictionary* copy = KSMutableDictionary::class_()->allocWithZone(zone)->initWithCapacity(count);
  for (uint32_t i = 0; i < count; i++) {
    id key = keys->objectAtIndex(i);
    id value = mutableCopyOfValue(self->objectForKey(key), zone);
    copy->setObject_forKey(value, key);
    ks::rootFace(value)->release();
  }
  return copy;
}

KSMutableArray* newMutableArray(KSArray* self, KSZone* zone) {
  uint32_t count = self->count();
  KSMutableArray* copy = KSMutableArray::class_()->allocWithZone(zone)->initWithCapacity(count);
  for (uint32_t i = 0; i < count; i++) {
    id value = mutableCopyOfValue(self->objectAtIndex(i), zone);
    copy->addObject(value);
    ks::rootFace(value)->release();
  }
  return copy;
}

// Retained: a new mutable collection, or the shared leaf.
id mutableCopyOfValue(id value, KSZone* zone) {
  if (isDictionary(value)) return newMutableDictionary(ks::as<KSDictionary>(value), zone);
  if (isArray(value)) return newMutableArray(ks::as<KSArray>(value), zone);
  return ks::rootFace(value)->retain();
}

id dictionaryMutablePropertyList(KSDictionary* self, SEL) {
  return newMutableDictionary(self, self->zone())->autorelease();
}

id arrayMutablePropertyList(KSArray* self, SEL) { return newMutableArray(self, self->zone())->autorelease(); }

BOOL containsIdenticalObject(KSArray* self, SEL, id object) {
  return self->indexOfObjectIdenticalTo(object) != KSNotFound ? YES : NO;
}

}  // namespace

namespace ov {

KSDictionary* dictionaryWithContentsOfStringsFile(KSString* path) {
  return ks::send<KSDictionary*>(ks::classAsObject(KSDictionary::class_()), sel<"dictionaryWithContentsOfStringsFile:">(),
                                 path);
}
id mutablePropertyList(id plist) { return ks::send<id>(plist, sel<"mutablePropertyList">()); }
BOOL containsIdenticalObject(KSArray* array, id object) {
  return ks::send<BOOL>(array, sel<"containsIdenticalObject:">(), object);
}

}  // namespace ov

KS_REGISTER_CATEGORY(KSDictionary, OVStringsFile,
                     {
                         ks::method<initWithContentsOfStringsFile>("initWithContentsOfStringsFile:"),
                         ks::method<dictionaryMutablePropertyList>("mutablePropertyList"),
                     },
                     {
                         ks::method<dictionaryWithContentsOfStringsFile>("dictionaryWithContentsOfStringsFile:"),
                     });
KS_REGISTER_CATEGORY(KSArray, OVMutablePropertyList,
                     {
                         ks::method<arrayMutablePropertyList>("mutablePropertyList"),
                         ks::method<containsIdenticalObject>("containsIdenticalObject:"),
                     },
                     {});
