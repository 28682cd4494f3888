// KSObject, the root of almost every class. An instance holds nothing but
// its class pointer; its reference count beyond the first lives in the side
// table of KSExtraRefCount.h. The face lists both sides of the root's
// protocol; the class side lives in Meta, so KSArray::class_()->alloc()
// allocates a KSArray and answers it as a KSArray*. init, retain and
// autorelease come typed from KS_CLASS_FACE; copy and mutableCopy answer
// id here and the immutable and mutable face in each cluster's face.
#pragma once

#include "runtime/ks_runtime.h"

struct KXZone;
typedef KXZone KSZone;

struct KSString;
struct KSMutableString;
struct KSArray;
struct KSDictionary;
struct KSInvocation;
struct KSMethodSignature;
struct KSCoder;
struct KSData;

struct KSObject : obrt_object {
  template <class Self>
  struct Meta : obrt_class {
    Self* alloc() { return ks::send<Self*>(this, ks::sel<"alloc">()); }
    Self* allocWithZone(KSZone* zone) { return ks::send<Self*>(this, ks::sel<"allocWithZone:">(), zone); }
    Self* new_() { return ks::send<Self*>(this, ks::sel<"new">()); }
    Class superclass() { return ks::send<Class>(this, ks::sel<"superclass">()); }
    KSString* description() { return ks::send<KSString*>(this, ks::sel<"description">()); }
    BOOL isKindOfClass(Class cls) { return ks::send<BOOL>(this, ks::sel<"isKindOfClass:">(), cls); }
    BOOL isAncestorOfObject(id object) { return ks::send<BOOL>(this, ks::sel<"isAncestorOfObject:">(), object); }
    BOOL respondsToSelector(SEL sel) { return ks::send<BOOL>(this, ks::sel<"respondsToSelector:">(), sel); }
    BOOL instancesRespondToSelector(SEL sel) {
      return ks::send<BOOL>(this, ks::sel<"instancesRespondToSelector:">(), sel);
    }
    IMP instanceMethodForSelector(SEL sel) { return ks::send<IMP>(this, ks::sel<"instanceMethodForSelector:">(), sel); }
    BOOL instancesImplementSelector(SEL sel) {
      return ks::send<BOOL>(this, ks::sel<"instancesImplementSelector:">(), sel);
    }
    KSMethodSignature* instanceMethodSignatureForSelector(SEL sel) {
      return ks::send<KSMethodSignature*>(this, ks::sel<"instanceMethodSignatureForSelector:">(), sel);
    }
    Class poseAsClass(Class cls) { return ks::send<Class>(this, ks::sel<"poseAsClass:">(), cls); }
    int version() { return ks::send<int>(this, ks::sel<"version">()); }
    void setVersion(int version) { ks::send<void>(this, ks::sel<"setVersion:">(), version); }
    // A dump of cls's record and its superclasses' (a debugging aid).
    KSMutableString* detailedDescriptionForClass(Class cls) {
      return ks::send<KSMutableString*>(this, ks::sel<"detailedDescriptionForClass:">(), cls);
    }
    // From the category KSDelayedPerforming (keelson/os): removes the
    // current thread's pending delayed performs of target, selector and object.
    void cancelPreviousPerformRequestsWithTarget_selector_object(id target, SEL sel, id object) {
      ks::send<void>(this, ks::sel<"cancelPreviousPerformRequestsWithTarget:selector:object:">(), target, sel, object);
    }
    // From the category OVKeyValueCoding (ovcontrol): whether key-value
    // coding may bind to instance variables, whether the stored operations
    // use their own search orders, and emptying the binding cache.
    BOOL accessInstanceVariablesDirectly() { return ks::send<BOOL>(this, ks::sel<"accessInstanceVariablesDirectly">()); }
    BOOL useStoredAccessor() { return ks::send<BOOL>(this, ks::sel<"useStoredAccessor">()); }
    void flushAllKeyBindings() { ks::send<void>(this, ks::sel<"flushAllKeyBindings">()); }
    void flushClassKeyBindings() { ks::send<void>(this, ks::sel<"flushClassKeyBindings">()); }

