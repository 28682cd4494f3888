// OVDatabase, one database server as reached through one adaptor: the models
// it serves, the database contexts working on it (never retained), the
// snapshot table they all share and the per-entity result caches. A snapshot
// is the immutable row dictionary last fetched or saved for a global ID; its
// record lives while it has a snapshot or a reference count above zero, and
// goes silently with its last reference.
//
//   OVDatabase* db = OVDatabase::class_()->alloc()->initWithModel(model);
//   db->recordSnapshot_forGlobalID(row, gid);
//   db->incrementSnapshotCountForGlobalID(gid);   // an object now uses it
//   db->decrementSnapshotCountForGlobalID(gid);   // the last one: it goes
//
// The database takes no lock: every caller reaches it under the global
// object-store lock, and even the reads move the one-entry lookup cache.
#pragma once

#include <cstdint>

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSDictionary;
struct KSHashTable;
struct KSMutableArray;
struct KSMutableDictionary;
struct KSNotification;
struct KSString;
struct OVAdaptor;
struct OVEntity;
struct OVGlobalID;
struct OVModel;

// One entry of the snapshot table, owned by the database (default zone) and
// freed when it leaves the table. Keyed by its global ID (equal by isEqual:).
struct _OVSnapshotRecord {
  OVGlobalID* globalID;           // retained
  KSDictionary* snapshot;         // retained; nil while kept only for its count or to-many snapshots
  KSMutableDictionary* toMany;    // retained; relationship name -> KSArray of global IDs (or OVNull); nil until first
  uint32_t count;                 // references held by objects, result caches and fetches
};
KS_ENCODE_STRUCT(_OVSnapshotRecord, "{_OVSnapshotRecord=@@@I}");

