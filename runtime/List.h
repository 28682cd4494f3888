// List, the older root's list of object references: numElements objects in
// a buffer of room for maxElements in the receiver's zone. The list holds
// no references of its own; whoever adds an object decides who owns it.
// The fields after isa are in the order the base library's coding
// category relies on.
#pragma once

#include "runtime/Object.h"

struct List : Object {
  KS_CLASS_FACE(List)

  id* dataPtr;  // null when there is no room
  int32_t numElements;
  int32_t maxElements;

  // Room for count objects, none present.
  List* initCount(int32_t count) { return ks::send<List*>(this, ks::sel<"initCount:">(), count); }
  // Appends object (nil is not added); answers the receiver.
  List* addObject(id object) { return ks::send<List*>(this, ks::sel<"addObject:">(), object); }
  uint32_t count() { return ks::send<uint32_t>(this, ks::sel<"count">()); }
  id objectAt(uint32_t index) { return ks::send<id>(this, ks::sel<"objectAt:">(), index); }
  // Takes the last object out and answers it; nil when the list is empty.
  id removeLastObject() { return ks::send<id>(this, ks::sel<"removeLastObject">()); }

  // From the base library's category KSCoderExtensions1 (keelson/objects):
  // releases every object, last first, emptying the list.
  List* freeObjects() { return ks::send<List*>(this, ks::sel<"freeObjects">()); }
  // Sends each object, last first, perform:withObject: with sel and object.
  void makeObjectsPerform_withObject(SEL sel, id object) {
    ks::send<void>(this, ks::sel<"makeObjectsPerform:withObject:">(), sel, object);
  }
};
