// OVDictionaryDataSource, a data source of mutable dictionaries kept in
// memory: createObject makes an empty one (not inserted), inserting
// appends, deleting removes every equal dictionary, and fetchObjects
// answers the array itself. It has no editing context and no class
// description. Its array comes from setArray: (nil until then).
//
//   OVDictionaryDataSource* source = OVDictionaryDataSource::class_()->alloc()->init()->autorelease();
//   source->setArray(rows);
#pragma once

#include "ovcontrol/OVDataSource.h"

struct KSMutableArray;

struct OVDictionaryDataSource : OVDataSource {
  KS_CLASS_FACE(OVDictionaryDataSource)

  KSMutableArray* array;  // owned; nil until setArray:

  // A mutable copy of objects becomes the array; nil empties the source.
  void setArray(KSArray* objects) { ks::send<void>(this, ks::sel<"setArray:">(), objects); }
};
