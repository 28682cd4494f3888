// The coordinator's list of cooperating stores, read by every thread that
// routes or saves while another may add a store (the first fetch of a model
// adds its database context). A published list is never changed in place:
// a reader takes the list with a reference of its own under a spin lock and
// walks it without one, and a writer makes the changed list aside and swaps
// it in, so no reader ever sees an array being grown or shifted.
#pragma once

#include "keelson/collections/KSArray.h"

struct OVObjectStoreCoordinator;

namespace ov {

// The coordinator's current list, retained for the caller.
KSArray* retainedCooperatingStores(OVObjectStoreCoordinator* coordinator);

// Holds the current list for a scope.
class CooperatingStores {
 public:
  explicit CooperatingStores(OVObjectStoreCoordinator* coordinator)
      : stores_(retainedCooperatingStores(coordinator)) {}
  ~CooperatingStores() { KSRelease(stores_); }
  CooperatingStores(const CooperatingStores&) = delete;
  CooperatingStores& operator=(const CooperatingStores&) = delete;

  KSArray* get() const { return stores_; }
  KSArray* operator->() const { return stores_; }

 private:
  KSArray* stores_;
};

}  // namespace ov
