// OVArrayDataSource, a data source over an array held in memory: inserting
// appends, deleting removes every occurrence of the object (identity), and
// fetchObjects answers a snapshot that later changes leave alone. Before
// setArray: it has no objects at all: it answers nil and ignores inserts.
//
//   OVArrayDataSource* source = OVArrayDataSource::class_()->alloc()
//       ->initWithClassDescription_editingContext(description, ec)->autorelease();
//   source->setArray(objects);
#pragma once

#include "ovcontrol/OVDataSource.h"

struct OVCheapCopyMutableArray;

struct OVArrayDataSource : OVDataSource {
  KS_CLASS_FACE(OVArrayDataSource)

  OVCheapCopyMutableArray* _objects;      // owned; nil until setArray:
  OVEditingContext* _context;             // retained
  OVClassDescription* _classDescription;  // retained

  OVArrayDataSource* initWithClassDescription_editingContext(OVClassDescription* description,
                                                            OVEditingContext* context) {
    return ks::send<OVArrayDataSource*>(this, ks::sel<"initWithClassDescription:editingContext:">(), description,
                                        context);
  }
  void setArray(KSArray* array) { ks::send<void>(this, ks::sel<"setArray:">(), array); }
};
