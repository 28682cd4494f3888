// The editing-context tests' in-memory store. Rows are copied in and out,
// so what a test stored or a save wrote never changes behind the store's
// back; relationships become global IDs on the way in and objects of the
// asking editing context on the way out.
#include "in_memory_store.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVGlobalID.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVObserverCenter.h"
#include "ovcontrol/OVQualifier.h"

namespace {

using ks::sel;
using ks::str;

// Sent by selector: the editing context's face belongs to its own header.
id registeredObject(OVEditingContext* context, OVGlobalID* gid) {
  return ks::send<id>(context, sel<"objectForGlobalID:">(), gid);
}
OVGlobalID* globalIDOf(OVEditingContext* context, id object) {
  return ks::as<OVGlobalID>(ks::send<id>(context, sel<"globalIDForObject:">(), object));
}

// Fills objects with the observers told nothing: a fetched value is no change.
class SuppressedObservers {
 public:
  SuppressedObservers() { OVObserverCenter::class_()->suppressObserverNotification(); }
  ~SuppressedObservers() { OVObserverCenter::class_()->enableObserverNotification(); }
  SuppressedObservers(const SuppressedObservers&) = delete;
  SuppressedObservers& operator=(const SuppressedObservers&) = delete;
};

void memoryStoreRecordWillChange(StoredRecord* self, SEL) {
  self->_willChanges++;
  OVObserverCenter::class_()->notifyObserversObjectWillChange(self);
}

void memoryStoreDealloc(InMemoryStore* self, SEL cmd) {
  for (id owned : {static_cast<id>(self->_rows), static_cast<id>(self->_descriptions), static_cast<id>(self->_saves),
                   static_cast<id>(self->_forgotten), static_cast<id>(self->_locked),
                   static_cast<id>(self->_saveFailure), static_cast<id>(self->_fetchFailure)})
    KSRelease(owned);
  ks::sendSuper<void>(&InMemoryStore::_obrt_class, self, cmd);
}

void handlerDealloc(InMemoryFaultHandler* self, SEL cmd) {
  KSRelease(self->_store);
  KSRelease(self->_gid);
  ks::sendSuper<void>(&InMemoryFaultHandler::_obrt_class, self, cmd);
}

InMemoryFaultHandler* newHandler(InMemoryStore* store, OVGlobalID* gid, OVEditingContext* context) {
  InMemoryFaultHandler* handler = InMemoryFaultHandler::class_()->new_();
  handler->_store = KSRetain(store);
  handler->_gid = KSRetain(gid);
  handler->_context = context;
  return handler;
}

void makeFault(InMemoryStore* store, id object, OVGlobalID* gid, OVEditingContext* context) {
  InMemoryFaultHandler* handler = newHandler(store, gid, context);
  OVFault::class_()->makeObjectIntoFault_withHandler(object, handler);
  KSRelease(handler);  // the fault holds it
}

// Clearing the fault releases the handler, which may be its last holder:
// what the completion needs is kept in the autorelease pool. The object is
// initialized through its context, which passes the request up its chain.
void complete(InMemoryFaultHandler* self, SEL, id fault) {
  InMemoryStore* store = KSAutorelease(KSRetain(self->_store));
  OVGlobalID* gid = KSAutorelease(KSRetain(self->_gid));
  OVEditingContext* context = self->_context;
  store->_fires++;
  OVFault::class_()->clearFault(fault);
  ks::send<void>(context, sel<"initializeObject:withGlobalID:editingContext:">(), fault, gid, context);
}

void arrayHandlerDealloc(InMemoryArrayFaultHandler* self, SEL cmd) {
  KSRelease(self->_sourceGID);
  KSRelease(self->_relationship);
  ks::sendSuper<void>(&InMemoryArrayFaultHandler::_obrt_class, self, cmd);
}

void completeArray(InMemoryArrayFaultHandler* self, SEL, id fault) {
  OVGlobalID* gid = KSAutorelease(KSRetain(self->_sourceGID));
  KSString* name = KSAutorelease(KSRetain(self->_relationship));
  OVEditingContext* context = self->_context;
  OVFault::class_()->clearFault(fault);
  KSArray* members = ks::send<KSArray*>(context, sel<"objectsForSourceGlobalID:relationshipName:editingContext:">(),
                                        gid, name, context);
  ks::as<KSMutableArray>(fault)->addObjectsFromArray(members);
}

KSArray* arrayFault(InMemoryStore*, SEL, OVGlobalID* gid, KSString* name, OVEditingContext* context) {
  InMemoryArrayFaultHandler* handler = InMemoryArrayFaultHandler::class_()->new_();
  handler->_sourceGID = KSRetain(gid);
  handler->_relationship = ks::as<KSString>(ks::rootFace(name)->copy());
  handler->_context = context;
  KSMutableArray* array = KSMutableArray::class_()->array();
  OVFault::class_()->makeObjectIntoFault_withHandler(array, handler);
  KSRelease(handler);
  return array;
}

id faultForGlobalID(InMemoryStore* self, SEL, OVGlobalID* gid, OVEditingContext* context) {
  self->_faultRequests++;
  if (id registered = registeredObject(context, gid)) return registered;
  auto* description = ks::as<OVClassDescription>(self->_descriptions->objectForKey(gid));
  if (!description) return nil;
  id object = StoredRecord::class_()->alloc()->initWithEditingContext_classDescription_globalID(nil, description, gid);
  makeFault(self, object, gid, context);
  ks::send<void>(context, sel<"recordObject:globalID:">(), object, gid);
  return ks::rootFace(object)->autorelease();
}

// A stored value as the object holds it: global IDs become objects of the
// context, and a to-many value (an array of them) an array fault.
id objectValue(InMemoryStore* self, id value, OVGlobalID* gid, KSString* key, OVEditingContext* context) {
  if (value == OVNull::class_()->null()) return nil;
  if (ks::rootFace(value)->isKindOfClass(KSArray::class_()))
    return self->arrayFaultWithSourceGlobalID_relationshipName_editingContext(gid, key, context);
  if (ks::rootFace(value)->isKindOfClass(OVGlobalID::class_()))
    return self->faultForGlobalID_editingContext(ks::as<OVGlobalID>(value), context);
  return value;
}

KSArray* destinations(InMemoryStore* self, SEL, OVGlobalID* gid, KSString* name, OVEditingContext* context) {
  KSMutableArray* objects = KSMutableArray::class_()->array();
  KSDictionary* row = ks::as<KSDictionary>(self->_rows->objectForKey(gid));
  KSArray* ids = row ? ks::as<KSArray>(row->objectForKey(name)) : nullptr;
  if (!ids || ids == static_cast<id>(OVNull::class_()->null())) return objects;
  for (uint32_t i = 0, n = ids->count(); i < n; i++)
    if (id object = self->faultForGlobalID_editingContext(ks::as<OVGlobalID>(ids->objectAtIndex(i)), context))
      objects->addObject(object);
  return objects;
}

// The rows of the fetch's entity that its qualifier takes (read on
// the row, so relationships compare as global IDs), as objects of the
// context: a registered object stays as it is, a new one is initialized
// through the context. Sorted by the fetch's orderings.
KSArray* memoryStoreFetch(InMemoryStore* self, SEL, OVFetchSpecification* spec, OVEditingContext* context) {
  if (KSException* failure = self->_fetchFailure) {
    self->_fetchFailure = nullptr;
    KSAutorelease(failure)->raise();
  }
  self->_fetches++;
  KSMutableArray* found = KSMutableArray::class_()->array();
  KSArray* gids = self->_rows->allKeys();
  for (uint32_t i = 0, n = gids->count(); i < n; i++) {
    auto* gid = ks::as<OVGlobalID>(gids->objectAtIndex(i));
    auto* description = ks::as<OVClassDescription>(self->_descriptions->objectForKey(gid));
    if (!description->entityName()->isEqualToString(spec->_entityName)) continue;
    if (spec->_qualifier && !spec->_qualifier->evaluateWithObject(self->_rows->objectForKey(gid))) continue;
    if (id registered = registeredObject(context, gid)) {
      found->addObject(registered);
      continue;
    }
    id object = StoredRecord::class_()->alloc()->initWithEditingContext_classDescription_globalID(nil, description, gid);
    ks::send<void>(context, sel<"recordObject:globalID:">(), object, gid);
    found->addObject(object);
    KSRelease(object);  // the array holds it
    ks::send<void>(context, sel<"initializeObject:withGlobalID:editingContext:">(), object, gid, context);
  }
  return spec->_sortOrderings ? found->sortedArrayUsingKeyOrderArray(spec->_sortOrderings) : found;
}

// An object's value as the row keeps it: objects of the context become their global IDs.
id rowValue(id value, OVEditingContext* context) {
  if (!value) return OVNull::class_()->null();
  if (ks::rootFace(value)->isKindOfClass(KSArray::class_())) {
    KSArray* array = ks::as<KSArray>(value);
    KSMutableArray* ids = KSMutableArray::class_()->array();
    for (uint32_t i = 0, n = array->count(); i < n; i++) ids->addObject(rowValue(array->objectAtIndex(i), context));
    return ids;
  }
  if (OVGlobalID* gid = globalIDOf(context, value)) return gid;
  return value;
}

void initializeObject(InMemoryStore* self, SEL, id object, OVGlobalID* gid, OVEditingContext* context) {
  KSDictionary* row = ks::as<KSDictionary>(self->_rows->objectForKey(gid));
  if (!row) return;
  SuppressedObservers quiet;
  KSArray* keys = row->allKeys();
  for (uint32_t i = 0, n = keys->count(); i < n; i++) {
    KSString* key = ks::as<KSString>(keys->objectAtIndex(i));
    ks::rootFace(object)->takeStoredValue_forKey(objectValue(self, row->objectForKey(key), gid, key, context), key);
  }
}

void didForget(InMemoryStore* self, SEL, OVEditingContext*, OVGlobalID* gid) { self->_forgotten->addObject(gid); }

void refaultObject(InMemoryStore* self, SEL, id object, OVGlobalID* gid, OVEditingContext* context) {
  if (!OVFault::class_()->isFault(object)) makeFault(self, object, gid, context);
}

KSArray* globalIDsOf(OVEditingContext* context, KSArray* objects) {
  KSMutableArray* ids = KSMutableArray::class_()->array();
  for (uint32_t i = 0, n = objects->count(); i < n; i++)
    if (OVGlobalID* gid = globalIDOf(context, objects->objectAtIndex(i))) ids->addObject(gid);
  return ids;
}

void saveChanges(InMemoryStore* self, SEL, OVEditingContext* context) {
  if (KSException* failure = self->_saveFailure) {
    self->_saveFailure = nullptr;
    KSAutorelease(failure)->raise();
  }
  auto objects = [&](const char* selector) { return ks::send<KSArray*>(context, sel_registerName(selector)); };
  KSArray* inserted = objects("insertedObjects");
  KSArray* updated = objects("updatedObjects");
  KSArray* deleted = objects("deletedObjects");
  KSMutableDictionary* written = KSMutableDictionary::class_()->dictionary();
  for (KSArray* list : {inserted, updated}) {
    for (uint32_t i = 0, n = list->count(); i < n; i++) {
      KSObject* object = ks::rootFace(list->objectAtIndex(i));
      OVGlobalID* gid = globalIDOf(context, object);
      KSMutableDictionary* row = KSMutableDictionary::class_()->dictionary();
      KSDictionary* snapshot = object->snapshot();
      KSArray* keys = snapshot->allKeys();
      for (uint32_t k = 0, m = keys->count(); k < m; k++) {
        id key = keys->objectAtIndex(k);
        id value = snapshot->objectForKey(key);
        row->setObject_forKey(rowValue(value == OVNull::class_()->null() ? nil : value, context), key);
      }
      written->setObject_forKey(row, gid);
      storeValues(self, gid, ks::as<OVClassDescription>(object->classDescription()), row);
    }
  }
  KSArray* deletedIDs = globalIDsOf(context, deleted);
  for (uint32_t i = 0, n = deletedIDs->count(); i < n; i++) {
    self->_rows->removeObjectForKey(deletedIDs->objectAtIndex(i));
    self->_descriptions->removeObjectForKey(deletedIDs->objectAtIndex(i));
  }
  self->_saves->addObject(KSDictionary::class_()->dictionaryWithObjectsAndKeys(
      globalIDsOf(context, inserted), OVInsertedKey, globalIDsOf(context, updated), OVUpdatedKey, deletedIDs,
      OVDeletedKey, written, str<"values">()));
}

BOOL isObjectLocked(InMemoryStore* self, SEL, OVGlobalID* gid, OVEditingContext*) {
  return self->_locked->containsObject(gid);
}
void lockObject(InMemoryStore* self, SEL, OVGlobalID* gid, OVEditingContext*) { self->_locked->addObject(gid); }

void invalidateObjects(InMemoryStore* self, SEL, KSArray* gids) {
  KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object_userInfo(
      OVObjectsChangedInStoreNotification, self,
      KSDictionary::class_()->dictionaryWithObjectsAndKeys(gids, OVInvalidatedKey));
}
void memoryStoreInvalidateAll(InMemoryStore* self, SEL) {
  KSNotificationCenter::class_()->defaultCenter()->postNotificationName_object_userInfo(
      OVInvalidatedAllObjectsInStoreNotification, self, nil);
}

}  // namespace

