// OVCooperatingObjectStore, the abstract store a coordinator routes to: it
// tells which global IDs, objects and fetch specifications it owns, and
// takes part in the coordinator's save in phases ending in a commit or a
// rollback. It keeps no state; every operation here is abstract.
#pragma once

#include "ovcontrol/OVObjectStore.h"

struct KSArray;
struct KSDictionary;
struct OVObjectStoreCoordinator;

struct OVCooperatingObjectStore : OVObjectStore {
  KS_CLASS_FACE(OVCooperatingObjectStore)

  BOOL ownsGlobalID(OVGlobalID* gid) { return ks::send<BOOL>(this, ks::sel<"ownsGlobalID:">(), gid); }
  BOOL ownsObject(id object) { return ks::send<BOOL>(this, ks::sel<"ownsObject:">(), object); }
  // fetchSpecification is an OVFetchSpecification.
  BOOL handlesFetchSpecification(id fetchSpecification) {
    return ks::send<BOOL>(this, ks::sel<"handlesFetchSpecification:">(), fetchSpecification);
  }
  // Save phase 1: learn what the save involves.
  void prepareForSaveWithCoordinator_editingContext(OVObjectStoreCoordinator* coordinator, OVEditingContext* ec) {
    ks::send<void>(this, ks::sel<"prepareForSaveWithCoordinator:editingContext:">(), coordinator, ec);
  }
  // Save phase 2: record the context's changes that concern this store.
  void recordChangesInEditingContext() { ks::send<void>(this, ks::sel<"recordChangesInEditingContext">()); }
  // A change of one of this store's objects, forwarded by another store.
  void recordUpdateForObject_changes(id object, KSDictionary* changes) {
    ks::send<void>(this, ks::sel<"recordUpdateForObject:changes:">(), object, changes);
  }
  // Save phase 3: carry the recorded changes out, not yet final.
  void performChanges() { ks::send<void>(this, ks::sel<"performChanges">()); }
  void commitChanges() { ks::send<void>(this, ks::sel<"commitChanges">()); }
  void rollbackChanges() { ks::send<void>(this, ks::sel<"rollbackChanges">()); }
  KSDictionary* valuesForKeys_object(KSArray* keys, id object) {
    return ks::send<KSDictionary*>(this, ks::sel<"valuesForKeys:object:">(), keys, object);
  }
};
