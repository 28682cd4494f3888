// Reading a saving proxy on the server and applying it. Reading checks
// everything the client chose before anything is made or recorded: the
// body's shape, that the global ID was sent to this client (or handed out
// to it as a temporary one), that the class description is the one of the
// global ID's entity (for a temporary one, of an entity of the editing
// context's models), that the values fit the description's client keys,
// and that the server has not changed the object since it last went out.
// Applying then changes only the client attribute, to-one and to-many keys.
#include "ovjavaclient/OVSavingProxy.h"

#include <cstdint>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSObject.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRange.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVEntityClassDescription.h"
#include "ovcontrol/OVCheapCopyArray.h"
#include "ovcontrol/OVClassDescription.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVGlobalID.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovcontrol/OVNull.h"
#include "ovjavaclient/OVDistributionContext.h"

namespace {

using ks::sel;
using Proxy = OVSavingProxy;

bool isKind(id object, Class cls) { return object && ks::send<BOOL>(object, sel<"isKindOfClass:">(), cls); }
bool isNull(id object) { return object == OVNull::class_()->null(); }
uint32_t countOf(KSArray* array) { return array ? array->count() : 0; }

BOOL yes(id, SEL) { return YES; }
BOOL noClass(Class, SEL) { return NO; }

[[noreturn]] void refuse(const char* what, id detail) {
  ks::raise(KSInvalidArgumentException, "*** OVSavingProxy: %s %@", what, detail);
}

Proxy* initWithCoder(Proxy* self, SEL, KSCoder* coder) {
  self = ks::sendSuper<Proxy*>(&Proxy::_obrt_class, self, sel<"init">());
  if (!self) return nil;
  // Read in full whatever it holds, so the coder stays in step with the
  // client; the fields are judged when the proxy is replaced.
  self->_gid = static_cast<OVGlobalID*>(KSRetain(coder->decodeObject()));
  self->_classDescription = static_cast<OVClassDescription*>(KSRetain(coder->decodeObject()));
  self->_properties = static_cast<KSMutableArray*>(KSRetain(coder->decodeObject()));
  self->_toManyDeleted = static_cast<KSMutableDictionary*>(KSRetain(coder->decodeObject()));
  self->_toManyAdded = static_cast<KSMutableDictionary*>(KSRetain(coder->decodeObject()));
  return self;
}

void dealloc(Proxy* self, SEL) {
  KSRelease(self->_gid);
  KSRelease(self->_classDescription);
  KSRelease(self->_properties);
  KSRelease(self->_toManyDeleted);
  KSRelease(self->_toManyAdded);
  KSRelease(self->_ov);
  ks::sendSuper<void>(&Proxy::_obrt_class, self, sel<"dealloc">());
}

OVGlobalID* globalID(Proxy* self, SEL) { return self->_gid; }

void encodeWithCoder(Proxy* self, SEL, KSCoder* coder) {
  coder->encodeObject(self->_gid);
  coder->encodeObject(self->_classDescription);
  coder->encodeObject(self->_properties);
  coder->encodeObject(self->_toManyDeleted);
  coder->encodeObject(self->_toManyAdded);
}

OVEntity* entityOf(OVClassDescription* description) {
  return isKind(description, OVEntityClassDescription::class_())
             ? static_cast<OVEntityClassDescription*>(description)->entity()
             : nil;
}

// The models the editing context's root store serves: a coordinator's
// model group, or a database context's database.
KSArray* modelsOf(OVEditingContext* ec) {
  id store = ec->rootObjectStore();
  if (!store) return nil;
  if (ks::send<BOOL>(store, sel<"respondsToSelector:">(), sel<"modelGroup">())) {
    id group = ks::send<id>(store, sel<"modelGroup">());
    return group ? ks::send<KSArray*>(group, sel<"models">()) : nil;
  }
  if (ks::send<BOOL>(store, sel<"respondsToSelector:">(), sel<"database">())) {
    id database = ks::send<id>(store, sel<"database">());
    return database ? ks::send<KSArray*>(database, sel<"models">()) : nil;
  }
  return nil;
}

// Is the description the one registered for the global ID's entity (for a
// temporary global ID, for an entity of the editing context's models)?
void checkDescription(OVEditingContext* ec, OVGlobalID* gid, OVClassDescription* description) {
  OVEntity* entity = entityOf(description);
  KSString* name = entity ? entity->name() : nil;
  bool registered = name && OVClassDescription::class_()->classDescriptionForEntityName(name) == description;
  bool fits = false;
  if (registered && !gid->isTemporary()) {
    fits = isKind(gid, OVKeyGlobalID::class_()) && static_cast<OVKeyGlobalID*>(gid)->entityName()->isEqualToString(name);
  } else if (registered) {
    KSArray* models = modelsOf(ec);
    id model = ks::send<id>(entity, sel<"model">());
    fits = model && models && models->indexOfObjectIdenticalTo(model) != KSNotFound;
  }
  if (!fits)
    ks::raise(KSGenericException,
              "Security exception: this client sent the class description %@ for the globalID %@, which is not its "
              "entity's.",
              name ? static_cast<id>(name) : static_cast<id>(description), gid);
}

// Each to-many change list: a client to-many key mapped to global IDs.
void checkChanges(id changes, KSArray* toManyKeys) {
  if (!changes) return;
  if (!isKind(changes, KSDictionary::class_())) refuse("to-many changes are a dictionary, not", changes);
  KSArray* keys = static_cast<KSDictionary*>(changes)->allKeys();
  for (uint32_t i = 0, n = keys->count(); i < n; i++) {
    id key = keys->objectAtIndex(i);
    if (!isKind(key, KSString::class_()) || !toManyKeys || !toManyKeys->containsObject(key))
      refuse("changes no client to-many relationship", key);
    id gids = static_cast<KSDictionary*>(changes)->objectForKey(key);
    if (!isKind(gids, KSArray::class_())) refuse("to-many changes list global IDs, not", gids);
    for (uint32_t k = 0, m = static_cast<KSArray*>(gids)->count(); k < m; k++)
      if (!isKind(static_cast<KSArray*>(gids)->objectAtIndex(k), OVGlobalID::class_()))
        refuse("to-many changes list global IDs, not", static_cast<KSArray*>(gids)->objectAtIndex(k));
  }
}

// Each attribute value of the class its attribute holds (OVNull for nil):
// a value of another class would reach the row as the adaptor makes of it.
void checkValues(OVEntity* entity, KSArray* attributes, KSArray* values) {
  for (uint32_t i = 0, n = countOf(attributes); i < n; i++) {
    id value = values->objectAtIndex(i);
    OVAttribute* attribute = entity->attributeNamed(static_cast<KSString*>(attributes->objectAtIndex(i)));
    KSString* className = attribute ? attribute->valueClassName() : nil;
    Class cls = className ? obrt_getClass(className->UTF8String()) : nil;
    if (!isNull(value) && cls && !isKind(value, cls))
      ks::raise(KSInvalidArgumentException, "*** OVSavingProxy: %@ of %@ takes a %@, not %@", attributes->objectAtIndex(i),
                entity->name(), className, value);
  }
}

bool isInserted(OVEditingContext* ec, id object) {
  KSArray* inserted = ec->insertedObjects();
  return inserted && inserted->indexOfObjectIdenticalTo(object) != KSNotFound;
}

id replacement(Proxy* self, SEL, OVEditingContext* ec, OVDistributionContext* dc) {
  self->_insertOVIntoEditingContext = NO;
  self->_context = dc;
  if (!isKind(self->_gid, OVGlobalID::class_())) refuse("a global ID expected, not", self->_gid);
  if (!isKind(self->_properties, KSArray::class_())) refuse("property values are an array, not", self->_properties);
  dc->_globalIDFromClient(self->_gid);
  checkDescription(ec, self->_gid, self->_classDescription);
  OVClassDescription* description = self->_classDescription;
  uint32_t slots = countOf(ks::send<KSArray*>(description, sel<"clientAttributeKeys">())) +
                   countOf(ks::send<KSArray*>(description, sel<"clientToOneRelationshipKeys">()));
  if (self->_properties->count() != slots)
    ks::raise(KSInvalidArgumentException, "*** OVSavingProxy: %u property values for the %u client keys of %@",
              self->_properties->count(), slots, self->_gid);
  checkValues(entityOf(description), ks::send<KSArray*>(description, sel<"clientAttributeKeys">()), self->_properties);
  KSArray* toManyKeys = ks::send<KSArray*>(description, sel<"clientToManyRelationshipKeys">());
  checkChanges(self->_toManyDeleted, toManyKeys);
  checkChanges(self->_toManyAdded, toManyKeys);
  if (dc->_optimisticLockingFailureWithGlobalID(self->_gid))
    ks::raise(KSInternalInconsistencyException, "Optimistic locking failure on object with globalID %@", self->_gid);
  id object = nil;
  if (self->_gid->isTemporary()) {
    object = ec->objectForGlobalID(self->_gid);
    if (!object) {
      object = description->createInstanceWithEditingContext_globalID_zone(ec, self->_gid, nullptr);
      ec->recordObject_globalID(object, self->_gid);
      dc->_madeObjectForClient(object);
    }
    // Made here, or by an earlier message that failed before inserting it.
    self->_insertOVIntoEditingContext = isInserted(ec, object) ? NO : YES;
  } else {
    object = dc->_serverOVWithGlobalID(self->_gid);
  }
  if (ks::send<OVClassDescription*>(object, sel<"classDescription">()) != description)
    ks::raise(KSGenericException, "Security exception: the object for the globalID %@ is not described by %@",
              self->_gid, description);
  KSRelease(self->_ov);
  self->_ov = KSRetain(object);
  return object;
}

// The server object a client slot names: nil for OVNull; a key global ID
// sent to the client is faulted in when the editing context no longer
// holds it; a temporary one must have its object.
id destination(Proxy* self, OVEditingContext* ec, id slot, OVClassDescription* expected, KSString* key) {
  if (isNull(slot)) return nil;
  if (!isKind(slot, OVGlobalID::class_())) refuse("a relationship slot holds a global ID, not", slot);
  OVGlobalID* gid = static_cast<OVGlobalID*>(slot);
  static_cast<OVDistributionContext*>(self->_context)->_globalIDFromClient(gid);
  id object = gid->isTemporary() ? ec->objectForGlobalID(gid) : ec->faultForGlobalID_editingContext(gid, ec);
  if (!object)
    ks::raise(KSInternalInconsistencyException, "*** OVSavingProxy: no object for the globalID %@ of %@", gid, key);
  if (expected && ks::send<OVClassDescription*>(object, sel<"classDescription">()) != expected)
    ks::raise(KSGenericException, "Security exception: the globalID %@ cannot be a destination of %@", gid, key);
  return object;
}

void awake(Proxy* self, SEL, OVEditingContext* ec) {
  if (!self->_ov) return;
  OVClassDescription* description = self->_classDescription;
  KSArray* attributes = ks::send<KSArray*>(description, sel<"clientAttributeKeys">());
  KSArray* toOnes = ks::send<KSArray*>(description, sel<"clientToOneRelationshipKeys">());
  KSArray* toManys = ks::send<KSArray*>(description, sel<"clientToManyRelationshipKeys">());
  id object = self->_ov;
  ks::send<void>(object, sel<"willChange">());
  uint32_t slot = 0;
  for (uint32_t i = 0, n = countOf(attributes); i < n; i++, slot++) {
    id value = self->_properties->objectAtIndex(slot);
    ks::send<void>(object, sel<"takeValue:forKey:">(), isNull(value) ? nil : value, attributes->objectAtIndex(i));
  }
  for (uint32_t i = 0, n = countOf(toOnes); i < n; i++, slot++) {
    KSString* key = static_cast<KSString*>(toOnes->objectAtIndex(i));
    id target = destination(self, ec, self->_properties->objectAtIndex(slot),
                            description->classDescriptionForDestinationKey(key), key);
    // Only a change is set, so an untouched relationship stays untouched.
    if (ks::send<id>(object, sel<"valueForKey:">(), key) != target)
      ks::send<void>(object, sel<"takeValue:forKey:">(), target, key);
  }
  for (uint32_t i = 0, n = countOf(toManys); i < n; i++) {
    KSString* key = static_cast<KSString*>(toManys->objectAtIndex(i));
    KSArray* removed = self->_toManyDeleted ? static_cast<KSArray*>(self->_toManyDeleted->objectForKey(key)) : nil;
    KSArray* added = self->_toManyAdded ? static_cast<KSArray*>(self->_toManyAdded->objectForKey(key)) : nil;
    if (!countOf(removed) && !countOf(added)) continue;
    OVClassDescription* expected = description->classDescriptionForDestinationKey(key);
    id members = ks::send<id>(object, sel<"valueForKey:">(), key);
    if (!isKind(members, KSMutableArray::class_())) {
      OVCheapCopyMutableArray* fresh = OVCheapCopyMutableArray::class_()->alloc()->initWithCapacity(0);
      if (isKind(members, KSArray::class_())) fresh->addObjectsFromArray(static_cast<KSArray*>(members));
      ks::send<void>(object, sel<"takeValue:forKey:">(), fresh, key);
      fresh->release();
      members = ks::send<id>(object, sel<"valueForKey:">(), key);
    }
    KSMutableArray* array = static_cast<KSMutableArray*>(members);
    for (uint32_t k = 0, m = countOf(removed); k < m; k++) {
      uint32_t at = array->indexOfObjectIdenticalTo(destination(self, ec, removed->objectAtIndex(k), expected, key));
      if (at != KSNotFound) array->removeObjectAtIndex(at);
    }
    // A member already there is not added twice.
    for (uint32_t k = 0, m = countOf(added); k < m; k++) {
      id member = destination(self, ec, added->objectAtIndex(k), expected, key);
      if (array->indexOfObjectIdenticalTo(member) == KSNotFound) array->addObject(member);
    }
  }
  if (self->_insertOVIntoEditingContext) {
    self->_insertOVIntoEditingContext = NO;
    ec->insertObject_withGlobalID(object, self->_gid);
  }
}

}  // namespace

KS_CLASS_DEFINITION(OVSavingProxy, KSObject);
KS_REGISTER_CLASS(OVSavingProxy,
                  {ks::method<initWithCoder>("initWithCoder:"), ks::method<dealloc>("dealloc"),
                   ks::method<globalID>("globalID"), ks::method<encodeWithCoder>("encodeWithCoder:"),
                   ks::method<yes>("isOVProxy"), ks::method<replacement>("replacementOVInEditingContext:data:"),
                   ks::method<awake>("awakeOVInEditingContext:")},
                  {ks::method<noClass>("shouldRecordCodingReferences")});
