// OVClassDescription, what the control layer knows of a class of persistent
// objects, and the process-wide registry that finds one by class or entity
// name. The abstract class answers neutrally (no keys, valid, no formatter);
// concrete descriptions come from the model, which registers them when the
// "needed" notifications ask. A registry entry is a description or the shared
// placeholder that remembers "none"; lookups never answer the placeholder.
//
//   OVClassDescription* d = OVClassDescription::class_()->classDescriptionForClass(cls);   // nil when none
//   KSString* title = d->displayNameForKey(ks::str<"zipCode">());                          // "Zip Code"
#pragma once

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSFormatter;
struct KSMutableArray;
struct KSRecursiveLock;
struct KSString;

extern "C" {
// Posted with the class as object when no description of it is known; the
// older name OVClassDescriptionNeededNotification names the same notification.
extern KSString* const OVClassDescriptionNeededForClassNotification;
extern KSString* OVClassDescriptionNeededNotification;
// Posted with the entity name as object.
extern KSString* const OVClassDescriptionNeededForEntityNameNotification;
// Guards the registry and the class delegate; nil while the process has one thread.
extern KSRecursiveLock* _OVClassDescriptionLock;
}

// The answers of deleteRuleForRelationshipKey:.
enum : uint32_t {
  OVDeleteRuleNullify = 0,
  OVDeleteRuleCascade = 1,
  OVDeleteRuleDeny = 2,
  OVDeleteRuleNoAction = 3,
};

struct OVClassDescription : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // Stores description under cls (unless nil) and under its entity name
    // (unless nil); a later registration replaces an earlier one.
    void registerClassDescription_forClass(OVClassDescription* description, Class cls) {
      ks::send<void>(this, ks::sel<"registerClassDescription:forClass:">(), description, cls);
    }
    // Forgets every description and every remembered "none".
    void invalidateClassDescriptionCache() { ks::send<void>(this, ks::sel<"invalidateClassDescriptionCache">()); }
    OVClassDescription* classDescriptionForClass(Class cls) {
      return ks::send<OVClassDescription*>(this, ks::sel<"classDescriptionForClass:">(), cls);
    }
    OVClassDescription* classDescriptionForEntityName(KSString* name) {
      return ks::send<OVClassDescription*>(this, ks::sel<"classDescriptionForEntityName:">(), name);
    }
    // The delegate is not retained.
    void setClassDelegate(id delegate) { ks::send<void>(this, ks::sel<"setClassDelegate:">(), delegate); }
    id classDelegate() { return ks::send<id>(this, ks::sel<"classDelegate">()); }
    // Outdated names of the two above; each logs once that it is outdated.
    void setDelegate(id delegate) { ks::send<void>(this, ks::sel<"setDelegate:">(), delegate); }
    id delegate() { return ks::send<id>(this, ks::sel<"delegate">()); }
  };
  KS_CLASS_FACE(OVClassDescription)

  KSString* entityName() { return ks::send<KSString*>(this, ks::sel<"entityName">()); }
  OVClassDescription* superClassDescription() {
    return ks::send<OVClassDescription*>(this, ks::sel<"superClassDescription">());
  }
  KSArray* attributeKeys() { return ks::send<KSArray*>(this, ks::sel<"attributeKeys">()); }
  KSArray* toOneRelationshipKeys() { return ks::send<KSArray*>(this, ks::sel<"toOneRelationshipKeys">()); }
  KSArray* toManyRelationshipKeys() { return ks::send<KSArray*>(this, ks::sel<"toManyRelationshipKeys">()); }
  KSArray* allAttributeKeys() { return ks::send<KSArray*>(this, ks::sel<"allAttributeKeys">()); }
  KSArray* allToOneRelationshipKeys() { return ks::send<KSArray*>(this, ks::sel<"allToOneRelationshipKeys">()); }
  KSArray* allToManyRelationshipKeys() { return ks::send<KSArray*>(this, ks::sel<"allToManyRelationshipKeys">()); }
  // A new autoreleased array: attribute keys, then to-one keys, then to-many keys.
  KSMutableArray* classPropertyKeys() { return ks::send<KSMutableArray*>(this, ks::sel<"classPropertyKeys">()); }
  KSString* inverseForRelationshipKey(KSString* key) {
    return ks::send<KSString*>(this, ks::sel<"inverseForRelationshipKey:">(), key);
  }
  uint32_t deleteRuleForRelationshipKey(KSString* key) {
    return ks::send<uint32_t>(this, ks::sel<"deleteRuleForRelationshipKey:">(), key);
  }
  BOOL ownsDestinationObjectsForRelationshipKey(KSString* key) {
    return ks::send<BOOL>(this, ks::sel<"ownsDestinationObjectsForRelationshipKey:">(), key);
  }
  OVClassDescription* classDescriptionForDestinationKey(KSString* key) {
    return ks::send<OVClassDescription*>(this, ks::sel<"classDescriptionForDestinationKey:">(), key);
  }
  id createInstanceWithEditingContext_globalID_zone(id editingContext, id globalID, KSZone* zone) {
    return ks::send<id>(this, ks::sel<"createInstanceWithEditingContext:globalID:zone:">(), editingContext, globalID,
                        zone);
  }
  // nil when valid, else the exception that says why not.
  id validateValue_forKey(id* value, KSString* key) {
    return ks::send<id>(this, ks::sel<"validateValue:forKey:">(), value, key);
  }
  id validateObjectForSave(id object) { return ks::send<id>(this, ks::sel<"validateObjectForSave:">(), object); }
  id validateObjectForDelete(id object) { return ks::send<id>(this, ks::sel<"validateObjectForDelete:">(), object); }
  KSFormatter* defaultFormatterForKey(KSString* key) {
    return ks::send<KSFormatter*>(this, ks::sel<"defaultFormatterForKey:">(), key);
  }
  KSFormatter* defaultFormatterForKeyPath(KSString* path) {
    return ks::send<KSFormatter*>(this, ks::sel<"defaultFormatterForKeyPath:">(), path);
  }
  // The description at the end of path; the receiver where the walk finds none.
  OVClassDescription* classDescriptionForKeyPath(KSString* path) {
    return ks::send<OVClassDescription*>(this, ks::sel<"classDescriptionForKeyPath:">(), path);
  }
  void awakeObject_fromFetchInEditingContext(id object, id editingContext) {
    ks::send<void>(this, ks::sel<"awakeObject:fromFetchInEditingContext:">(), object, editingContext);
  }
  // Gives every to-many key of object that holds nil an empty array.
  void awakeObject_fromInsertionInEditingContext(id object, id editingContext) {
    ks::send<void>(this, ks::sel<"awakeObject:fromInsertionInEditingContext:">(), object, editingContext);
  }
  // Applies the nullify and cascade rules of object's relationships.
  void propagateDeleteForObject_editingContext(id object, id editingContext) {
    ks::send<void>(this, ks::sel<"propagateDeleteForObject:editingContext:">(), object, editingContext);
  }
  // The key as a title: firstName gives "First Name".
  KSString* displayNameForKey(KSString* key) {
    return ks::send<KSString*>(this, ks::sel<"displayNameForKey:">(), key);
  }
  // At most 60 characters of object's attribute values, dates and data left out.
  KSString* userPresentableDescriptionForObject(id object) {
    return ks::send<KSString*>(this, ks::sel<"userPresentableDescriptionForObject:">(), object);
  }
};
