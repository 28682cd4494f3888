// _OVThreadSafeQueue: a first-in first-out queue through which other threads
// hand work to an editing context. addItem: and removeItem may be called from
// any thread; one class-wide lock serialises every queue of the process.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSMutableArray;

struct _OVThreadSafeQueue : KSObject {
  KS_CLASS_FACE(_OVThreadSafeQueue)

  KSMutableArray* _array;  // the items in the order they came, retained
  uint32_t _count;         // _array's count, written under the lock and read without it

  // Appends item (retained by the queue).
  void addItem(id item) { ks::send<void>(this, ks::sel<"addItem:">(), item); }
  // The oldest item, autoreleased and gone from the queue; nil when empty.
  id removeItem() { return ks::send<id>(this, ks::sel<"removeItem">()); }
};
