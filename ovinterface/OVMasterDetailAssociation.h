// OVMasterDetailAssociation: the association that shows in a display group
// (its object, the detail group) what a relationship of another group's
// selected object holds. The parent aspect names the master group and the
// relationship key; at each notice the detail group's data source is
// qualified with the key and the master's one selected object and the
// detail group fetched again, unless nothing relevant changed since the
// last time: the same master object, the very same value for the key, and
// for an array the same count. No selection, or several, empties the
// detail group. A detail group without a data source gets the master
// data source's dataSourceQualifiedByKey: for the key.
//
// The remembered master object and value are retained while remembered,
// so that an object freed meanwhile can never be taken for another made
// at its address. Archives naming "OVQualifiedAssociation" read as this
// class (registered when the class is loaded).
//
//   OVAssociation* a = OVMasterDetailAssociation::class_()->alloc()->initWithObject(employees);
//   a->bindAspect_displayGroup_key(str<"parent">(), departments, str<"employees">());
//   a->establishConnection();
//   a->release();
#pragma once

#include <cstdint>

#include "ovinterface/OVAssociation.h"

struct OVMasterDetailAssociation : OVAssociation {
  KS_CLASS_FACE(OVMasterDetailAssociation)

  id _currentMasterValue;  // retained: the master's value for the key at the last qualification
  id _currentMasterEO;     // retained: the master object of the last qualification
  uint32_t _lastCount;     // the detail group's displayed objects after it
};
