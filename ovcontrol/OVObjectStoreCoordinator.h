// OVObjectStoreCoordinator, the object store at the root of every
// editing-context tree by default: it owns no data, routes each request to
// the cooperating store that owns the global ID, object or fetch (asking for a missing store by notification), re-posts its
// stores' notifications under its own name and saves across all stores in
// phases. _sources never holds the same store twice (identity).
//
//   OVObjectStoreCoordinator* coordinator = OVObjectStoreCoordinator::class_()->defaultCoordinator();
//   coordinator->addCooperatingObjectStore(store);  // the latest added is asked first
#pragma once

#include "ovcontrol/OVObjectStore.h"
#include "ovcontrol/OVSpinLock.h"

struct KSArray;
struct KSDictionary;
struct KSMutableArray;
struct KSNotification;
struct OVCooperatingObjectStore;
struct OVModelGroup;

extern "C" {
// Posted with the coordinator as object, no user info.
extern KSString* const OVCooperatingObjectStoreWasAdded;
extern KSString* const OVCooperatingObjectStoreWasRemoved;
// Posted with the coordinator as object when no store owns a request; the
// user info holds "globalID", "fetchSpecification" or "object" as given.
// Observers add a store before they return.
extern KSString* const OVCooperatingObjectStoreNeeded;
}

struct OVObjectStoreCoordinator : OVObjectStore {
  template <class Self>
  struct Meta : OVObjectStore::Meta<Self> {
    // Created with new on first use when none was set.
    Self* defaultCoordinator() { return ks::send<Self*>(this, ks::sel<"defaultCoordinator">()); }
    void setDefaultCoordinator(OVObjectStoreCoordinator* coordinator) {
      ks::send<void>(this, ks::sel<"setDefaultCoordinator:">(), coordinator);
    }
  };
  KS_CLASS_FACE(OVObjectStoreCoordinator)

  KSMutableArray* _sources;  // owned: cooperating stores in the order added
  KSDictionary* _userInfo;   // retained
  OVSpinLock _sourcesLock;   // guards swapping _sources; taken only once multithreaded

  // The list as it stood, in the order the stores were added; later adds
  // and removes do not change it.
  KSArray* cooperatingObjectStores() { return ks::send<KSArray*>(this, ks::sel<"cooperatingObjectStores">()); }
  void addCooperatingObjectStore(OVCooperatingObjectStore* store) {
    ks::send<void>(this, ks::sel<"addCooperatingObjectStore:">(), store);
  }
  void removeCooperatingObjectStore(OVCooperatingObjectStore* store) {
    ks::send<void>(this, ks::sel<"removeCooperatingObjectStore:">(), store);
  }
  KSDictionary* userInfo() { return ks::send<KSDictionary*>(this, ks::sel<"userInfo">()); }
  void setUserInfo(KSDictionary* info) { ks::send<void>(this, ks::sel<"setUserInfo:">(), info); }

  // The store that claims the argument (the latest added first), asking for
  // one by notification after each unanswered pass; nil after two.
  OVCooperatingObjectStore* objectStoreForGlobalID(OVGlobalID* gid) {
    return ks::send<OVCooperatingObjectStore*>(this, ks::sel<"objectStoreForGlobalID:">(), gid);
  }
  OVCooperatingObjectStore* objectStoreForObject(id object) {
    return ks::send<OVCooperatingObjectStore*>(this, ks::sel<"objectStoreForObject:">(), object);
  }
  // fetchSpecification is an OVFetchSpecification.
  OVCooperatingObjectStore* objectStoreForFetchSpecification(id fetchSpecification) {
    return ks::send<OVCooperatingObjectStore*>(this, ks::sel<"objectStoreForFetchSpecification:">(),
                                               fetchSpecification);
  }
  OVCooperatingObjectStore* objectStoreForEntityNamed(KSString* entityName) {
    return ks::send<OVCooperatingObjectStore*>(this, ks::sel<"objectStoreForEntityNamed:">(), entityName);
  }
  // Posts OVCooperatingObjectStoreNeeded; each argument may be nil.
  void requestStoreForGlobalID_fetchSpecification_object(OVGlobalID* gid, id fetchSpecification, id object) {
    ks::send<void>(this, ks::sel<"requestStoreForGlobalID:fetchSpecification:object:">(), gid, fetchSpecification,
                   object);
  }
  // Hands a change of another store's object to that store.
  void forwardUpdateForObject_changes(id object, KSDictionary* changes) {
    ks::send<void>(this, ks::sel<"forwardUpdateForObject:changes:">(), object, changes);
  }
  KSDictionary* valuesForKeys_object(KSArray* keys, id object) {
    return ks::send<KSDictionary*>(this, ks::sel<"valuesForKeys:object:">(), keys, object);
  }
  void _objectsChangedInSubStore(KSNotification* notification) {
    ks::send<void>(this, ks::sel<"_objectsChangedInSubStore:">(), notification);
  }
  void _invalidatedAllObjectsInSubStore(KSNotification* notification) {
    ks::send<void>(this, ks::sel<"_invalidatedAllObjectsInSubStore:">(), notification);
  }

  // From the category OVModelGroup (ovaccess): the model group kept under
  // "OVModelGroup" in the user info; without one, the default group, stored
  // there on first use.
  OVModelGroup* modelGroup() { return ks::send<OVModelGroup*>(this, ks::sel<"modelGroup">()); }
  void setModelGroup(OVModelGroup* group) { ks::send<void>(this, ks::sel<"setModelGroup:">(), group); }
};