InMemoryStore* makeInMemoryStore() {
  InMemoryStore* store = InMemoryStore::class_()->new_();
  store->_rows = KSMutableDictionary::class_()->new_();
  store->_descriptions = KSMutableDictionary::class_()->new_();
  store->_saves = KSMutableArray::class_()->new_();
  store->_forgotten = KSMutableArray::class_()->new_();
  store->_locked = KSMutableArray::class_()->new_();
  return store->autorelease();
}

void storeValues(InMemoryStore* store, OVGlobalID* gid, OVClassDescription* description, KSDictionary* values) {
  store->_rows->setObject_forKey(KSDictionary::class_()->dictionaryWithDictionary(values), gid);
  store->_descriptions->setObject_forKey(description, gid);
}

KSDictionary* storedValues(InMemoryStore* store, OVGlobalID* gid) {
  return ks::as<KSDictionary>(store->_rows->objectForKey(gid));
}

KSDictionary* lastSave(InMemoryStore* store) { return ks::as<KSDictionary>(store->_saves->lastObject()); }

void failNextSave(InMemoryStore* store, KSException* exception) {
  KSRelease(store->_saveFailure);
  store->_saveFailure = KSRetain(exception);
}

void failNextFetch(InMemoryStore* store, KSException* exception) {
  KSRelease(store->_fetchFailure);
  store->_fetchFailure = KSRetain(exception);
}

