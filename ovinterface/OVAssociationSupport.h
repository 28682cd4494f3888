// What the association files share: the slot of an aspect, and the arrays
// of metadata each class builds once and keeps for the life of the
// process.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "ovinterface/OVAssociation.h"

namespace ov::association {

// The slot of the aspect's name in the class's aspects, or null for a name
// that is not one of them (nil included) or lies past the slots allocated.
OVAssociationBinding* slotFor(OVAssociation* self, KSString* aspect);
// Whether the slot has both a group and a key: only then do the value
// operations reach a group.
inline bool reachesGroup(const OVAssociationBinding* slot) { return slot && slot->displayGroup && slot->key; }

// Takes a connected association out of its object's references to it (a
// target, delegate or data source naming it) before its connection breaks,
// as breaking may free it and the object holds none of them retained.
void letGoOfObject(OVAssociation* self);
// Makes a connected association its object's target with action, for an
// object that takes them (one read from an archive may take neither).
void becomeTargetOfObject(OVAssociation* self, SEL action);

// Immutable arrays never freed, for the answers of the metadata operations.
KSArray* keptArray(std::initializer_list<id> objects);
// Whether object is an instance of cls or of a class below it (nil: no).
bool isInstanceOf(id object, Class cls);

}  // namespace ov::association