    // From the web library's category VLExtensions (velora/server).
    // Whether cls is above the receiver in its superclass chain.
    BOOL _inheritsFrom(Class cls) { return ks::send<BOOL>(this, ks::sel<"_inheritsFrom:">(), cls); }
    Class _classFromString(KSString* name) { return ks::send<Class>(this, ks::sel<"_classFromString:">(), name); }
    // Whether the class's own method lists define sel (inherited ones do not count).
    BOOL _implementsInstanceMethod(SEL sel) {
      return ks::send<BOOL>(this, ks::sel<"_implementsInstanceMethod:">(), sel);
    }
    BOOL _implementsClassMethod(SEL sel) { return ks::send<BOOL>(this, ks::sel<"_implementsClassMethod:">(), sel); }

    // From the category OVDeallocNotification (ovcontrol): subscriber hears
    // objectDeallocated: for every instance of the class or a subclass freed
    // from now on, just before the class's own dealloc runs.
    void registerObjectForDeallocNotification(id subscriber) {
      ks::send<void>(this, ks::sel<"registerObjectForDeallocNotification:">(), subscriber);
    }
    // From the category OVCustomClassArchiving (ovaccess): the object an
    // archive holds, as a value factory of attributes stored as archives.
    id objectWithArchiveData(KSData* data) { return ks::send<id>(this, ks::sel<"objectWithArchiveData:">(), data); }
  };
  KS_CLASS_FACE(KSObject)

