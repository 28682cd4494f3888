// KSArray, the immutable ordered collection of objects: the public face of
// a class cluster whose instances are the private concrete classes of
// KSConcreteArray.h. An array retains every element it holds and never
// holds nil. Subclasses outside the cluster supply the primitives count,
// objectAtIndex: and initWithObjects:count:; everything else is built on
// them. The mutable side is KSMutableArray.h.
//
//   KSArray* a = KSArray::class_()->arrayWithObjects(x, y, z);   // autoreleased
//   id second = a->objectAtIndex(1);
#pragma once

#include "keelson/objects/KSRange.h"
#include "keelson/objects/KSObject.h"
#include "runtime/ks_arglist.h"

struct KSCoder;
struct KSData;
struct KSDecimalNumber;
struct KSDictionary;
struct KSEnumerator;
struct KSNumber;
struct KSString;

struct KSMutableArray;

// A sort order: negative when a sorts before b, 0 when they are equal,
// positive when a sorts after b.
typedef int (*KSSortFunction)(id a, id b, void* context);

struct KSArray : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // Sent to KSArray itself: the shared empty array, not retained.
    Self* array() { return ks::send<Self*>(this, ks::sel<"array">()); }
    Self* arrayWithArray(KSArray* other) { return ks::send<Self*>(this, ks::sel<"arrayWithArray:">(), other); }
    Self* arrayWithArray_copyItems(KSArray* other, BOOL copyItems) {
      return ks::send<Self*>(this, ks::sel<"arrayWithArray:copyItems:">(), other, copyItems);
    }
    Self* arrayWithObject(id object) { return ks::send<Self*>(this, ks::sel<"arrayWithObject:">(), object); }
    Self* arrayWithObjects_count(const id* objects, uint32_t count) {
      return ks::send<Self*>(this, ks::sel<"arrayWithObjects:count:">(), objects, count);
    }
    // The objects up to the first nil (the face adds the terminating nil).
    template <class... T>
    Self* arrayWithObjects(id first, T... rest) {
      return ks::send<Self*>(this, ks::sel<"arrayWithObjects:">(), first,
                                ks::ArgPack<T..., id>(rest..., id(nil)).list());
    }
    // Text forms and files (KSArray+PropertyList.cpp): autoreleased, nil
    // when the file cannot be read or holds no array.
    Self* arrayWithContentsOfFile(KSString* path) {
      return ks::send<Self*>(this, ks::sel<"arrayWithContentsOfFile:">(), path);
    }
    Self* arrayWithContentsOfURL(id url) { return ks::send<Self*>(this, ks::sel<"arrayWithContentsOfURL:">(), url); }
    // From the category OVKeyValueCoding (ovcontrol): the aggregate names
    // ("@sum", ...), gathered once per process.
    KSArray* aggregateKeys() { return ks::send<KSArray*>(this, ks::sel<"aggregateKeys">()); }
  };
  KS_CLASS_FACE(KSArray)

  // A copy is immutable and a mutable copy mutable, from either side of the cluster.
  KSArray* copy() { return ks::send<KSArray*>(this, ks::sel<"copy">()); }
  KSMutableArray* mutableCopy() { return ks::send<KSMutableArray*>(this, ks::sel<"mutableCopy">()); }
  KSArray* copyWithZone(KSZone* zone) { return ks::send<KSArray*>(this, ks::sel<"copyWithZone:">(), zone); }
  KSMutableArray* mutableCopyWithZone(KSZone* zone) {
    return ks::send<KSMutableArray*>(this, ks::sel<"mutableCopyWithZone:">(), zone);
  }

  uint32_t count() { return ks::send<uint32_t>(this, ks::sel<"count">()); }
  id objectAtIndex(uint32_t index) { return ks::send<id>(this, ks::sel<"objectAtIndex:">(), index); }
  // Copies the elements of range into objects, which must hold range.length.
  void getObjects_range(id* objects, KSRange range) {
    ks::send<void>(this, ks::sel<"getObjects:range:">(), objects, range);
  }
  void getObjects(id* objects) { ks::send<void>(this, ks::sel<"getObjects:">(), objects); }
  id lastObject() { return ks::send<id>(this, ks::sel<"lastObject">()); }
  BOOL isEqualToArray(KSArray* other) { return ks::send<BOOL>(this, ks::sel<"isEqualToArray:">(), other); }

  KSArray* initWithObjects_count(const id* objects, uint32_t count) {
    return ks::send<KSArray*>(this, ks::sel<"initWithObjects:count:">(), objects, count);
  }
  KSArray* initWithArray(KSArray* other) { return ks::send<KSArray*>(this, ks::sel<"initWithArray:">(), other); }
  KSArray* initWithArray_copyItems(KSArray* other, BOOL copyItems) {
    return ks::send<KSArray*>(this, ks::sel<"initWithArray:copyItems:">(), other, copyItems);
  }
  template <class... T>
  KSArray* initWithObjects(id first, T... rest) {
    return ks::send<KSArray*>(this, ks::sel<"initWithObjects:">(), first,
                              ks::ArgPack<T..., id>(rest..., id(nil)).list());
  }

  void encodeWithCoder(KSCoder* coder) { ks::send<void>(this, ks::sel<"encodeWithCoder:">(), coder); }
  KSArray* initWithCoder(KSCoder* coder) { return ks::send<KSArray*>(this, ks::sel<"initWithCoder:">(), coder); }
  id replacementObjectForPortCoder(KSCoder* coder) {
    return ks::send<id>(this, ks::sel<"replacementObjectForPortCoder:">(), coder);
  }
  // ---- Searching, derived arrays, performing, enumerators and sorting
  // (KSArray+Searching.cpp, KSArray+Derived.cpp, KSArray+Sorting.cpp).
  // Searches test identity first, then send isEqual: to the object searched
  // for; they answer KSNotFound when nothing matches.
  uint32_t indexOfObject_range_identical(id object, KSRange range, BOOL identical) {
    return ks::send<uint32_t>(this, ks::sel<"indexOfObject:range:identical:">(), object, range, identical);
  }
  uint32_t indexOfObject(id object) { return ks::send<uint32_t>(this, ks::sel<"indexOfObject:">(), object); }
  uint32_t indexOfObject_inRange(id object, KSRange range) {
    return ks::send<uint32_t>(this, ks::sel<"indexOfObject:inRange:">(), object, range);
  }
  uint32_t indexOfObjectIdenticalTo(id object) {
    return ks::send<uint32_t>(this, ks::sel<"indexOfObjectIdenticalTo:">(), object);
  }
  uint32_t indexOfObjectIdenticalTo_inRange(id object, KSRange range) {
    return ks::send<uint32_t>(this, ks::sel<"indexOfObjectIdenticalTo:inRange:">(), object, range);
  }
  // From start to the end (forward) or down to 0; the index found is absolute.
  uint32_t indexOf__(id object, uint32_t start, BOOL forward) {
    return ks::send<uint32_t>(this, ks::sel<"indexOf:::">(), object, start, forward);
  }
  BOOL containsObject(id object) { return ks::send<BOOL>(this, ks::sel<"containsObject:">(), object); }
  BOOL containsObjectIdenticalTo(id object) {
    return ks::send<BOOL>(this, ks::sel<"containsObjectIdenticalTo:">(), object);
  }
  id firstObjectCommonWithArray(KSArray* other) {
    return ks::send<id>(this, ks::sel<"firstObjectCommonWithArray:">(), other);
  }
  uint32_t indexOfAttributeBySelector_equalToObject(SEL selector, id object) {
    return ks::send<uint32_t>(this, ks::sel<"indexOfAttributeBySelector:equalToObject:">(), selector, object);
  }

  // Derived arrays: autoreleased and immutable; an empty result may be the
  // shared empty array, handed out without a reference.
  KSArray* arrayByAddingObjects_count(const id* objects, uint32_t count) {
    return ks::send<KSArray*>(this, ks::sel<"arrayByAddingObjects:count:">(), objects, count);
  }
  KSArray* arrayByAddingObject(id object) {
    return ks::send<KSArray*>(this, ks::sel<"arrayByAddingObject:">(), object);
  }
  KSArray* arrayByAddingObjectsFromArray(KSArray* other) {
    return ks::send<KSArray*>(this, ks::sel<"arrayByAddingObjectsFromArray:">(), other);
  }
  KSArray* arrayByApplyingSelector(SEL selector) {
    return ks::send<KSArray*>(this, ks::sel<"arrayByApplyingSelector:">(), selector);
  }
  KSArray* arrayByExcludingObjectsInArray_identical(KSArray* other, BOOL identical) {
    return ks::send<KSArray*>(this, ks::sel<"arrayByExcludingObjectsInArray:identical:">(), other, identical);
  }
  KSArray* arrayByExcludingObjectsInArray(KSArray* other) {
    return ks::send<KSArray*>(this, ks::sel<"arrayByExcludingObjectsInArray:">(), other);
  }
  KSArray* arrayByExcludingIdenticalObjectsInArray(KSArray* other) {
    return ks::send<KSArray*>(this, ks::sel<"arrayByExcludingIdenticalObjectsInArray:">(), other);
  }
  // The receiver restricted to the elements the other array holds.
  KSArray* arrayByExcludingToObjectsInArray(KSArray* other) {
    return ks::send<KSArray*>(this, ks::sel<"arrayByExcludingToObjectsInArray:">(), other);
  }
  KSArray* subarrayWithRange(KSRange range) {
    return ks::send<KSArray*>(this, ks::sel<"subarrayWithRange:">(), range);
  }
  KSString* componentsJoinedByString(KSString* separator) {
    return ks::send<KSString*>(this, ks::sel<"componentsJoinedByString:">(), separator);
  }
  // From the scripting library's category LXSDescription (lexorin): the
  // elements' descriptions joined with separator; "" when there are none.
  KSString* descriptionWithSeparator(KSString* separator) {
    return ks::send<KSString*>(this, ks::sel<"descriptionWithSeparator:">(), separator);
  }
  // From the web library's category VLExtensions (velora/server): the
  // elements from first to last, both included; from index to the end.
  KSArray* _subarrayFrom_to(uint32_t first, uint32_t last) {
    return ks::send<KSArray*>(this, ks::sel<"_subarrayFrom:to:">(), first, last);
  }
  KSArray* _subarrayFromIndex(uint32_t index) {
    return ks::send<KSArray*>(this, ks::sel<"_subarrayFromIndex:">(), index);
  }

  void makeObjectsPerformSelector_withObject(SEL selector, id argument) {
    ks::send<void>(this, ks::sel<"makeObjectsPerformSelector:withObject:">(), selector, argument);
  }
  void makeObjectsPerformSelector(SEL selector) {
    ks::send<void>(this, ks::sel<"makeObjectsPerformSelector:">(), selector);
  }
  void makeObjectsPerform(SEL selector) { ks::send<void>(this, ks::sel<"makeObjectsPerform:">(), selector); }
  void makeObjectsPerform_withObject(SEL selector, id argument) {
    ks::send<void>(this, ks::sel<"makeObjectsPerform:withObject:">(), selector, argument);
  }
  // Autoreleased walks in index order, or last first; the array must not
  // change while one is in use.
  KSEnumerator* objectEnumerator() { return ks::send<KSEnumerator*>(this, ks::sel<"objectEnumerator">()); }
  KSEnumerator* reverseObjectEnumerator() {
    return ks::send<KSEnumerator*>(this, ks::sel<"reverseObjectEnumerator">());
  }

  // Stable sorts answering new autoreleased arrays.
  KSArray* sortedArrayUsingFunction_context(KSSortFunction function, void* context) {
    return ks::send<KSArray*>(this, ks::sel<"sortedArrayUsingFunction:context:">(), function, context);
  }
  KSArray* sortedArrayUsingSelector(SEL comparator) {
    return ks::send<KSArray*>(this, ks::sel<"sortedArrayUsingSelector:">(), comparator);
  }
  // The elements' hashes in index order, to hint a later sort of similar
  // contents; an autoreleased data object.
  KSData* sortedArrayHint() { return ks::send<KSData*>(this, ks::sel<"sortedArrayHint">()); }
  KSArray* sortedArrayUsingFunction_context_hint(KSSortFunction function, void* context, KSData* hint) {
    return ks::send<KSArray*>(this, ks::sel<"sortedArrayUsingFunction:context:hint:">(), function, context, hint);
  }
  KSArray* sortedArrayUsingSelector_hint(SEL comparator, KSData* hint) {
    return ks::send<KSArray*>(this, ks::sel<"sortedArrayUsingSelector:hint:">(), comparator, hint);
  }
  // ---- Text forms and property-list files (KSArray+PropertyList.cpp). The
  // text is the property-list form: one line when it fits in 79 characters.
  KSString* description() { return ks::send<KSString*>(this, ks::sel<"description">()); }
  KSString* descriptionWithLocale(id locale) {
    return ks::send<KSString*>(this, ks::sel<"descriptionWithLocale:">(), locale);
  }
  KSString* descriptionWithLocale_indent(id locale, uint32_t level) {
    return ks::send<KSString*>(this, ks::sel<"descriptionWithLocale:indent:">(), locale, level);
  }
  KSString* _stringToWrite() { return ks::send<KSString*>(this, ks::sel<"_stringToWrite">()); }
  BOOL writeToFile_atomically(KSString* path, BOOL atomically) {
    return ks::send<BOOL>(this, ks::sel<"writeToFile:atomically:">(), path, atomically);
  }
  BOOL writeToURL_atomically(id url, BOOL atomically) {
    return ks::send<BOOL>(this, ks::sel<"writeToURL:atomically:">(), url, atomically);
  }
  // These free the receiver and answer a new array or nil.
  KSArray* _initWithData(KSData* data) { return ks::send<KSArray*>(this, ks::sel<"_initWithData:">(), data); }
  KSArray* initWithContentsOfFile(KSString* path) {
    return ks::send<KSArray*>(this, ks::sel<"initWithContentsOfFile:">(), path);
  }
  KSArray* initWithContentsOfURL(id url) { return ks::send<KSArray*>(this, ks::sel<"initWithContentsOfURL:">(), url); }

  // From the category OVKeyValueCoding (ovcontrol): the aggregates a key
  // path "@name.rest" reaches, each computed over the elements' values for
  // the rest of the path.
  KSDecimalNumber* computeSumForKey(KSString* path) {
    return ks::send<KSDecimalNumber*>(this, ks::sel<"computeSumForKey:">(), path);
  }
  KSDecimalNumber* computeAvgForKey(KSString* path) {
    return ks::send<KSDecimalNumber*>(this, ks::sel<"computeAvgForKey:">(), path);
  }
  KSNumber* computeCountForKey(KSString* path) { return ks::send<KSNumber*>(this, ks::sel<"computeCountForKey:">(), path); }
  id computeMaxForKey(KSString* path) { return ks::send<id>(this, ks::sel<"computeMaxForKey:">(), path); }
  id computeMinForKey(KSString* path) { return ks::send<id>(this, ks::sel<"computeMinForKey:">(), path); }

  // From the category KSArrayPathExtensions (keelson/files): the elements
  // whose extension is not empty and is one of extensions, in order; and
  // each element with component appended.
  KSArray* pathsMatchingExtensions(KSArray* extensions) {
    return ks::send<KSArray*>(this, ks::sel<"pathsMatchingExtensions:">(), extensions);
  }
  KSArray* stringsByAppendingPathComponent(KSString* component) {
    return ks::send<KSArray*>(this, ks::sel<"stringsByAppendingPathComponent:">(), component);
  }

  // ---- From the control layer's categories (ovcontrol): OVArrayExtras,
  // OVArrayWithObjectsNotInArray, OVPointerBasedManipulation and
  // _OVSnapshotStuff. Identity means the very object; the not-found index
  // is KSNotFound.
  KSArray* shallowCopy() { return ks::send<KSArray*>(this, ks::sel<"shallowCopy">()); }  // owned
  KSMutableArray* shallowMutableCopy() {  // owned
    return ks::send<KSMutableArray*>(this, ks::sel<"shallowMutableCopy">());
  }
  KSMutableArray* _mutableCopyFromSnapshot() {  // owned
    return ks::send<KSMutableArray*>(this, ks::sel<"_mutableCopyFromSnapshot">());
  }
  KSDictionary* _dictionaryWithNamedObjects() {
    return ks::send<KSDictionary*>(this, ks::sel<"_dictionaryWithNamedObjects">());
  }
  id _objectInSortedArrayWithName(KSString* name) {
    return ks::send<id>(this, ks::sel<"_objectInSortedArrayWithName:">(), name);
  }
  KSArray* resultsOfPerformingSelector(SEL selector) {
    return ks::send<KSArray*>(this, ks::sel<"resultsOfPerformingSelector:">(), selector);
  }
  KSArray* arrayWithObjectsNotInArray(KSArray* other) {
    return ks::send<KSArray*>(this, ks::sel<"arrayWithObjectsNotInArray:">(), other);
  }
  KSArray* indexesForObjectsIndenticalTo(KSArray* other) {
    return ks::send<KSArray*>(this, ks::sel<"indexesForObjectsIndenticalTo:">(), other);
  }
  KSArray* objectsAtIndexes(KSArray* indexes) {
    return ks::send<KSArray*>(this, ks::sel<"objectsAtIndexes:">(), indexes);
  }
  KSArray* closestMatchingIndexesLessThan_selectFirstOnNoMatch(uint32_t limit, BOOL selectFirst) {
    return ks::send<KSArray*>(this, ks::sel<"closestMatchingIndexesLessThan:selectFirstOnNoMatch:">(), limit,
                              selectFirst);
  }
  KSArray* arrayWithValuesForKey(KSString* path) {
    return ks::send<KSArray*>(this, ks::sel<"arrayWithValuesForKey:">(), path);
  }
  uint32_t indexOfObjectMatchingValue_forKey(id value, KSString* path) {
    return ks::send<uint32_t>(this, ks::sel<"indexOfObjectMatchingValue:forKey:">(), value, path);
  }
  KSArray* arrayExcludingObjectsInArray(KSArray* other) {
    return ks::send<KSArray*>(this, ks::sel<"arrayExcludingObjectsInArray:">(), other);
  }
  KSArray* arrayByRemovingObject(id object) {
    return ks::send<KSArray*>(this, ks::sel<"arrayByRemovingObject:">(), object);
  }
  BOOL isIdentical(KSArray* other) { return ks::send<BOOL>(this, ks::sel<"isIdentical:">(), other); }
  BOOL _containsIdenticalObjectsInArray(KSArray* other) {
    return ks::send<BOOL>(this, ks::sel<"_containsIdenticalObjectsInArray:">(), other);
  }
  // From the category OVQualifierExtras: a new autoreleased mutable array of
  // the elements the qualifier accepts, in the receiver's order.
  KSMutableArray* filteredArrayUsingQualifier(id qualifier) {
    return ks::send<KSMutableArray*>(this, ks::sel<"filteredArrayUsingQualifier:">(), qualifier);
  }
  // From the category OVKeyBasedSorting (ovcontrol): a stable sort by an
  // array of OVSortOrdering; the receiver itself when it is empty.
  KSArray* sortedArrayUsingKeyOrderArray(KSArray* orderings) {
    return ks::send<KSArray*>(this, ks::sel<"sortedArrayUsingKeyOrderArray:">(), orderings);
  }
};