struct OVDatabase : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // Turns snapshot reference counting off for every database, for the
    // rest of the process; nothing turns it on again.
    void disableSnapshotRefCounting() { ks::send<void>(this, ks::sel<"disableSnapshotRefCounting">()); }
  };
  KS_CLASS_FACE(OVDatabase)

  KSMutableArray* _registeredContexts;  // KSValue wrappers of the contexts, never retaining
  KSHashTable* _snapshots;              // _OVSnapshotRecord by global ID
  KSMutableArray* _models;              // in the order added
  KSMutableDictionary* _entityCache;    // entity name -> KSArray of global IDs; nil until the first cache
  OVAdaptor* _adaptor;                  // retained
  _OVSnapshotRecord* _rec;              // the last lookup's answer; cleared on every removal
  _OVSnapshotRecord* _spareRecord;      // made for a probe that found its global ID recorded; for the next probe

  // ---- Creation and models.
  OVDatabase* initWithAdaptor(OVAdaptor* adaptor) {
    return ks::send<OVDatabase*>(this, ks::sel<"initWithAdaptor:">(), adaptor);
  }
  OVDatabase* initWithModel(OVModel* model) {
    return ks::send<OVDatabase*>(this, ks::sel<"initWithModel:">(), model);
  }
  OVAdaptor* adaptor() { return ks::send<OVAdaptor*>(this, ks::sel<"adaptor">()); }
  KSArray* models() { return ks::send<KSArray*>(this, ks::sel<"models">()); }
  void addModel(OVModel* model) { ks::send<void>(this, ks::sel<"addModel:">(), model); }
  BOOL addModelIfCompatible(OVModel* model) { return ks::send<BOOL>(this, ks::sel<"addModelIfCompatible:">(), model); }
  void removeModel(OVModel* model) { ks::send<void>(this, ks::sel<"removeModel:">(), model); }
  OVEntity* entityNamed(KSString* name) { return ks::send<OVEntity*>(this, ks::sel<"entityNamed:">(), name); }
  OVEntity* entityForObject(id object) { return ks::send<OVEntity*>(this, ks::sel<"entityForObject:">(), object); }
  BOOL hasOpenChannels() { return ks::send<BOOL>(this, ks::sel<"hasOpenChannels">()); }

  // ---- Database contexts (any object answering database with the receiver).
  void registerContext(id context) { ks::send<void>(this, ks::sel<"registerContext:">(), context); }
  void unregisterContext(id context) { ks::send<void>(this, ks::sel<"unregisterContext:">(), context); }
  KSArray* registeredContexts() { return ks::send<KSArray*>(this, ks::sel<"registeredContexts">()); }
  uint32_t _indexOfRegisteredContext(id context) {
    return ks::send<uint32_t>(this, ks::sel<"_indexOfRegisteredContext:">(), context);
  }

  // ---- Snapshots.
  void recordSnapshot_forGlobalID(KSDictionary* snapshot, OVGlobalID* gid) {
    ks::send<void>(this, ks::sel<"recordSnapshot:forGlobalID:">(), snapshot, gid);
  }
  void recordSnapshots(KSDictionary* snapshots) { ks::send<void>(this, ks::sel<"recordSnapshots:">(), snapshots); }
  void recordToManySnapshots(KSDictionary* snapshots) {
    ks::send<void>(this, ks::sel<"recordToManySnapshots:">(), snapshots);
  }
  // globalIDs may be an array or OVNull (not recorded yet).
  void recordSnapshot_forSourceGlobalID_relationshipName(id globalIDs, OVGlobalID* gid, KSString* name) {
    ks::send<void>(this, ks::sel<"recordSnapshot:forSourceGlobalID:relationshipName:">(), globalIDs, gid, name);
  }
  KSDictionary* snapshotForGlobalID(OVGlobalID* gid) {
    return ks::send<KSDictionary*>(this, ks::sel<"snapshotForGlobalID:">(), gid);
  }
  KSArray* snapshotForSourceGlobalID_relationshipName(OVGlobalID* gid, KSString* name) {
    return ks::send<KSArray*>(this, ks::sel<"snapshotForSourceGlobalID:relationshipName:">(), gid, name);
  }
  KSDictionary* snapshots() { return ks::send<KSDictionary*>(this, ks::sel<"snapshots">()); }
  void forgetSnapshotForGlobalID(OVGlobalID* gid) {
    ks::send<void>(this, ks::sel<"forgetSnapshotForGlobalID:">(), gid);
  }
  void forgetSnapshotsForGlobalIDs(KSArray* gids) {
    ks::send<void>(this, ks::sel<"forgetSnapshotsForGlobalIDs:">(), gids);
  }
  void forgetAllSnapshots() { ks::send<void>(this, ks::sel<"forgetAllSnapshots">()); }
  void _forgetSnapshotForGlobalID(OVGlobalID* gid) {
    ks::send<void>(this, ks::sel<"_forgetSnapshotForGlobalID:">(), gid);
  }
  void incrementSnapshotCountForGlobalID(OVGlobalID* gid) {
    ks::send<void>(this, ks::sel<"incrementSnapshotCountForGlobalID:">(), gid);
  }
  void decrementSnapshotCountForGlobalID(OVGlobalID* gid) {
    ks::send<void>(this, ks::sel<"decrementSnapshotCountForGlobalID:">(), gid);
  }

  // ---- Result caches: the global IDs of all rows of an entity.
  KSArray* resultCacheForEntityNamed(KSString* name) {
    return ks::send<KSArray*>(this, ks::sel<"resultCacheForEntityNamed:">(), name);
  }
  void setResultCache_forEntityNamed(KSArray* gids, KSString* name) {
    ks::send<void>(this, ks::sel<"setResultCache:forEntityNamed:">(), gids, name);
  }
  void invalidateResultCacheForEntityNamed(KSString* name) {
    ks::send<void>(this, ks::sel<"invalidateResultCacheForEntityNamed:">(), name);
  }
  void invalidateResultCache() { ks::send<void>(this, ks::sel<"invalidateResultCache">()); }

  // ---- The OVGlobalIDChangedNotification observer: records move to the new global IDs.
  void _globalIDChanged(KSNotification* notification) {
    ks::send<void>(this, ks::sel<"_globalIDChanged:">(), notification);
  }
};