  id copy() { return ks::send<id>(this, ks::sel<"copy">()); }
  id mutableCopy() { return ks::send<id>(this, ks::sel<"mutableCopy">()); }
  id copyWithZone(KSZone* zone) { return ks::send<id>(this, ks::sel<"copyWithZone:">(), zone); }
  id mutableCopyWithZone(KSZone* zone) { return ks::send<id>(this, ks::sel<"mutableCopyWithZone:">(), zone); }
  void release() { ks::send<void>(this, ks::sel<"release">()); }
  uint32_t retainCount() { return ks::send<uint32_t>(this, ks::sel<"retainCount">()); }
  void dealloc() { ks::send<void>(this, ks::sel<"dealloc">()); }
  id self() { return ks::send<id>(this, ks::sel<"self">()); }
  Class getClass() { return ks::send<Class>(this, ks::sel<"class">()); }
  Class superclass() { return ks::send<Class>(this, ks::sel<"superclass">()); }
  BOOL isKindOfClass(Class cls) { return ks::send<BOOL>(this, ks::sel<"isKindOfClass:">(), cls); }
  BOOL isMemberOfClass(Class cls) { return ks::send<BOOL>(this, ks::sel<"isMemberOfClass:">(), cls); }
  BOOL conformsToProtocol(Protocol* protocol) {
    return ks::send<BOOL>(this, ks::sel<"conformsToProtocol:">(), protocol);
  }
  BOOL respondsToSelector(SEL sel) { return ks::send<BOOL>(this, ks::sel<"respondsToSelector:">(), sel); }
  IMP methodForSelector(SEL sel) { return ks::send<IMP>(this, ks::sel<"methodForSelector:">(), sel); }
  BOOL implementsSelector(SEL sel) { return ks::send<BOOL>(this, ks::sel<"implementsSelector:">(), sel); }
  obrt_method_description* methodDescriptionForSelector(SEL sel) {
    return ks::send<obrt_method_description*>(this, ks::sel<"methodDescriptionForSelector:">(), sel);
  }
  KSMethodSignature* methodSignatureForSelector(SEL sel) {
    return ks::send<KSMethodSignature*>(this, ks::sel<"methodSignatureForSelector:">(), sel);
  }
  id performSelector(SEL sel) { return ks::send<id>(this, ks::sel<"performSelector:">(), sel); }
  id performSelector_withObject(SEL sel, id object) {
    return ks::send<id>(this, ks::sel<"performSelector:withObject:">(), sel, object);
  }
  id performSelector_withObject_withObject(SEL sel, id a, id b) {
    return ks::send<id>(this, ks::sel<"performSelector:withObject:withObject:">(), sel, a, b);
  }
  void perform_withEachObjectInArray(SEL sel, KSArray* array) {
    ks::send<void>(this, ks::sel<"perform:withEachObjectInArray:">(), sel, array);
  }
  // From the category KSDelayedPerforming (keelson/os): a one-shot timer on
  // the current thread's loop, which holds the receiver and object until then.
  void performSelector_withObject_afterDelay(SEL sel, id object, double delay) {
    ks::send<void>(this, ks::sel<"performSelector:withObject:afterDelay:">(), sel, object, delay);
  }
  void performSelector_withObject_afterDelay_inModes(SEL sel, id object, double delay, KSArray* modes) {
    ks::send<void>(this, ks::sel<"performSelector:withObject:afterDelay:inModes:">(), sel, object, delay, modes);
  }
  // From the categories OVKeyPaths and OVObserverCenter (ovcontrol): key
  // paths split at their first dot, the bulk reads and writes (the null
  // object standing for nil in the dictionaries), and the change
  // announcement every persistent object sends itself before it changes.
  id valueForKeyPath(KSString* path) { return ks::send<id>(this, ks::sel<"valueForKeyPath:">(), path); }
  void takeValue_forKeyPath(id value, KSString* path) {
    ks::send<void>(this, ks::sel<"takeValue:forKeyPath:">(), value, path);
  }
  KSDictionary* valuesForKeys(KSArray* keys) { return ks::send<KSDictionary*>(this, ks::sel<"valuesForKeys:">(), keys); }
  void takeValuesFromDictionary(KSDictionary* values) {
    ks::send<void>(this, ks::sel<"takeValuesFromDictionary:">(), values);
  }
  void takeStoredValuesFromDictionary(KSDictionary* values) {
    ks::send<void>(this, ks::sel<"takeStoredValuesFromDictionary:">(), values);
  }
  void willChange() { ks::send<void>(this, ks::sel<"willChange">()); }
  void forwardInvocation(KSInvocation* invocation) {
    ks::send<void>(this, ks::sel<"forwardInvocation:">(), invocation);
  }
  void doesNotRecognizeSelector(SEL sel) { ks::send<void>(this, ks::sel<"doesNotRecognizeSelector:">(), sel); }
  KSString* description() { return ks::send<KSString*>(this, ks::sel<"description">()); }
  KSString* debugDescription() { return ks::send<KSString*>(this, ks::sel<"debugDescription">()); }
  uint32_t hash() { return ks::send<uint32_t>(this, ks::sel<"hash">()); }
  BOOL isEqual(id other) { return ks::send<BOOL>(this, ks::sel<"isEqual:">(), other); }
  BOOL isFault() { return ks::send<BOOL>(this, ks::sel<"isFault">()); }
  BOOL isProxy() { return ks::send<BOOL>(this, ks::sel<"isProxy">()); }
  KSZone* zone() { return ks::send<KSZone*>(this, ks::sel<"zone">()); }
  Class classForCoder() { return ks::send<Class>(this, ks::sel<"classForCoder">()); }
  id replacementObjectForCoder(KSCoder* coder) {
    return ks::send<id>(this, ks::sel<"replacementObjectForCoder:">(), coder);
  }
  id awakeAfterUsingCoder(KSCoder* coder) { return ks::send<id>(this, ks::sel<"awakeAfterUsingCoder:">(), coder); }
  // What a typed-stream archiver writes for the object (classForCoder and
  // replacementObjectForCoder: unless a class says otherwise).
  Class classForArchiver() { return ks::send<Class>(this, ks::sel<"classForArchiver">()); }
  id replacementObjectForArchiver(KSCoder* archiver) {
    return ks::send<id>(this, ks::sel<"replacementObjectForArchiver:">(), archiver);
  }
  void encodeWithCoder(KSCoder* coder) { ks::send<void>(this, ks::sel<"encodeWithCoder:">(), coder); }
  id initWithCoder(KSCoder* coder) { return ks::send<id>(this, ks::sel<"initWithCoder:">(), coder); }
  // ---- From the category OVKeyValueCoding (ovcontrol): reading and writing
  // a property by its key, the binding builders and the unbound-key hooks.
  id valueForKey(KSString* key) { return ks::send<id>(this, ks::sel<"valueForKey:">(), key); }
  id storedValueForKey(KSString* key) { return ks::send<id>(this, ks::sel<"storedValueForKey:">(), key); }
  void takeValue_forKey(id value, KSString* key) { ks::send<void>(this, ks::sel<"takeValue:forKey:">(), value, key); }
  void takeStoredValue_forKey(id value, KSString* key) {
    ks::send<void>(this, ks::sel<"takeStoredValue:forKey:">(), value, key);
  }
  id _ovkvcGetBindingForKey_useStoredAccessor(KSString* key, BOOL stored) {
    return ks::send<id>(this, ks::sel<"_ovkvcGetBindingForKey:useStoredAccessor:">(), key, stored);
  }
  id _ovkvcSetBindingForKey_useStoredAccessor(KSString* key, BOOL stored) {
    return ks::send<id>(this, ks::sel<"_ovkvcSetBindingForKey:useStoredAccessor:">(), key, stored);
  }
  id handleQueryWithUnboundKey(KSString* key) {
    return ks::send<id>(this, ks::sel<"handleQueryWithUnboundKey:">(), key);
  }
  void handleTakeValue_forUnboundKey(id value, KSString* key) {
    ks::send<void>(this, ks::sel<"handleTakeValue:forUnboundKey:">(), value, key);
  }
  void unableToSetNilForKey(KSString* key) { ks::send<void>(this, ks::sel<"unableToSetNilForKey:">(), key); }
  void flushKeyBindings() { ks::send<void>(this, ks::sel<"flushKeyBindings">()); }
  // From the category OVPrivateArchiving (ovcontrol).
  id _plistRepresentation() { return ks::send<id>(this, ks::sel<"_plistRepresentation">()); }
  id _initWithPlist(id plist) { return ks::send<id>(this, ks::sel<"_initWithPlist:">(), plist); }
  id _awakeFromPlist(id plist) { return ks::send<id>(this, ks::sel<"_awakeFromPlist:">(), plist); }

