// OVObjectStore, the abstract class of everything that hands out persistent
// objects and takes their changes back (editing contexts, the coordinator,
// the database layer's contexts), with the notifications stores post when
// objects change under them and the user-info keys of those notifications.
// The class keeps no state; its operations are abstract but for three.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSDictionary;
struct KSMutableDictionary;
struct KSString;
struct OVEditingContext;
struct OVGlobalID;

extern "C" {
// Posted by a store (the store as object): arrays of global IDs under the
// four keys below, only those that apply.
extern KSString* const OVObjectsChangedInStoreNotification;
// Posted by a store (the store as object, no user info) once all its objects were invalidated.
extern KSString* const OVInvalidatedAllObjectsInStoreNotification;
// Posted with no object after temporary global IDs were replaced: old ID to new.
extern KSString* const OVGlobalIDChangedNotification;
extern KSString* const OVInsertedKey;     // "inserted"
extern KSString* const OVUpdatedKey;      // "updated"
extern KSString* const OVDeletedKey;      // "deleted"
extern KSString* const OVInvalidatedKey;  // "invalidated": their data must be fetched again
// Exported for callers that name it; nothing here reads or writes it.
extern KSString* const _OVECNotificationSelectorKey;
}

struct OVObjectStore : KSObject {
  KS_CLASS_FACE(OVObjectStore)

  // The object for gid registered in ec: an existing registration, a fault
  // that fetches on first use, or an initialized object.
  id faultForGlobalID_editingContext(OVGlobalID* gid, OVEditingContext* ec) {
    return ks::send<id>(this, ks::sel<"faultForGlobalID:editingContext:">(), gid, ec);
  }
  id faultForRawRow_entityNamed_editingContext(KSDictionary* row, KSString* entityName, OVEditingContext* ec) {
    return ks::send<id>(this, ks::sel<"faultForRawRow:entityNamed:editingContext:">(), row, entityName, ec);
  }
  // An array fault for the destination objects of a to-many relationship.
  KSArray* arrayFaultWithSourceGlobalID_relationshipName_editingContext(OVGlobalID* gid, KSString* name,
                                                                        OVEditingContext* ec) {
    return ks::send<KSArray*>(this, ks::sel<"arrayFaultWithSourceGlobalID:relationshipName:editingContext:">(), gid,
                              name, ec);
  }
  // Fills object's properties from the store's data.
  void initializeObject_withGlobalID_editingContext(id object, OVGlobalID* gid, OVEditingContext* ec) {
    ks::send<void>(this, ks::sel<"initializeObject:withGlobalID:editingContext:">(), object, gid, ec);
  }
  // ec no longer holds the object; does nothing unless a store overrides it.
  void editingContext_didForgetObjectWithGlobalID(OVEditingContext* ec, OVGlobalID* gid) {
    ks::send<void>(this, ks::sel<"editingContext:didForgetObjectWithGlobalID:">(), ec, gid);
  }
  // A new mutable dictionary filled through initializeObject:withGlobalID:editingContext:.
  KSMutableDictionary* propertiesForObjectWithGlobalID_editingContext(OVGlobalID* gid, OVEditingContext* ec) {
    return ks::send<KSMutableDictionary*>(this, ks::sel<"propertiesForObjectWithGlobalID:editingContext:">(), gid,
                                          ec);
  }
  KSArray* objectsForSourceGlobalID_relationshipName_editingContext(OVGlobalID* gid, KSString* name,
                                                                    OVEditingContext* ec) {
    return ks::send<KSArray*>(this, ks::sel<"objectsForSourceGlobalID:relationshipName:editingContext:">(), gid,
                              name, ec);
  }
  void refaultObject_withGlobalID_editingContext(id object, OVGlobalID* gid, OVEditingContext* ec) {
    ks::send<void>(this, ks::sel<"refaultObject:withGlobalID:editingContext:">(), object, gid, ec);
  }
  // Makes ec's inserted, updated and deleted objects permanent; failures raise.
  void saveChangesInEditingContext(OVEditingContext* ec) {
    ks::send<void>(this, ks::sel<"saveChangesInEditingContext:">(), ec);
  }
  // fetchSpecification is an OVFetchSpecification.
  KSArray* objectsWithFetchSpecification_editingContext(id fetchSpecification, OVEditingContext* ec) {
    return ks::send<KSArray*>(this, ks::sel<"objectsWithFetchSpecification:editingContext:">(), fetchSpecification,
                              ec);
  }
  BOOL isObjectLockedWithGlobalID_editingContext(OVGlobalID* gid, OVEditingContext* ec) {
    return ks::send<BOOL>(this, ks::sel<"isObjectLockedWithGlobalID:editingContext:">(), gid, ec);
  }
  void lockObjectWithGlobalID_editingContext(OVGlobalID* gid, OVEditingContext* ec) {
    ks::send<void>(this, ks::sel<"lockObjectWithGlobalID:editingContext:">(), gid, ec);
  }
  // Stores post OVObjectsChangedInStoreNotification with the IDs under OVInvalidatedKey.
  void invalidateObjectsWithGlobalIDs(KSArray* gids) {
    ks::send<void>(this, ks::sel<"invalidateObjectsWithGlobalIDs:">(), gids);
  }
  // Stores post OVInvalidatedAllObjectsInStoreNotification.
  void invalidateAllObjects() { ks::send<void>(this, ks::sel<"invalidateAllObjects">()); }
};
