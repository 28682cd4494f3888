// OVDetailDataSource's methods. The objects are read from the master object
// each time they are fetched; inserting and deleting go through the master
// object's relationship operations, which keep both sides in step. Typed
// streams hold the master data source and the detail key; key-value
// archives the detail key and the master's entity name.
#include "ovcontrol/OVDetailDataSource.h"

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVClassDescription.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVKeyValueArchiver.h"
#include "ovcontrol/OVKeyValueUnarchiver.h"

namespace {

using ks::sel;
using ks::str;
using M = OVDetailDataSource;

KSString* copyOf(KSString* text) { return ks::as<KSString>(ks::rootFace(text)->copy()); }

void replace(KSString*& field, KSString* value) {
  KSString* old = field;
  field = value;
  KSRelease(old);
}

M* initWithMasterClassDescription(M* self, SEL, OVClassDescription* description, KSString* key) {
  self = ks::sendSuper<M*>(&M::_obrt_class, self, sel<"init">());
  if (!self) return self;
  self->setMasterClassDescription(description);
  self->qualifyWithRelationshipKey_ofObject(key, nil);
  return self;
}

M* initWithMasterDataSource(M* self, SEL, OVDataSource* master, KSString* key) {
  self = self->initWithMasterClassDescription_detailKey(nullptr, key);
  if (self) self->_masterDataSource = KSRetain(master);
  return self;
}

OVDataSource* masterDataSource(M* self, SEL) { return self->_masterDataSource; }
id masterObject(M* self, SEL) { return self->_masterObject; }
KSString* detailKey(M* self, SEL) { return self->_detailKey; }

OVClassDescription* masterClassDescription(M* self, SEL) {
  if (!self->_masterClassDescriptionName) return self->_masterDataSource->classDescriptionForObjects();
  return OVClassDescription::class_()->classDescriptionForEntityName(self->_masterClassDescriptionName);
}

void setMasterClassDescription(M* self, SEL, OVClassDescription* description) {
  replace(self->_masterClassDescriptionName, copyOf(description->entityName()));
}

OVClassDescription* classDescriptionForObjects(M* self, SEL) {
  OVClassDescription* master = self->masterClassDescription();
  return self->_detailKey ? master->classDescriptionForKeyPath(self->_detailKey) : master;
}

void qualifyWithRelationshipKey(M* self, SEL, KSString* key, id object) {
  id old = self->_masterObject;
  self->_masterObject = KSRetain(object);
  KSRelease(old);
  replace(self->_detailKey, key && !key->isEqualToString(str<"self">()) ? copyOf(key) : nullptr);
}

void setParentDataSource(M* self, SEL, OVDataSource* master, KSString* key) {
  KSRetain(master);
  KSRelease(self->_masterDataSource);
  self->_masterDataSource = master;
  self->qualifyWithRelationshipKey_ofObject(key, nil);
}

OVDataSource* dataSourceQualifiedByKey(M* self, SEL, KSString* key) {
  return ks::asClass<M>(self->isa)->alloc()->initWithMasterDataSource_detailKey(self, key)->autorelease();
}

BOOL isToMany(M* self, SEL) {
  if (!self->_detailKey) return NO;
  return ks::rootFace(self->_masterObject)->isToManyKey(self->_detailKey);
}

OVEditingContext* editingContext(M* self, SEL) {
  if (self->_masterDataSource) return self->_masterDataSource->editingContext();
  return ks::as<OVEditingContext>(ks::rootFace(self->_masterObject)->editingContext());
}

KSArray* fetchObjects(M* self, SEL) {
  id master = self->_masterObject;
  if (!master) return KSArray::class_()->array();
  id value = self->_detailKey ? ks::rootFace(master)->valueForKeyPath(self->_detailKey) : master;
  if (!value) return KSArray::class_()->array();
  if (ks::rootFace(value)->isKindOfClass(KSArray::class_())) return KSArray::class_()->arrayWithArray(ks::as<KSArray>(value));
  return KSArray::class_()->arrayWithObject(value);
}

void requireMaster(M* self, SEL _cmd, const char* verb) {
  if (self->_masterObject && self->_detailKey) return;
  ks::raise(KSInternalInconsistencyException,
            "%@: %@ 0x%x attempt to %s object in DetailDataSource without a masterObject or detailKey",
            KSStringFromSelector(_cmd), KSStringFromClass(self->isa), self, verb);
}

void insertObject(M* self, SEL _cmd, id object) {
  requireMaster(self, _cmd, "insert");
  ks::rootFace(self->_masterObject)->addObject_toBothSidesOfRelationshipWithKey(object, self->_detailKey);
}

void deleteObject(M* self, SEL _cmd, id object) {
  requireMaster(self, _cmd, "delete");
  ks::rootFace(self->_masterObject)->removeObject_fromBothSidesOfRelationshipWithKey(object, self->_detailKey);
}

void encodeWithCoder(M* self, SEL, KSCoder* coder) {
  coder->encodeValuesOfObrtTypes("@@", &self->_masterDataSource, &self->_detailKey);
}

// Each object read is the instance's as soon as it is read, so dealloc
// frees it when a check raises.
id initWithCoder(M* self, SEL, KSCoder* coder) {
  self = ks::sendSuper<M*>(&M::_obrt_class, self, sel<"init">());
  if (!self) return self;
  coder->decodeValuesOfObrtTypes("@@", &self->_masterDataSource, &self->_detailKey);
  ks::as<OVDataSource>(self->_masterDataSource);
  ks::as<KSString>(self->_detailKey);
  return self;
}

void encodeWithKeyValueArchiver(M* self, SEL, id archiver) {
  auto* writer = ks::as<OVKeyValueArchiver>(archiver);
  writer->encodeObject_forKey(self->_detailKey, str<"detailKey">());
  writer->encodeObject_forKey(self->_masterClassDescriptionName, str<"masterClassDescription">());
}

id initWithKeyValueUnarchiver(M* self, SEL, id unarchiver) {
  auto* reader = ks::as<OVKeyValueUnarchiver>(unarchiver);
  auto* key = ks::asIfInstance<KSString>(reader->decodeObjectForKey(str<"detailKey">()));
  auto* name = ks::asIfInstance<KSString>(reader->decodeObjectForKey(str<"masterClassDescription">()));
  OVClassDescription* description = name ? OVClassDescription::class_()->classDescriptionForEntityName(name) : nullptr;
  return self->initWithMasterClassDescription_detailKey(description, key);
}

void dealloc(M* self, SEL _cmd) {
  KSRelease(self->_masterDataSource);
  KSRelease(self->_masterObject);
  KSRelease(self->_detailKey);
  KSRelease(self->_masterClassDescriptionName);
  ks::sendSuper<void>(&M::_obrt_class, self, _cmd);
}

}  // namespace