  // ---- From the web library's category VLExtensions (velora/server).
  void _subclassResponsibility(SEL sel) { ks::send<void>(this, ks::sel<"_subclassResponsibility:">(), sel); }
  void _notImplemented(SEL sel) { ks::send<void>(this, ks::sel<"_notImplemented:">(), sel); }
  // "key=value" items of a form, the value CGI-encoded.
  KSArray* _encodeAsCGIFormValuesForKey(KSString* key) {
    return ks::send<KSArray*>(this, ks::sel<"_encodeAsCGIFormValuesForKey:">(), key);
  }
  // Whether a property-list tree holds anything mutable.
  BOOL _vlIsMutable() { return ks::send<BOOL>(this, ks::sel<"_vlIsMutable">()); }
  // An immutable copy of a property-list tree, made all the way down (owned).
  id _vlDeepCopy() { return ks::send<id>(this, ks::sel<"_vlDeepCopy">()); }

  // ---- From the categories of persistent objects (ovcontrol): the class
  // description and what it answers for the receiver, validation (answers
  // an exception or nil), relationship edits on one or both sides,
  // snapshots and descriptions (OVClassDescriptionPrimitives, OVValidation,
  // OVRelationships, OVSnapshots); sending selectors with object arguments
  // and reading the result as a number (OVObjectExtras, OVPerformArray).
  id initWithEditingContext_classDescription_globalID(id context, id description, id globalID) {
    return ks::send<id>(this, ks::sel<"initWithEditingContext:classDescription:globalID:">(), context, description,
                        globalID);
  }
  id classDescription() { return ks::send<id>(this, ks::sel<"classDescription">()); }
  KSString* entityName() { return ks::send<KSString*>(this, ks::sel<"entityName">()); }
  KSArray* attributeKeys() { return ks::send<KSArray*>(this, ks::sel<"attributeKeys">()); }
  KSArray* toOneRelationshipKeys() { return ks::send<KSArray*>(this, ks::sel<"toOneRelationshipKeys">()); }
  KSArray* toManyRelationshipKeys() { return ks::send<KSArray*>(this, ks::sel<"toManyRelationshipKeys">()); }
  KSString* inverseForRelationshipKey(KSString* key) {
    return ks::send<KSString*>(this, ks::sel<"inverseForRelationshipKey:">(), key);
  }
  int deleteRuleForRelationshipKey(KSString* key) {
    return ks::send<int>(this, ks::sel<"deleteRuleForRelationshipKey:">(), key);
  }
  BOOL ownsDestinationObjectsForRelationshipKey(KSString* key) {
    return ks::send<BOOL>(this, ks::sel<"ownsDestinationObjectsForRelationshipKey:">(), key);
  }
  id classDescriptionForDestinationKey(KSString* key) {
    return ks::send<id>(this, ks::sel<"classDescriptionForDestinationKey:">(), key);
  }
  id superClassDescription() { return ks::send<id>(this, ks::sel<"superClassDescription">()); }
  KSString* userPresentableDescription() { return ks::send<KSString*>(this, ks::sel<"userPresentableDescription">()); }
  // From the category OVEditingContextLookup: the receiver's observer that
  // is an editing context, or nil.
  id editingContext() { return ks::send<id>(this, ks::sel<"editingContext">()); }
  void awakeFromInsertionInEditingContext(id context) {
    ks::send<void>(this, ks::sel<"awakeFromInsertionInEditingContext:">(), context);
  }
  void awakeFromFetchInEditingContext(id context) {
    ks::send<void>(this, ks::sel<"awakeFromFetchInEditingContext:">(), context);
  }
  void propagateDeleteWithEditingContext(id context) {
    ks::send<void>(this, ks::sel<"propagateDeleteWithEditingContext:">(), context);
  }
  id validateValue_forKey(id* value, KSString* key) {
    return ks::send<id>(this, ks::sel<"validateValue:forKey:">(), value, key);
  }
  id validateTakeValue_forKeyPath(id value, KSString* path) {
    return ks::send<id>(this, ks::sel<"validateTakeValue:forKeyPath:">(), value, path);
  }
  id validateForDelete() { return ks::send<id>(this, ks::sel<"validateForDelete">()); }
  id validateForSave() { return ks::send<id>(this, ks::sel<"validateForSave">()); }
  id validateForInsert() { return ks::send<id>(this, ks::sel<"validateForInsert">()); }
  id validateForUpdate() { return ks::send<id>(this, ks::sel<"validateForUpdate">()); }
  BOOL isToManyKey(KSString* key) { return ks::send<BOOL>(this, ks::sel<"isToManyKey:">(), key); }
  KSArray* allPropertyKeys() { return ks::send<KSArray*>(this, ks::sel<"allPropertyKeys">()); }
  void addObject_toPropertyWithKey(id object, KSString* key) {
    ks::send<void>(this, ks::sel<"addObject:toPropertyWithKey:">(), object, key);
  }
  void removeObject_fromPropertyWithKey(id object, KSString* key) {
    ks::send<void>(this, ks::sel<"removeObject:fromPropertyWithKey:">(), object, key);
  }
  void _setObject_forBothSidesOfRelationshipWithKey(id object, KSString* key) {
    ks::send<void>(this, ks::sel<"_setObject:forBothSidesOfRelationshipWithKey:">(), object, key);
  }
  void addObject_toBothSidesOfRelationshipWithKey(id object, KSString* key) {
    ks::send<void>(this, ks::sel<"addObject:toBothSidesOfRelationshipWithKey:">(), object, key);
  }
  void removeObject_fromBothSidesOfRelationshipWithKey(id object, KSString* key) {
    ks::send<void>(this, ks::sel<"removeObject:fromBothSidesOfRelationshipWithKey:">(), object, key);
  }
  KSDictionary* snapshot() { return ks::send<KSDictionary*>(this, ks::sel<"snapshot">()); }
  void updateFromSnapshot(KSDictionary* snapshot) { ks::send<void>(this, ks::sel<"updateFromSnapshot:">(), snapshot); }
  void clearProperties() { ks::send<void>(this, ks::sel<"clearProperties">()); }
  KSString* ovShallowDescription() { return ks::send<KSString*>(this, ks::sel<"ovShallowDescription">()); }
  KSString* ovDescription() { return ks::send<KSString*>(this, ks::sel<"ovDescription">()); }
  // The editing context's merge of one changed property (a change-list value) into the receiver.
  void _mergeValue_forKey(id value, KSString* key) {
    ks::send<void>(this, ks::sel<"_mergeValue:forKey:">(), value, key);
  }
  void reapplyChangesFromDictionary(KSDictionary* changes) {
    ks::send<void>(this, ks::sel<"reapplyChangesFromDictionary:">(), changes);
  }
  KSDictionary* changesFromSnapshot(KSDictionary* snapshot) {
    return ks::send<KSDictionary*>(this, ks::sel<"changesFromSnapshot:">(), snapshot);
  }
  unsigned performSelectorReturningUnsigned(SEL sel) {
    return ks::send<unsigned>(this, ks::sel<"performSelectorReturningUnsigned:">(), sel);
  }
  unsigned performSelectorReturningUnsigned_withObject(SEL sel, id object) {
    return ks::send<unsigned>(this, ks::sel<"performSelectorReturningUnsigned:withObject:">(), sel, object);
  }
  unsigned performSelectorReturningUnsigned_withObject_withObject(SEL sel, id a, id b) {
    return ks::send<unsigned>(this, ks::sel<"performSelectorReturningUnsigned:withObject:withObject:">(), sel, a, b);
  }
  void performSelector_withEachObjectInArray(SEL sel, KSArray* array) {
    ks::send<void>(this, ks::sel<"performSelector:withEachObjectInArray:">(), sel, array);
  }
  KSArray* resultsOfPerformingSelector_withEachObjectInArray(SEL sel, KSArray* array) {
    return ks::send<KSArray*>(this, ks::sel<"resultsOfPerformingSelector:withEachObjectInArray:">(), sel, array);
  }
  void applyChangedArray_old_addSelector_removeSelector(KSArray* now, KSArray* old, SEL add, SEL remove) {
    ks::send<void>(this, ks::sel<"applyChangedArray:old:addSelector:removeSelector:">(), now, old, add, remove);
  }

