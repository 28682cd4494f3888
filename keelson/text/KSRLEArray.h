// KSRLEArray and KSMutableRLEArray: run-length arrays, an ordered list of
// runs (a length of at least 1 and an object held once per run) that cover
// positions 0 to totalLength - 1. Arrays share one counted list block until
// one of them edits it, which first gives the editor a private copy; a
// lookup remembers the run it found, so walking run by run costs a step.
//
//   KSMutableRLEArray* runs = KSMutableRLEArray::class_()->alloc()->init();
//   runs->insertObject_range(bold, KSMakeRange(0, 5));
//   KSRange r;
//   id attributes = runs->objectAtIndex_effectiveRange(3, &r);  // bold, {0, 5}
#pragma once

#include "keelson/objects/KSObject.h"
#include "keelson/objects/KSRange.h"

struct KSMutableRLEArray;

// One run in use: its length and its object, retained once per run.
struct KSRLERun {
  uint32_t length;
  id object;
};

// The shared list block: a header of six counts and runCapacity runs.
struct KSRLEList {
  uint32_t shareCount;   // arrays sharing the block
  uint32_t totalLength;  // positions covered by the runs in use
  uint32_t runCount;     // runs in use
  uint32_t runCapacity;  // runs allocated
  uint32_t cachedRun;    // the run the last lookup found
  uint32_t cachedStart;  // where that run starts
  KSRLERun runs[];
};
KS_ENCODE_STRUCT(KSRLEList, "{KSRLEList=IIIIII}");

struct KSRLEArray : KSObject {
  KS_CLASS_FACE(KSRLEArray)

  KSRLEList* theList;

  // Shares list (adding one to its shareCount), or makes an empty block for null.
  KSRLEArray* initWithRefCountedRunArray(KSRLEList* list) {
    return ks::send<KSRLEArray*>(this, ks::sel<"initWithRefCountedRunArray:">(), list);
  }
  KSRLEArray* copyWithZone(KSZone* zone) { return ks::send<KSRLEArray*>(this, ks::sel<"copyWithZone:">(), zone); }
  KSMutableRLEArray* mutableCopyWithZone(KSZone* zone) {
    return ks::send<KSMutableRLEArray*>(this, ks::sel<"mutableCopyWithZone:">(), zone);
  }
  // The positions covered.
  uint32_t count() { return ks::send<uint32_t>(this, ks::sel<"count">()); }
  // The object at position and its run's range; a position at or past count
  // fails through the assertion handler.
  id objectAtIndex_effectiveRange(uint32_t position, KSRange* range) {
    return ks::send<id>(this, ks::sel<"objectAtIndex:effectiveRange:">(), position, range);
  }
  id objectAtIndex_effectiveRange_runIndex(uint32_t position, KSRange* range, uint32_t* runIndex) {
    return ks::send<id>(this, ks::sel<"objectAtIndex:effectiveRange:runIndex:">(), position, range, runIndex);
  }
  // nil for an index at or past the last run.
  id objectAtRunIndex_length(uint32_t runIndex, uint32_t* length) {
    return ks::send<id>(this, ks::sel<"objectAtRunIndex:length:">(), runIndex, length);
  }
  // Gives the receiver a new block of its own, copied from list (or empty for null).
  void _makeNewListFrom(KSRLEList* list) { ks::send<void>(this, ks::sel<"_makeNewListFrom:">(), list); }
};

struct KSMutableRLEArray : KSRLEArray {
  KS_CLASS_FACE(KSMutableRLEArray)
  KS_INIT_AS_FACE(KSRLEArray, initWithRefCountedRunArray)

  // range.length positions holding object, placed at range.location.
  void insertObject_range(id object, KSRange range) {
    ks::send<void>(this, ks::sel<"insertObject:range:">(), object, range);
  }
  // The positions of range go; length positions of object (none for nil or 0) take their place.
  void replaceObjectsInRange_withObject_length(KSRange range, id object, uint32_t length) {
    ks::send<void>(this, ks::sel<"replaceObjectsInRange:withObject:length:">(), range, object, length);
  }
  void deleteObjectsInRange(KSRange range) { ks::send<void>(this, ks::sel<"deleteObjectsInRange:">(), range); }
  void _setBlockCapacity(uint32_t runs) { ks::send<void>(this, ks::sel<"_setBlockCapacity:">(), runs); }
};
