// An entity read from and written to its property list. Reading keeps the
// attributes, relationships and key lists raw (their lazy flags set) and
// accepts the older key names; writing puts out whatever form is held, so an
// entity whose properties were never built (or failed to build) writes its
// raw lists back unchanged. Values of the wrong kind in a model file read as
// absent.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess/model/OVStoredProcedure.h"
#include "ovaccess/model/_OVEntitySupport.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVKeyValueArchiver.h"
#include "ovcontrol/OVKeyValueUnarchiver.h"
#include "ovcontrol/OVQualifier.h"

namespace {

using ks::sel;

KSString* const* operations() {
  static KSString* const names[] = {OVFetchAllProcedureOperation, OVFetchWithPrimaryKeyProcedureOperation,
                                    OVInsertProcedureOperation, OVDeleteProcedureOperation,
                                    OVNextPrimaryKeyProcedureOperation};
  return names;
}
constexpr uint32_t kOperationCount = 5;

KSMutableArray* rawCopy(KSArray* array) { return ks::as<KSMutableArray>(array->mutableCopy()); }

OVQualifier* qualifierFrom(KSString* text) {
  if (!text || text->length() == 0) return nullptr;
  return OVQualifier::class_()->qualifierWithQualifierFormat(text);
}

void readStoredProcedures(OVEntity* self, KSDictionary* names) {
  if (!names) return;
  self->_storedProcedures = KSMutableDictionary::class_()->alloc()->initWithCapacity(5);
  for (uint32_t i = 0; i < kOperationCount; ++i) {
    id name = names->objectForKey(operations()[i]);
    if (!name || !ks::rootFace(name)->isKindOfClass(KSString::class_()) || !self->_model) continue;
    OVStoredProcedure* procedure = self->_model->storedProcedureNamed(ks::as<KSString>(name));
    if (procedure) self->_storedProcedures->setObject_forKey(procedure, operations()[i]);
  }
}

void readFetchSpecifications(OVEntity* self, KSDictionary* archives) {
  if (!archives) return;
  KSMutableDictionary* specs = KSMutableDictionary::class_()->alloc()->initWithCapacity(archives->count());
  self->_fetchSpecificationDictionary = specs;
  OVKeyValueUnarchiver* unarchiver = OVKeyValueUnarchiver::class_()->alloc()->initWithDictionary(archives);
  try {
    KSArray* names = archives->allKeys();
    for (uint32_t i = 0, n = names->count(); i < n; ++i) {
      id name = names->objectAtIndex(i);
      if (!ks::rootFace(name)->isKindOfClass(KSString::class_())) continue;
      id spec = unarchiver->decodeObjectForKey(ks::as<KSString>(name));
      if (spec && ks::rootFace(spec)->isKindOfClass(OVFetchSpecification::class_()))
        specs->setObject_forKey(spec, name);
    }
  } catch (...) {
    unarchiver->release();
    throw;
  }
  unarchiver->release();
}

id initWithPropertyList(OVEntity* self, SEL, KSDictionary* plist, id owner) {
  self = ks::send<OVEntity*>(self, sel<"init">());
  if (!self) return self;
  ov::SuppressedObserverNotification quiet;
  self->_model = owner ? ks::as<OVModel>(owner) : nullptr;
  if (KSString* name = ov::plistString(plist, "name")) self->_name = ks::as<KSString>(name->copy());
  self->_flags.isReadOnly = ov::plistFlag(plist, "isReadOnly");
  self->_flags.cachesObjects = ov::plistFlag(plist, "cachesObjects");
  if (ov::plistString(plist, "isAbstractEntity")) {
    self->_flags.isAbstractEntity = ov::plistFlag(plist, "isAbstractEntity");
  } else {
    KSString* fetchable = ov::plistString(plist, "isFetchable");
    self->_flags.isAbstractEntity = fetchable && fetchable->isEqualToString(ks::str<"N">());
  }
  if (KSString* v = ov::plistString(plist, "className")) self->setClassName(v);
  if (KSString* v = ov::plistString(plist, "externalName")) self->setExternalName(v);
  if (KSString* v = ov::plistString(plist, "externalQuery")) self->setExternalQuery(v);
  KSString* qualifier = ov::plistString(plist, "restrictingQualifier");
  if (!qualifier || qualifier->length() == 0) qualifier = ov::plistString(plist, "mappingQualifier");
  if (OVQualifier* q = qualifierFrom(qualifier)) self->setRestrictingQualifier(q);
  KSDictionary* userInfo = ov::plistDictionary(plist, "userInfo");
  if (!userInfo) userInfo = ov::plistDictionary(plist, "userDictionary");
  if (userInfo) self->setUserInfo(userInfo);
  if (KSDictionary* v = ov::plistDictionary(plist, "internalInfo")) self->_setInternalInfo(v);
  if (KSArray* raw = ov::plistArray(plist, "attributes")) {
    self->_attributes = rawCopy(raw);
    self->_flags.attributesIsLazy = 1;
  }
  if (KSArray* raw = ov::plistArray(plist, "classProperties")) {
    self->_classProperties = rawCopy(raw);
    self->_flags.classPropertiesIsLazy = 1;
  }
  if (KSArray* raw = ov::plistArray(plist, "attributesUsedForLocking")) {
    self->_attributesUsedForLocking = rawCopy(raw);
    self->_flags.attributesUsedForLockingIsLazy = 1;
  }
  if (KSArray* raw = ov::plistArray(plist, "primaryKeyAttributes")) {
    self->_primaryKeyAttributes = rawCopy(raw);
    self->_flags.primaryKeyAttributesIsLazy = 1;
  }
  if (KSArray* raw = ov::plistArray(plist, "relationships")) {
    self->_relationships = rawCopy(raw);
    self->_flags.relationshipsIsLazy = 1;
  }
  readStoredProcedures(self, ov::plistDictionary(plist, "storedProcedureNames"));
  if (KSString* n = ov::plistString(plist, "maxNumberOfInstancesToBatchFetch")) self->_batchCount = n->intValue();
  if (KSString* n = ov::plistString(plist, "batchFaultingMaxSize")) self->_batchCount = n->intValue();
  readFetchSpecifications(self, ov::plistDictionary(plist, "fetchSpecificationDictionary"));
  return self;
}

void awakeWithPropertyList(OVEntity*, SEL, KSDictionary*) {}

// ---- Writing

KSArray* namesOf(KSArray* members, bool lazy) {
  if (lazy) return members;
  KSMutableArray* names = KSMutableArray::class_()->arrayWithCapacity(members->count());
  for (uint32_t i = 0, n = members->count(); i < n; ++i)
    names->addObject(ks::send<KSString*>(members->objectAtIndex(i), sel<"name">()));
  return names;
}

KSArray* plistsOf(KSArray* members, bool lazy) {
  if (lazy) return members;
  KSMutableArray* plists = KSMutableArray::class_()->arrayWithCapacity(members->count());
  for (uint32_t i = 0, n = members->count(); i < n; ++i) {
    KSMutableDictionary* plist = KSMutableDictionary::class_()->dictionaryWithCapacity(8);
    ks::send<void>(members->objectAtIndex(i), sel<"encodeIntoPropertyList:">(), plist);
    plists->addObject(plist);
  }
  return plists;
}

void putList(KSMutableDictionary* plist, KSArray* list, KSString* key) {
  if (list && list->count()) plist->setObject_forKey(list, key);
}

void encodeIntoPropertyList(OVEntity* self, SEL, KSMutableDictionary* plist) {
  KSString* yes = ks::str<"Y">();
  if (self->_name) plist->setObject_forKey(self->_name, ks::str<"name">());
  if (self->_flags.isReadOnly) plist->setObject_forKey(yes, ks::str<"isReadOnly">());
  if (self->_flags.cachesObjects) plist->setObject_forKey(yes, ks::str<"cachesObjects">());
  if (self->_flags.isAbstractEntity) plist->setObject_forKey(yes, ks::str<"isAbstractEntity">());
  if (self->_className) plist->setObject_forKey(self->_className, ks::str<"className">());
  if (self->_externalName) plist->setObject_forKey(self->_externalName, ks::str<"externalName">());
  if (self->_externalQuery) plist->setObject_forKey(self->_externalQuery, ks::str<"externalQuery">());
  if (self->_restrictingQualifier)
    plist->setObject_forKey(self->_restrictingQualifier->description(), ks::str<"restrictingQualifier">());
  if (self->_userInfo) plist->setObject_forKey(self->_userInfo, ks::str<"userInfo">());
  if (self->_internalInfo) plist->setObject_forKey(self->_internalInfo, ks::str<"internalInfo">());
  if (self->_attributes)
    putList(plist, plistsOf(self->_attributes, self->_flags.attributesIsLazy), ks::str<"attributes">());
  if (self->_classProperties)
    putList(plist, namesOf(self->_classProperties, self->_flags.classPropertiesIsLazy),
            ks::str<"classProperties">());
  if (self->_attributesUsedForLocking)
    putList(plist, namesOf(self->_attributesUsedForLocking, self->_flags.attributesUsedForLockingIsLazy),
            ks::str<"attributesUsedForLocking">());
  if (self->_primaryKeyAttributes)
    putList(plist, namesOf(self->_primaryKeyAttributes, self->_flags.primaryKeyAttributesIsLazy),
            ks::str<"primaryKeyAttributes">());
  if (self->_relationships)
    putList(plist, plistsOf(self->_relationships, self->_flags.relationshipsIsLazy), ks::str<"relationships">());
  if (self->_storedProcedures) {
    KSMutableDictionary* names = KSMutableDictionary::class_()->dictionaryWithCapacity(5);
    for (uint32_t i = 0; i < kOperationCount; ++i)
      if (id procedure = self->_storedProcedures->objectForKey(operations()[i]))
        names->setObject_forKey(ks::as<OVStoredProcedure>(procedure)->name(), operations()[i]);
    plist->setObject_forKey(names, ks::str<"storedProcedureNames">());
  }
  if (self->_batchCount)
    plist->setObject_forKey(KSString::class_()->stringWithFormat(ks::str<"%u">(), self->_batchCount),
                            ks::str<"maxNumberOfInstancesToBatchFetch">());
  if (self->_parent) plist->setObject_forKey(self->_parent->_name, ks::str<"parent">());
  // Autoreleased: reading the fetch specifications can raise (an entity
  // whose name makes no file name).
  OVKeyValueArchiver* archiver =
      ks::as<OVKeyValueArchiver>(OVKeyValueArchiver::class_()->alloc()->init()->autorelease());
  KSDictionary* specs = self->_fetchSpecificationDictionary_();
  KSArray* names = self->fetchSpecificationNames();
  for (uint32_t i = 0, n = names ? names->count() : 0; i < n; ++i) {
    KSString* name = ks::as<KSString>(names->objectAtIndex(i));
    archiver->encodeObject_forKey(specs->objectForKey(name), name);
  }
  plist->setObject_forKey(archiver->dictionary(), ks::str<"fetchSpecificationDictionary">());
}

}  // namespace

KS_REGISTER_CATEGORY(OVEntity, PropertyList,
                     {
                         ks::method<initWithPropertyList>("initWithPropertyList:owner:"),
                         ks::method<awakeWithPropertyList>("awakeWithPropertyList:"),
                         ks::method<encodeIntoPropertyList>("encodeIntoPropertyList:"),
                     });
