// What a client may ask without the application's consent (every selector
// beginning with "clientSideRequest"), the permission rules for everything
// else, and the change notifications queued for the client. Client text
// that would run key-value coding (prefetching paths, relationship names)
// must name, step by step, relationships the client sees, else the call
// is refused before any accessor runs.
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMapTable.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSMutableSet.h"
#include "keelson/objects/KSInvocation.h"
#include "keelson/objects/KSMethodSignature.h"
#include "keelson/objects/KSObject.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/objects/KSUndoManager.h"
#include "keelson/os/KSNotification.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVEntityClassDescription.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVModelGroup.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovcontrol/OVClassDescription.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVGlobalID.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVObjectStore.h"
#include "ovcontrol/OVQualifier.h"
#include "ovcontrol/OVTemporaryGlobalID.h"
#include "ovjavaclient/OVDistributionContext.h"
#include "ovjavaclient/_OVBoxedValue.h"

namespace {

using ks::sel;
using DC = OVDistributionContext;

bool isKind(id object, Class cls) { return object && ks::send<BOOL>(object, sel<"isKindOfClass:">(), cls); }

[[noreturn]] void refusePath(KSString* path) {
  ks::raise(KSGenericException,
            "Security exception: this client attempted to follow the keypath %@. This keypath is not an authorized "
            "one.",
            path);
}

// ---- Permissions.

BOOL shouldFollowKeyPath(DC* self, SEL, KSString* path) {
  if (path && !path->length()) return YES;
  if (!(self->_delegateRespondsTo & DC::kFollowKeyPath)) return NO;
  return ks::send<BOOL>(self->_delegate, sel<"distributionContext:shouldFollowKeyPath:">(), self, path);
}

BOOL shouldAllowInvocation(DC* self, SEL, KSInvocation* invocation) {
  const char* name = sel_getName(invocation->selector());
  if (std::string(name).rfind("clientSideRequest", 0) == 0) return YES;
  if (self->_delegateRespondsTo & DC::kAllowInvocation)
    return ks::send<BOOL>(self->_delegate, sel<"distributionContext:shouldAllowInvocation:">(), self, invocation);
  if (self->_delegateRespondsTo & DC::kAllowJavaInvocation) {
    // Scalars shown as numbers, nil as the null object.
    KSMutableArray* arguments = KSMutableArray::class_()->array();
    KSMethodSignature* signature = invocation->methodSignature();
    for (uint32_t i = 2, n = signature->numberOfArguments(); i < n; i++) {
      uint64_t bytes[2] = {0, 0};
      invocation->getArgument_atIndex(bytes, int32_t(i));
      id argument = ov::javaclient::boxedValue(signature->getArgumentTypeAtIndex(i), bytes);
      arguments->addObject(argument ? argument : OVNull::class_()->null());
    }
    return ks::send<BOOL>(self->_delegate,
                          sel<"distributionContext:shouldAllowInvocationWithObject:selector:arguments:">(), self,
                          invocation->target(), invocation->selector(), arguments);
  }
  return NO;
}

OVEntity* entityNamed(KSString* name) {
  OVClassDescription* description = name ? OVClassDescription::class_()->classDescriptionForEntityName(name) : nil;
  return isKind(description, OVEntityClassDescription::class_())
             ? static_cast<OVEntityClassDescription*>(description)->entity()
             : nil;
}

// Each step of path a client-visible relationship of the entity reached.
void checkRelationshipPath(OVEntity* entity, KSString* path) {
  if (!entity || !path || !path->length()) refusePath(path);
  KSArray* steps = path->componentsSeparatedByString(ks::str<".">());
  for (uint32_t i = 0, n = steps->count(); i < n; i++) {
    KSString* step = static_cast<KSString*>(steps->objectAtIndex(i));
    KSArray* visible = ks::send<KSArray*>(entity, sel<"clientClassPropertyNames">());
    OVRelationship* relationship = entity->relationshipNamed(step);
    if (!relationship || !visible->containsObject(step)) refusePath(path);
    entity = relationship->destinationEntity();
    if (!entity && i + 1 < n) refusePath(path);
  }
}

void checkFetch(DC* self, OVFetchSpecification* spec) {
  if (self->_delegateRespondsTo & DC::kFetch) {
    if (!ks::send<BOOL>(self->_delegate, sel<"distributionContext:shouldFetchObjectsWithFetchSpecification:">(), self,
                        spec))
      ks::raise(KSInternalInconsistencyException, "The fetchSpecification %@ was not allowed to execute on the server.",
                spec);
    return;
  }
  KSArray* rawPaths = spec->rawRowKeyPaths();
  // The hints the fetch specification holds beyond its own fields (the limit
  // and the prefetching paths are fields, checked apart). Every one is
  // refused, not only a custom query: a stored procedure's name is as much
  // the client's choice of what runs.
  KSDictionary* hints = ks::send<KSDictionary*>(spec, sel<"_hints">());
  if (spec->fetchesRawRows() || (rawPaths && rawPaths->count()) || spec->locksObjects() || (hints && hints->count()))
    ks::raise(KSInternalInconsistencyException,
              "The fetchSpecification %@ was not allowed to execute on the server. If your application needs to "
              "execute this method, the security needs to be relaxed by implementing the delegate method "
              "distributionContext:shouldFetchObjectsWithFetchSpecification:",
              spec);
}

// ---- The client's operations.

KSArray* getNotifications(DC* self, SEL) {
  self->_editingContext->processRecentChanges();
  std::lock_guard<std::mutex> held(*self->_lock);
  KSArray* queued = self->_notificationsToReplay->autorelease();
  self->_notificationsToReplay = KSMutableArray::class_()->alloc()->init();
  self->_queuedAtStart = 0;
  return queued;
}

id propertiesForGlobalID(DC* self, SEL, OVGlobalID* gid) {
  if (!isKind(gid, OVGlobalID::class_())) ks::raise(KSInvalidArgumentException, "*** a global ID expected, not %@", gid);
  return self->_editingContext->faultForGlobalID_editingContext(gid, self->_editingContext);
}

id objectsForSourceGlobalID(DC* self, SEL, OVGlobalID* gid, KSString* relationshipName) {
  if (!isKind(gid, OVKeyGlobalID::class_()) || !isKind(relationshipName, KSString::class_()))
    refusePath(isKind(relationshipName, KSString::class_()) ? relationshipName : nil);
  // The name must be one relationship, not a path.
  if (ks::send<BOOL>(relationshipName, sel<"containsSubstring:">(), ks::str<".">())) refusePath(relationshipName);
  checkRelationshipPath(entityNamed(static_cast<OVKeyGlobalID*>(gid)->entityName()), relationshipName);
  id object = self->_serverOVWithGlobalID(gid);
  return ks::send<id>(object, sel<"valueForKey:">(), relationshipName);
}

// The inserted and updated objects were applied by their saving proxies;
// only objects of the editing context, which the client named by proxy,
// can be deleted, and all are checked before the first is.
void pushInsertedUpdatedDeleted(DC* self, SEL, KSArray* inserted, KSArray* updated, KSArray* deleted) {
  for (KSArray* list : {inserted, updated, deleted})
    if (list && !isKind(list, KSArray::class_())) ks::raise(KSInvalidArgumentException, "*** an array expected");
  for (uint32_t i = 0, n = deleted ? deleted->count() : 0; i < n; i++)
    if (!self->_editingContext->globalIDForObject(deleted->objectAtIndex(i)))
      ks::raise(KSInvalidArgumentException, "*** clientSideRequestPushInserted:updated:deleted: cannot delete %@",
                deleted->objectAtIndex(i));
  for (uint32_t i = 0, n = deleted ? deleted->count() : 0; i < n; i++)
    self->_editingContext->deleteObject(deleted->objectAtIndex(i));
}

// A save the database keeps is not undone by a later failure: the grouping
// closes with it and a new one takes what follows.
void save(DC* self, SEL) {
  self->_editingContext->saveChanges();
  if (self->_groupingOpen) {
    KSUndoManager* undo = self->_editingContext->undoManager();
    undo->endUndoGrouping();
    undo->removeAllActions();
    undo->beginUndoGrouping();
  }
}

id objectsForFetchSpecification(DC* self, SEL, OVFetchSpecification* spec) {
  if (!isKind(spec, OVFetchSpecification::class_()))
    ks::raise(KSInvalidArgumentException, "*** a fetch specification expected, not %@", spec);
  checkFetch(self, spec);
  KSArray* paths = spec->prefetchingRelationshipKeyPaths();
  if (paths && paths->count()) {
    OVEntity* entity = entityNamed(spec->entityName());
    for (uint32_t i = 0, n = paths->count(); i < n; i++) {
      id path = paths->objectAtIndex(i);
      checkRelationshipPath(entity, isKind(path, KSString::class_()) ? static_cast<KSString*>(path) : nil);
    }
  }
  KSArray* objects = self->_editingContext->objectsWithFetchSpecification(spec);
  if (!paths || !paths->count()) return objects;
  KSMutableSet* all = KSMutableSet::class_()->set();
  for (uint32_t i = 0, n = paths->count(); i < n; i++) {
    KSArray* steps = static_cast<KSString*>(paths->objectAtIndex(i))->componentsSeparatedByString(ks::str<".">());
    for (uint32_t k = 1; k <= steps->count(); k++)
      all->addObject(steps->subarrayWithRange(KSRange{0, k})->componentsJoinedByString(ks::str<".">()));
  }
  KSArray* sorted = all->allObjects()->sortedArrayUsingSelector(sel<"compare:">());
  KSMutableDictionary* result = KSMutableDictionary::class_()->dictionary();
  for (uint32_t i = 0, n = sorted->count(); i < n; i++) {
    KSString* path = static_cast<KSString*>(sorted->objectAtIndex(i));
    id value = ks::send<id>(objects, sel<"valueForKeyPath:">(), path);
    if (value) result->setObject_forKey(value, path);
  }
  result->setObject_forKey(objects, ks::str<"_OVF_Result">());
  return result;
}

KSArray* temporaryGlobalIDs(DC*, SEL) {
  KSMutableArray* gids = KSMutableArray::class_()->array();
  for (int i = 0; i < 20; i++) gids->addObject(OVTemporaryGlobalID::class_()->alloc()->init()->autorelease());
  return gids;
}

id classDescriptionForName(DC*, SEL, KSString* name) {
  if (!isKind(name, KSString::class_())) return nil;
  return OVClassDescription::class_()->classDescriptionForEntityName(name);
}

bool clientNameIs(OVEntity* entity, KSString* name) {
  KSString* clientName = ks::send<KSString*>(entity, sel<"clientClassName">());
  return clientName && clientName->isEqualToString(name);
}

id classDescriptionNeededForClass(DC* self, SEL, KSString* name) {
  if (!isKind(name, KSString::class_())) return nil;
  // The runtime's own table only: the class-name hook may make classes.
  Class cls = obrt_getClass(name->UTF8String());
  OVClassDescription* description = cls ? OVClassDescription::class_()->classDescriptionForClass(cls) : nil;
  if (isKind(description, OVEntityClassDescription::class_()) &&
      clientNameIs(static_cast<OVEntityClassDescription*>(description)->entity(), name))
    return description;
  id store = self->_editingContext->rootObjectStore();
  OVModelGroup* group = store && ks::send<BOOL>(store, sel<"respondsToSelector:">(), sel<"modelGroup">())
                            ? ks::send<OVModelGroup*>(store, sel<"modelGroup">())
                            : nil;
  KSArray* models = group ? group->models() : nil;
  for (uint32_t i = 0, n = models ? models->count() : 0; i < n; i++) {
    KSArray* entities = static_cast<OVModel*>(models->objectAtIndex(i))->entities();
    for (uint32_t k = 0, m = entities ? entities->count() : 0; k < m; k++) {
      OVEntity* entity = static_cast<OVEntity*>(entities->objectAtIndex(k));
      if (clientNameIs(entity, name)) return entity->classDescriptionForInstances();
    }
  }
  return nil;
}

id fetchSpecificationByName(DC*, SEL, KSString* name, KSString* entityName) {
  if (!isKind(name, KSString::class_()) || !isKind(entityName, KSString::class_())) return nil;
  OVEntity* entity = entityNamed(entityName);
  OVFetchSpecification* spec = entity ? entity->fetchSpecificationNamed(name) : nil;
  KSArray* bindings = spec && spec->qualifier() ? spec->qualifier()->bindingKeys() : nil;
  if (bindings && bindings->count())
    ks::raise(KSInternalInconsistencyException,
              "OVQualifiers with binding variables are not supported in Java clients. The fetch specification %@ in "
              "entity %@ contains bindings.",
              name, entityName);
  return spec;
}

// ---- Collecting changes.

// Under the lock: the global IDs changed, each one's reference proxy gone.
// A change not made by this client's message (posted on another thread,
// or between messages) leaves the client's values stale until the object
// goes out in full again.
void mark(DC* self, KSArray* gids) {
  bool own = self->_answeringThread == std::this_thread::get_id();
  for (uint32_t i = 0, n = gids ? gids->count() : 0; i < n; i++) {
    id gid = gids->objectAtIndex(i);
    self->_lockedGids->addObject(gid);
    KSMapRemove(self->_byGlobalIDReplacement, gid);
    if (!own && self->_sentGids->containsObject(gid)) self->_staleGids->addObject(gid);
  }
}

// Under the lock. The copy is the queue's alone: an autoreleased one would
// be released again by the posting thread's pool while the thread answering
// the client writes it.
void queueCopy(DC* self, KSNotification* notification) {
  KSNotification* copy = KSNotification::class_()->alloc()->initWithName_object_userInfo(
      notification->name(), ks::str<"context">(), notification->userInfo());
  self->_notificationsToReplay->addObject(copy);
  copy->release();
}

void objectsChangedInStore(DC* self, SEL, KSNotification* notification) {
  KSDictionary* info = notification->userInfo();
  std::lock_guard<std::mutex> held(*self->_lock);
  queueCopy(self, notification);
  for (const char* key : {"updated", "deleted", "inserted", "invalidated"})
    mark(self, info ? static_cast<KSArray*>(info->objectForKey(KSString::class_()->stringWithCString(key))) : nil);
}

// From every editing context of the process: kept only when it replaces a
// global ID this context has sent.
void globalIDChanged(DC* self, SEL, KSNotification* notification) {
  KSDictionary* info = notification->userInfo();
  KSArray* replaced = info ? info->allKeys() : nil;
  std::lock_guard<std::mutex> held(*self->_lock);
  bool ours = false;
  for (uint32_t i = 0, n = replaced ? replaced->count() : 0; i < n && !ours; i++)
    ours = self->_sentGids->containsObject(replaced->objectAtIndex(i));
  if (!ours) return;
  queueCopy(self, notification);
  mark(self, replaced);
  // The client may name a saved object by its new global ID.
  for (uint32_t i = 0, n = replaced->count(); i < n; i++)
    if (self->_sentGids->containsObject(replaced->objectAtIndex(i)))
      if (id now = info->objectForKey(replaced->objectAtIndex(i)); isKind(now, OVGlobalID::class_()))
        self->_sentGids->addObject(now);
}

void invalidatedAll(DC*, SEL, KSNotification*) {}

}  // namespace

