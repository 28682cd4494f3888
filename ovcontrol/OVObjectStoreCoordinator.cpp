// OVObjectStoreCoordinator's class side, store list, notifications and
// routing. The list keeps each store once, by identity, and the coordinator
// observes exactly the stores in it; a request no store claims is announced
// once per unanswered pass, at most twice.
#include "ovcontrol/OVObjectStoreCoordinator.h"

#include <atomic>

#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSConstantString.h"
#include "ovcontrol/OVCoordinatorStores.h"
#include "ovcontrol/OVCooperatingObjectStore.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVGlobalID.h"
#include "ovcontrol/OVGlobalLocks.h"
#include "ovcontrol/OVSpinLock.h"

extern "C" {
KS_DEFINE_CONSTANT_STRING(OVCooperatingObjectStoreWasAdded);
KS_DEFINE_CONSTANT_STRING(OVCooperatingObjectStoreWasRemoved);
KS_DEFINE_CONSTANT_STRING(OVCooperatingObjectStoreNeeded);
}

namespace {

using ks::sel;
using ks::str;
using M = OVObjectStoreCoordinator;
using Store = OVCooperatingObjectStore;

std::atomic<M*> defaultOne{nullptr};

KSNotificationCenter* center() { return KSNotificationCenter::class_()->defaultCenter(); }

// The coordinator's own word, not a process-wide lock that observer and
// dealloc traffic also take; a single-threaded process takes none. The
// switch may run on a thread already routing, so the flag is read atomically.
OVSpinLock* sourcesLock(M* self) {
  return __atomic_load_n(&_OVFIsMultithreaded, __ATOMIC_ACQUIRE) ? &self->_sourcesLock : nullptr;
}

// ---- Class side.

void initialize(Class, SEL) { _OVInitGlobalRetainLock(); }

// Two first uses at once make two; the one that loses is released.
M* defaultCoordinator(Class, SEL) {
  if (M* coordinator = defaultOne.load()) return coordinator;
  M* made = M::class_()->new_();
  M* expected = nullptr;
  if (defaultOne.compare_exchange_strong(expected, made)) return made;
  KSRelease(made);
  return expected;
}

void setDefaultCoordinator(Class, SEL, M* coordinator) {
  KSRetain(coordinator);
  KSAutorelease(defaultOne.exchange(coordinator));
}

// ---- Store list.

M* init(M* self, SEL _cmd) {
  self = ks::sendSuper<M*>(&M::_obrt_class, self, _cmd);
  if (self) self->_sources = KSMutableArray::class_()->alloc()->initWithCapacity(2);
  return self;
}

KSArray* cooperatingObjectStores(M* self, SEL) { return KSAutorelease(ov::retainedCooperatingStores(self)); }

// Swaps in a copy of the list that change edited, unless change answers that
// it changed nothing. A writer that finds another's list swapped in first
// starts again from that list; the reference it holds keeps the list it
// compares with from being freed and its address reused.
template <class Change>
bool replaceStores(M* self, Change change) {
  for (;;) {
    KSArray* current = ov::retainedCooperatingStores(self);
    KSMutableArray* changed = current->mutableCopy();
    if (!change(changed)) {
      KSRelease(changed);
      KSRelease(current);
      return false;
    }
    bool swapped;
    {
      ov::HeldSpinLock held(sourcesLock(self));
      swapped = self->_sources == current;
      if (swapped) self->_sources = changed;
    }
    if (swapped) {
      KSRelease(current);  // the list's own reference
      KSRelease(current);  // this writer's
      return true;
    }
    KSRelease(changed);
    KSRelease(current);
  }
}

void addCooperatingObjectStore(M* self, SEL, Store* store) {
  // A database channel adds its context again at every fetch: a store the
  // list holds already is answered from the list as it stands, which is
  // what the copy below would find, without making the copy.
  if (ov::CooperatingStores(self)->containsObjectIdenticalTo(store)) return;
  if (!replaceStores(self, [store](KSMutableArray* stores) { return stores->addObjectIfAbsent(store) != NO; })) return;
  KSNotificationCenter* notifications = center();
  notifications->postNotificationName_object(OVCooperatingObjectStoreWasAdded, self);
  notifications->addObserver_selector_name_object(self, sel<"_objectsChangedInSubStore:">(),
                                                  OVObjectsChangedInStoreNotification, store);
  notifications->addObserver_selector_name_object(self, sel<"_invalidatedAllObjectsInSubStore:">(),
                                                  OVInvalidatedAllObjectsInStoreNotification, store);
}

void removeCooperatingObjectStore(M* self, SEL, Store* store) {
  // The list held the store; keep it alive until it is no longer observed.
  KSRetain(store);
  bool removed = replaceStores(self, [store](KSMutableArray* stores) {
    uint32_t index = stores->indexOfObjectIdenticalTo(store);
    if (index == KSNotFound) return false;
    stores->removeObjectAtIndex(index);
    return true;
  });
  if (!removed) {
    KSRelease(store);
    return;
  }
  KSNotificationCenter* notifications = center();
  notifications->postNotificationName_object(OVCooperatingObjectStoreWasRemoved, self);
  notifications->removeObserver_name_object(self, OVObjectsChangedInStoreNotification, store);
  notifications->removeObserver_name_object(self, OVInvalidatedAllObjectsInStoreNotification, store);
  KSRelease(store);
}

void dealloc(M* self, SEL _cmd) {
  {
    ov::CooperatingStores held(self);
    uint32_t count = held->count();
    for (uint32_t i = 0; i < count; i++) self->removeCooperatingObjectStore(ks::as<Store>(held->objectAtIndex(i)));
  }
  KSRelease(self->_sources);
  KSRelease(self->_userInfo);
  ks::sendSuper<void>(&M::_obrt_class, self, _cmd);
}

KSDictionary* userInfo(M* self, SEL) { return self->_userInfo; }

void setUserInfo(M* self, SEL, KSDictionary* info) {
  KSRetain(info);
  KSAutorelease(self->_userInfo);
  self->_userInfo = info;
}

// ---- Routing.

// The last added store that claims the argument; two passes with a request
// for a store after each unanswered one.
template <class Claims, class Request>
Store* findStore(M* self, Claims claims, Request request) {
  for (int pass = 0; pass < 2; pass++) {
    ov::CooperatingStores stores(self);
    for (uint32_t i = stores->count(); i-- > 0;) {
      Store* store = ks::as<Store>(stores->objectAtIndex(i));
      if (claims(store)) return store;
    }
    request();
  }
  return nullptr;
}

Store* objectStoreForGlobalID(M* self, SEL, OVGlobalID* gid) {
  return findStore(
      self, [gid](Store* store) { return store->ownsGlobalID(gid); },
      [self, gid] { self->requestStoreForGlobalID_fetchSpecification_object(gid, nil, nil); });
}

Store* objectStoreForObject(M* self, SEL, id object) {
  return findStore(
      self, [object](Store* store) { return store->ownsObject(object); },
      [self, object] { self->requestStoreForGlobalID_fetchSpecification_object(nullptr, nil, object); });
}

Store* objectStoreForFetchSpecification(M* self, SEL, id fetch) {
  return findStore(
      self, [fetch](Store* store) { return store->handlesFetchSpecification(fetch); },
      [self, fetch] { self->requestStoreForGlobalID_fetchSpecification_object(nullptr, fetch, nil); });
}

Store* objectStoreForEntityNamed(M* self, SEL, KSString* entityName) {
  OVFetchSpecification* fetch =
      OVFetchSpecification::class_()->alloc()->initWithEntityName_qualifier_sortOrderings_usesDistinct_isDeep_hints(
          entityName, nullptr, nullptr, NO, NO, nullptr);
  Store* store = self->objectStoreForFetchSpecification(fetch);
  KSRelease(fetch);
  return store;
}

// The database layer is not linked here: naming its class loads it, and
// its class initialization registers the handler that adds a store.
void requestStore(M* self, SEL, OVGlobalID* gid, id fetch, id object) {
  KSMutableDictionary* info = KSMutableDictionary::class_()->dictionaryWithCapacity(1);
  if (gid) info->setObject_forKey(gid, str<"globalID">());
  if (fetch) info->setObject_forKey(fetch, str<"fetchSpecification">());
  if (object) info->setObject_forKey(object, str<"object">());
  if (Class databaseContext = KSClassFromString(str<"OVDatabaseContext">()))
    ks::send<id>(ks::classAsObject(databaseContext), sel<"self">());
  center()->postNotificationName_object_userInfo(OVCooperatingObjectStoreNeeded, self, info);
}

void forwardUpdate(M* self, SEL, id object, KSDictionary* changes) {
  if (Store* store = self->objectStoreForObject(object)) store->recordUpdateForObject_changes(object, changes);
}

KSDictionary* valuesForKeys(M* self, SEL, KSArray* keys, id object) {
  Store* store = self->objectStoreForObject(object);
  return store ? store->valuesForKeys_object(keys, object) : nullptr;
}

// ---- Sub-store notifications, passed on under the coordinator's name.

void objectsChangedInSubStore(M* self, SEL, KSNotification* notification) {
  center()->postNotificationName_object_userInfo(OVObjectsChangedInStoreNotification, self, notification->userInfo());
}

void invalidatedAllObjectsInSubStore(M* self, SEL, KSNotification*) {
  if (ov::CooperatingStores(self)->count() == 1)
    center()->postNotificationName_object(OVInvalidatedAllObjectsInStoreNotification, self);
}

}  // namespace