OVGlobalID* keyGlobalID(const char* entity, int value) {
  id keys[] = {KSNumber::class_()->numberWithInt(value)};
  return OVKeyGlobalID::class_()->globalIDWithEntityName_keys_keyCount_zone(key(entity), keys, 1, nullptr);
}

StoredRecord* makeStoredRecord(OVClassDescription* description) {
  return StoredRecord::class_()->alloc()->initWithEditingContext_classDescription_globalID(nil, description, nil)
      ->autorelease();
}

KS_CLASS_DEFINITION(StoredRecord, TestRecord);
KS_REGISTER_CLASS(StoredRecord, {ks::method<memoryStoreRecordWillChange>("willChange")});
KS_CLASS_DEFINITION(InMemoryStore, OVObjectStore);
KS_REGISTER_CLASS(InMemoryStore,
                  {
                      ks::method<faultForGlobalID>("faultForGlobalID:editingContext:"),
                      ks::method<initializeObject>("initializeObject:withGlobalID:editingContext:"),
                      ks::method<didForget>("editingContext:didForgetObjectWithGlobalID:"),
                      ks::method<refaultObject>("refaultObject:withGlobalID:editingContext:"),
                      ks::method<saveChanges>("saveChangesInEditingContext:"),
                      ks::method<isObjectLocked>("isObjectLockedWithGlobalID:editingContext:"),
                      ks::method<lockObject>("lockObjectWithGlobalID:editingContext:"),
                      ks::method<invalidateObjects>("invalidateObjectsWithGlobalIDs:"),
                      ks::method<memoryStoreInvalidateAll>("invalidateAllObjects"),
                      ks::method<memoryStoreFetch>("objectsWithFetchSpecification:editingContext:"),
                      ks::method<arrayFault>("arrayFaultWithSourceGlobalID:relationshipName:editingContext:"),
                      ks::method<destinations>("objectsForSourceGlobalID:relationshipName:editingContext:"),
                      ks::method<memoryStoreDealloc>("dealloc"),
                  });
KS_CLASS_DEFINITION(InMemoryFaultHandler, OVFaultHandler);
KS_REGISTER_CLASS(InMemoryFaultHandler, {ks::method<complete>("completeInitializationOfObject:"),
                                         ks::method<handlerDealloc>("dealloc")});
KS_CLASS_DEFINITION(InMemoryArrayFaultHandler, OVFaultHandler);
KS_REGISTER_CLASS(InMemoryArrayFaultHandler, {ks::method<completeArray>("completeInitializationOfObject:"),
                                              ks::method<arrayHandlerDealloc>("dealloc")});
