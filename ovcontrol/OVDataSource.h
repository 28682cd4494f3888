// OVDataSource, the interface through which a display group gets the
// objects it shows and hands back the objects its user creates and deletes.
// The abstract class answers neutrally (no objects, no context, no
// deletion) and raises for the operations every kind must define; the
// kinds here are OVArrayDataSource, OVDetailDataSource and
// OVProxyDataSource, and the database layer adds its own.
//
//   id created = source->createObject();   // inserted into source->editingContext() only
//   source->insertObject(created);          // the display group adds it to the source itself
#pragma once

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSString;
struct OVClassDescription;
struct OVEditingContext;

struct OVDataSource : KSObject {
  KS_CLASS_FACE(OVDataSource)

  // A new instance of classDescriptionForObjects, inserted into the
  // editing context (not into the data source); nil when none is made.
  id createObject() { return ks::send<id>(this, ks::sel<"createObject">()); }
  void insertObject(id object) { ks::send<void>(this, ks::sel<"insertObject:">(), object); }
  void deleteObject(id object) { ks::send<void>(this, ks::sel<"deleteObject:">(), object); }
  KSArray* fetchObjects() { return ks::send<KSArray*>(this, ks::sel<"fetchObjects">()); }
  OVEditingContext* editingContext() { return ks::send<OVEditingContext*>(this, ks::sel<"editingContext">()); }
  void qualifyWithRelationshipKey_ofObject(KSString* key, id object) {
    ks::send<void>(this, ks::sel<"qualifyWithRelationshipKey:ofObject:">(), key, object);
  }
  // An autoreleased data source over the relationship key of this one's objects.
  OVDataSource* dataSourceQualifiedByKey(KSString* key) {
    return ks::send<OVDataSource*>(this, ks::sel<"dataSourceQualifiedByKey:">(), key);
  }
  OVClassDescription* classDescriptionForObjects() {
    return ks::send<OVClassDescription*>(this, ks::sel<"classDescriptionForObjects">());
  }
  BOOL canDelete() { return ks::send<BOOL>(this, ks::sel<"canDelete">()); }
  id coerceValue_forKey(id value, KSString* key) {
    return ks::send<id>(this, ks::sel<"coerceValue:forKey:">(), value, key);
  }
};