KS_CLASS_DEFINITION(OVDetailDataSource, OVDataSource);
KS_REGISTER_CLASS(OVDetailDataSource,
                  {
                      ks::method<initWithMasterClassDescription>("initWithMasterClassDescription:detailKey:"),
                      ks::method<initWithMasterDataSource>("initWithMasterDataSource:detailKey:"),
                      ks::method<masterDataSource>("masterDataSource"),
                      ks::method<masterObject>("masterObject"),
                      ks::method<detailKey>("detailKey"),
                      ks::method<masterClassDescription>("masterClassDescription"),
                      ks::method<setMasterClassDescription>("setMasterClassDescription:"),
                      ks::method<classDescriptionForObjects>("classDescriptionForObjects"),
                      ks::method<qualifyWithRelationshipKey>("qualifyWithRelationshipKey:ofObject:"),
                      ks::method<setParentDataSource>("setParentDataSource:relationshipKey:"),
                      ks::method<dataSourceQualifiedByKey>("dataSourceQualifiedByKey:"),
                      ks::method<isToMany>("isToMany"),
                      ks::method<editingContext>("editingContext"),
                      ks::method<fetchObjects>("fetchObjects"),
                      ks::method<insertObject>("insertObject:"),
                      ks::method<deleteObject>("deleteObject:"),
                      ks::method<encodeWithCoder>("encodeWithCoder:"),
                      ks::method<initWithCoder>("initWithCoder:"),
                      ks::method<encodeWithKeyValueArchiver>("encodeWithKeyValueArchiver:"),
                      ks::method<initWithKeyValueUnarchiver>("initWithKeyValueUnarchiver:"),
                      ks::method<dealloc>("dealloc"),
                  },
                  {},
                  {
                      ks::ivar<&M::_masterDataSource>("_masterDataSource"),
                      ks::ivar<&M::_masterObject>("_masterObject"),
                      ks::ivar<&M::_detailKey>("_detailKey"),
                      ks::ivar<&M::_masterClassDescriptionName>("_masterClassDescriptionName"),
                  });