KS_REGISTER_CATEGORY(OVDistributionContext, ClientRequests,
                     {ks::method<shouldFollowKeyPath>("_shouldFollowKeyPath:"),
                      ks::method<shouldAllowInvocation>("_shouldAllowInvocation:"),
                      ks::method<getNotifications>("clientSideRequestGetNotifications"),
                      ks::method<propertiesForGlobalID>("clientSideRequestPropertiesForGlobalID:"),
                      ks::method<objectsForSourceGlobalID>("clientSideRequestObjectsForSourceGlobalID:relationshipName:"),
                      ks::method<pushInsertedUpdatedDeleted>("clientSideRequestPushInserted:updated:deleted:"),
                      ks::method<save>("clientSideRequestSave"),
                      ks::method<objectsForFetchSpecification>("clientSideRequestObjectsForFetchSpecification:"),
                      ks::method<temporaryGlobalIDs>("clientSideRequestGetTemporaryGlobalId"),
                      ks::method<classDescriptionForName>("clientSideRequestClassDescriptionForName:"),
                      ks::method<classDescriptionNeededForClass>("clientSideRequestClassDescriptionNeededForClass:"),
                      ks::method<fetchSpecificationByName>("clientSideRequestFetchSpecificationByName:entity:"),
                      ks::method<objectsChangedInStore>("_objectsChangedInStore:"),
                      ks::method<globalIDChanged>("_globalIDChanged:"),
                      ks::method<invalidatedAll>("_invalidatedAllObjectsInStore:")});