KSArray* ov::retainedCooperatingStores(M* coordinator) {
  ov::HeldSpinLock held(sourcesLock(coordinator));
  return KSRetain(coordinator->_sources);
}

KS_CLASS_DEFINITION(OVObjectStoreCoordinator, OVObjectStore);
KS_REGISTER_CLASS(OVObjectStoreCoordinator,
                  {
                      ks::method<init>("init"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<cooperatingObjectStores>("cooperatingObjectStores"),
                      ks::method<addCooperatingObjectStore>("addCooperatingObjectStore:"),
                      ks::method<removeCooperatingObjectStore>("removeCooperatingObjectStore:"),
                      ks::method<userInfo>("userInfo"),
                      ks::method<setUserInfo>("setUserInfo:"),
                      ks::method<objectStoreForGlobalID>("objectStoreForGlobalID:"),
                      ks::method<objectStoreForObject>("objectStoreForObject:"),
                      ks::method<objectStoreForFetchSpecification>("objectStoreForFetchSpecification:"),
                      ks::method<objectStoreForEntityNamed>("objectStoreForEntityNamed:"),
                      ks::method<requestStore>("requestStoreForGlobalID:fetchSpecification:object:"),
                      ks::method<forwardUpdate>("forwardUpdateForObject:changes:"),
                      ks::method<valuesForKeys>("valuesForKeys:object:"),
                      ks::method<objectsChangedInSubStore>("_objectsChangedInSubStore:"),
                      ks::method<invalidatedAllObjectsInSubStore>("_invalidatedAllObjectsInSubStore:"),
                  },
                  {
                      ks::method<initialize>("initialize"),
                      ks::method<defaultCoordinator>("defaultCoordinator"),
                      ks::method<setDefaultCoordinator>("setDefaultCoordinator:"),
                  },
                  {
                      ks::ivar<&M::_sources>("_sources"),
                      ks::ivar<&M::_userInfo>("_userInfo"),
                      ks::ivar<&M::_sourcesLock>("_sourcesLock"),
                  });