  // ---- From the categories OVRelationalSelectors and OVQualifierRepresentation
  // (ovcontrol): the qualifier operators every object answers (the ordering
  // ones answer NO when either side is the null object) and the text of a
  // constant inside a qualifier's description.
  BOOL isEqualTo(id other) { return ks::send<BOOL>(this, ks::sel<"isEqualTo:">(), other); }
  BOOL isNotEqualTo(id other) { return ks::send<BOOL>(this, ks::sel<"isNotEqualTo:">(), other); }
  BOOL isLessThan(id other) { return ks::send<BOOL>(this, ks::sel<"isLessThan:">(), other); }
  BOOL isGreaterThan(id other) { return ks::send<BOOL>(this, ks::sel<"isGreaterThan:">(), other); }
  BOOL isLessThanOrEqualTo(id other) { return ks::send<BOOL>(this, ks::sel<"isLessThanOrEqualTo:">(), other); }
  BOOL isGreaterThanOrEqualTo(id other) {
    return ks::send<BOOL>(this, ks::sel<"isGreaterThanOrEqualTo:">(), other);
  }
  BOOL doesContain(id object) { return ks::send<BOOL>(this, ks::sel<"doesContain:">(), object); }
  BOOL isLike(id pattern) { return ks::send<BOOL>(this, ks::sel<"isLike:">(), pattern); }
  BOOL isCaseInsensitiveLike(id pattern) { return ks::send<BOOL>(this, ks::sel<"isCaseInsensitiveLike:">(), pattern); }
  KSString* qualifierRepresentation() { return ks::send<KSString*>(this, ks::sel<"qualifierRepresentation">()); }

