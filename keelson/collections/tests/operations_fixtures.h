// Test classes for the array, dictionary and set operations: an item that
// sorts by a rank, compares equal by it, hashes to whatever the test sets
// and describes itself by its rank; and a mutable array outside the cluster
// that answers only the primitives, so that the operations' general paths
// run.
#pragma once

#include <vector>

#include "keelson/collections/KSMutableArray.h"

struct Item : KSObject {
  KS_CLASS_FACE(Item)
  int rank;           // order and equality
  uint32_t hashValue;
  int tag;            // tells equal items apart in a test's messages
};
// A new item the caller owns; its hash is its rank unless given.
Item* newItem(int rank, int tag = 0);
Item* newItemWithHash(int rank, uint32_t hash, int tag = 0);
// Deallocations of Item instances so far.
extern int itemDeallocs;
// The rank order, counting each call in *context when it is not null.
int compareItems(id a, id b, void* context);

// A mutable array over a std::vector, answering count, objectAtIndex: and
// the mutable primitives; it retains its elements as the cluster does.
struct VectorArray : KSMutableArray {
  KS_CLASS_FACE(VectorArray)
  std::vector<id>* items;
};
// A new empty vector array the caller owns.
VectorArray* newVectorArray();
