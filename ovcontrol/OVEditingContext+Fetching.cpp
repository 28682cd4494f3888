// The editing context as an object store: fetching through its parent
// store, faults by global ID, array faults and relationship destinations,
// and serving a nested (child) context from its own objects. A record's
// child count matches the retains the context holds on that object for its
// children: each child object that came from here is counted once, and its
// child record's "held by parent" bit says the count was taken.
#include <optional>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVClassDescription.h"
#include "ovcontrol/OVEditingContextPrivate.h"
#include "ovcontrol/OVFault.h"
#include "ovcontrol/OVGlobalID.h"
#include "ovcontrol/OVObserverCenter.h"

namespace {

using ks::sel;
using M = OVEditingContext;

bool isFault(id object) { return OVFault::class_()->isFault(object); }

// Object values set while initializing are no change of the object.
using ov::QuietObservers;

// ---- Fetching.

KSArray* objectsWithSpec(M* self, SEL, id spec) { return self->objectsWithFetchSpecification_editingContext(spec, self); }

KSArray* objectsWithSpecFor(M* self, SEL, id spec, OVEditingContext* ec) {
  SEL shouldFetch = sel<"editingContext:shouldFetchObjectsDescribedByFetchSpecification:">();
  id delegate = self->_delegate;
  if (ec == self && delegate && ks::rootFace(delegate)->respondsToSelector(shouldFetch))
    if (auto* answer = ks::send<KSArray*>(delegate, shouldFetch, self, spec)) return answer;
  KSArray* found = nullptr;
  KS_DURING
    found = self->_objectStore->objectsWithFetchSpecification_editingContext(spec, ec);
  KS_HANDLER
    self->handleError(localException);
  KS_ENDHANDLER
  return found ? found : KSArray::class_()->array();
}

// ---- Faults.

// The object of the receiver's record handed to a child under a temporary
// global ID: a new instance registered in the child and copied from ours.
id childObjectForTemporaryID(M* self, _OVObjectRecord* record, OVGlobalID* gid, OVEditingContext* ec) {
  // The count and retain are taken by the initialization below, once.
  id object;
  {
    QuietObservers quiet;
    auto* description = ks::as<OVClassDescription>(ks::rootFace(record->object)->classDescription());
    object = description->createInstanceWithEditingContext_globalID_zone(ec, gid, ec->zone());
    ec->recordObject_globalID(object, gid);
    self->initializeObject_withGlobalID_editingContext(object, gid, ec);
  }
  ks::rootFace(object)->awakeFromFetchInEditingContext(ec);
  return object;
}

id faultFor(M* self, SEL, OVGlobalID* gid, OVEditingContext* ec) {
  _OVObjectRecord* record = ov::ec::recordOfGID(self, gid);
  if (ec == self && record) return record->object;
  if (ec != self && record && gid->isTemporary()) return childObjectForTemporaryID(self, record, gid, ec);
  id object = self->_objectStore->faultForGlobalID_editingContext(gid, ec);
  if (ec == self && object && !isFault(object))
    if (_OVObjectRecord* mine = ov::ec::recordOfGID(self, gid)) mine->flags |= M::kRecordHeldByParent;
  return object;
}

id faultForRawRowFor(M* self, SEL, KSDictionary* row, KSString* entityName, OVEditingContext* ec) {
  return self->_objectStore->faultForRawRow_entityNamed_editingContext(row, entityName, ec);
}

id faultForRawRow(M* self, SEL, KSDictionary* row, KSString* entityName) {
  return self->faultForRawRow_entityNamed_editingContext(row, entityName, self);
}

// ---- Relationships.

KSArray* arrayFault(M* self, SEL, OVGlobalID* gid, KSString* name, OVEditingContext* ec) {
  // A temporary object has nothing in the stores behind the receiver.
  if (gid->isTemporary()) return self->objectsForSourceGlobalID_relationshipName_editingContext(gid, name, ec);
  if (ec == self) {
    _OVObjectRecord* record = ov::ec::recordOfGID(self, gid);
    if (record && !isFault(record->object))
      if (id value = ks::rootFace(record->object)->storedValueForKey(name)) return ks::as<KSArray>(value);
  }
  return self->_objectStore->arrayFaultWithSourceGlobalID_relationshipName_editingContext(gid, name, ec);
}

KSArray* destinations(M* self, SEL, OVGlobalID* gid, KSString* name, OVEditingContext* ec) {
  _OVObjectRecord* record = ec == self ? nullptr : ov::ec::recordOfGID(self, gid);
  id value = record && !isFault(record->object) ? ks::rootFace(record->object)->storedValueForKey(name) : nil;
  if (!value || isFault(value))
    return self->_objectStore->objectsForSourceGlobalID_relationshipName_editingContext(gid, name, ec);
  KSArray* members = ks::as<KSArray>(value);
  KSMutableArray* objects = KSMutableArray::class_()->arrayWithCapacity(members->count());
  for (uint32_t i = 0, n = members->count(); i < n; i++) {
    OVGlobalID* member = self->globalIDForObject(members->objectAtIndex(i));
    if (id object = member ? ec->faultForGlobalID_editingContext(member, ec) : nil) objects->addObject(object);
  }
  return objects;
}

// ---- Initializing objects from the receiver's.

// Into a child's object the values are fetched ones; pulled up into the
// parent's object they are changes the parent must hear of.
void copyInto(M* self, id mine, id object, OVGlobalID* gid, OVEditingContext* ec) {
  KSObject* source = ks::rootFace(mine);
  KSObject* target = ks::rootFace(object);
  bool pulledUp = ec == self->_objectStore;
  std::optional<QuietObservers> quiet;
  if (!pulledUp) quiet.emplace();
  KSArray* attributes = source->attributeKeys();
  for (uint32_t i = 0, n = attributes ? attributes->count() : 0; i < n; i++) {
    auto* key = ks::as<KSString>(attributes->objectAtIndex(i));
    id value = source->storedValueForKey(key);
    id copied = value ? ks::rootFace(value)->copy() : nil;
    target->takeStoredValue_forKey(copied, key);
    KSRelease(copied);
  }
  KSArray* toOne = source->toOneRelationshipKeys();
  for (uint32_t i = 0, n = toOne ? toOne->count() : 0; i < n; i++) {
    auto* key = ks::as<KSString>(toOne->objectAtIndex(i));
    id destination = source->storedValueForKey(key);
    OVGlobalID* destinationID = destination ? self->globalIDForObject(destination) : nullptr;
    target->takeStoredValue_forKey(destinationID ? ec->faultForGlobalID_editingContext(destinationID, ec) : nil, key);
  }
  KSArray* toMany = source->toManyRelationshipKeys();
  for (uint32_t i = 0, n = toMany ? toMany->count() : 0; i < n; i++) {
    auto* key = ks::as<KSString>(toMany->objectAtIndex(i));
    id mineValue = pulledUp ? source->storedValueForKey(key) : nil;
    id value = nil;
    if (!pulledUp || isFault(mineValue))
      value = self->arrayFaultWithSourceGlobalID_relationshipName_editingContext(gid, key, ec);
    else if (mineValue)
      value = self->objectsForSourceGlobalID_relationshipName_editingContext(gid, key, ec);
    target->takeStoredValue_forKey(value, key);
  }
}

void initializeObjectFor(M* self, SEL, id object, OVGlobalID* gid, OVEditingContext* ec) {
  if (ec == self) {
    self->_objectStore->initializeObject_withGlobalID_editingContext(object, gid, self);
    if (_OVObjectRecord* record = ov::ec::recordOfGID(self, gid)) record->flags |= M::kRecordHeldByParent;
    return;
  }
  _OVObjectRecord* record = ov::ec::recordOfGID(self, gid);
  if (!record || isFault(record->object)) {
    self->_objectStore->initializeObject_withGlobalID_editingContext(object, gid, ec);
    return;
  }
  copyInto(self, record->object, object, gid, ec);
  if (ec == self->_objectStore) return;
  // One count per child object: the child's bit says it was taken, and the
  // child's forget gives it back. An object the child never registered
  // would never be forgotten, so it takes none.
  _OVObjectRecord* childRecord = ov::ec::recordOfGID(ec, gid);
  if (!childRecord || (childRecord->flags & M::kRecordHeldByParent)) return;
  childRecord->flags |= M::kRecordHeldByParent;
  record->flags += M::kRecordChildUnit;
  KSRetain(record->object);
}

void didForget(M* self, SEL, OVEditingContext* ec, OVGlobalID* gid) {
  _OVObjectRecord* record = ov::ec::recordOfGID(self, gid);
  if (!record || record->flags < M::kRecordChildUnit) {
    self->_objectStore->editingContext_didForgetObjectWithGlobalID(ec, gid);
    return;
  }
  record->flags -= M::kRecordChildUnit;
  KSRelease(record->object);  // may free the object, and with it the record
}

// ---- Locking objects.

BOOL isLockedFor(M* self, SEL, OVGlobalID* gid, OVEditingContext* ec) {
  return self->_objectStore->isObjectLockedWithGlobalID_editingContext(gid, ec);
}

void lockFor(M* self, SEL, OVGlobalID* gid, OVEditingContext* ec) {
  self->_objectStore->lockObjectWithGlobalID_editingContext(gid, ec);
}

void lockObject(M* self, SEL _cmd, id object) {
  OVGlobalID* gid = self->globalIDForObject(object);
  if (!gid)
    ks::raise(KSInvalidArgumentException, "%@: %@ 0x%x cannot lock object 0x%x with nil globalID",
              KSStringFromSelector(_cmd), KSStringFromClass(self->isa), self, object);
  self->lockObjectWithGlobalID_editingContext(gid, self);
}

}  // namespace

KS_REGISTER_CATEGORY(OVEditingContext, Fetching,
                     {
                         ks::method<objectsWithSpec>("objectsWithFetchSpecification:"),
                         ks::method<objectsWithSpecFor>("objectsWithFetchSpecification:editingContext:"),
                         ks::method<faultFor>("faultForGlobalID:editingContext:"),
                         ks::method<faultForRawRowFor>("faultForRawRow:entityNamed:editingContext:"),
                         ks::method<faultForRawRow>("faultForRawRow:entityNamed:"),
                         ks::method<arrayFault>("arrayFaultWithSourceGlobalID:relationshipName:editingContext:"),
                         ks::method<destinations>("objectsForSourceGlobalID:relationshipName:editingContext:"),
                         ks::method<initializeObjectFor>("initializeObject:withGlobalID:editingContext:"),
                         ks::method<didForget>("editingContext:didForgetObjectWithGlobalID:"),
                         ks::method<isLockedFor>("isObjectLockedWithGlobalID:editingContext:"),
                         ks::method<lockFor>("lockObjectWithGlobalID:editingContext:"),
                         ks::method<lockObject>("lockObject:"),
                     });