  // ---- From the key-value archiving protocol (ovcontrol): what an object
  // answers to take part in key-value archives (the archiver and
  // unarchiver are passed as id); and from the category
  // OVSortOrderingComparison (ovcontrol): the four comparisons of sort
  // orderings, -1, 0 or 1, the null object first when ascending and last
  // when descending.
  void encodeWithKeyValueArchiver(id archiver) {
    ks::send<void>(this, ks::sel<"encodeWithKeyValueArchiver:">(), archiver);
  }
  id initWithKeyValueUnarchiver(id unarchiver) {
    return ks::send<id>(this, ks::sel<"initWithKeyValueUnarchiver:">(), unarchiver);
  }
  void finishInitializationWithKeyValueUnarchiver(id unarchiver) {
    ks::send<void>(this, ks::sel<"finishInitializationWithKeyValueUnarchiver:">(), unarchiver);
  }
  void awakeFromKeyValueUnarchiver(id unarchiver) {
    ks::send<void>(this, ks::sel<"awakeFromKeyValueUnarchiver:">(), unarchiver);
  }
  int32_t compareAscending(id other) { return ks::send<int32_t>(this, ks::sel<"compareAscending:">(), other); }
  int32_t compareDescending(id other) { return ks::send<int32_t>(this, ks::sel<"compareDescending:">(), other); }
  int32_t compareCaseInsensitiveAscending(id other) {
    return ks::send<int32_t>(this, ks::sel<"compareCaseInsensitiveAscending:">(), other);
  }
  int32_t compareCaseInsensitiveDescending(id other) {
    return ks::send<int32_t>(this, ks::sel<"compareCaseInsensitiveDescending:">(), other);
  }

