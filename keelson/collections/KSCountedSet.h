// KSCountedSet, the mutable set that remembers how many times each member
// was added: adding an equal object raises the member's count, removing
// lowers it, and the member leaves when its count reaches 0. Its store is a
// simple dictionary from member to count; a present member always has a
// count of at least 1. It is concrete itself.
//
//   KSCountedSet* bag = KSCountedSet::class_()->set();
//   bag->addObject(a); bag->addObject(a);
//   bag->countForObject(a);   // 2
#pragma once

#include "keelson/collections/KSMutableSet.h"

struct KSSimpleDictionary;

struct KSCountedSet : KSMutableSet {
  KS_CLASS_FACE(KSCountedSet)
  KSSimpleDictionary* _table;  // member -> count
  uint32_t _reserved;          // the inline reference count

  KS_INIT_AS_FACE(KSMutableSet, initWithCapacity)
  KS_INIT_AS_FACE(KSSet, initWithObjects_count)
  KS_INIT_AS_FACE(KSSet, initWithObjects)
  KS_INIT_AS_FACE(KSSet, initWithArray)
  KS_INIT_AS_FACE(KSSet, initWithSet)
  KS_INIT_AS_FACE(KSSet, initWithSet_copyItems)
  KS_INIT_AS_FACE(KSSet, initWithCoder)
};