  // From the category OVCustomClassArchiving (ovaccess): the receiver archived.
  KSData* archiveData() { return ks::send<KSData*>(this, ks::sel<"archiveData">()); }
};

namespace ks {
// Any object, whichever root class it descends from, seen through the root
// face to send it the root protocol: both roots answer it (a proxy by
// forwarding). A view for sending, not a conversion: use ks::as for that.
inline KSObject* rootFace(id object) { return static_cast<KSObject*>(object); }
}  // namespace ks

// Retains and releases any object (nil does nothing), typed for the caller.
template <class T>
inline T* KSRetain(T* object) {
  return ks::send<T*>(object, ks::sel<"retain">());
}
template <class T>
inline void KSRelease(T* object) {
  ks::send<void>(object, ks::sel<"release">());
}
template <class T>
inline T* KSAutorelease(T* object) {
  return ks::send<T*>(object, ks::sel<"autorelease">());
}

extern "C" {

// A new instance of cls: instance size plus extra bytes, zero-filled, isa
// set, in zone (nil: the default zone). The caller owns it.
id KSAllocateObject(Class cls, uint32_t extraBytes, KSZone* zone);
// A byte copy of object with extra bytes, in zone; nil for nil. The caller owns it.
id KSCopyObject(id object, uint32_t extraBytes, KSZone* zone);
// Frees object (or, with zombies enabled, turns it into a zombie).
void KSDeallocateObject(id object);
// Asked first by KSDeallocateObject when set: answers YES when it has taken
// the object over and its memory must not be freed yet (the port coder
// watches frees through it, the Java bridge lets go of what it kept for
// the object). Hooks chain: each is installed by compare-and-swap and asks
// the one it replaced. The unarchiver, which keeps an object others
// already refer to while it is being decoded, is asked after it, directly.
extern BOOL (*_KSDeallocateObjectHook)(id object);
}

namespace ks {
// Whether the search for dealloc from cls (nil: none) finds the root
// class's own, which only frees the object (KSDeallocateObject): a
// dealloc that ends with a super send to it may call that instead, once it
// has checked (per dispatch generation: a category or posing may change it).
bool findsRootDealloc(Class cls);
}  // namespace ks
