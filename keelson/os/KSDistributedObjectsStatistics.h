// KSDistributedObjectsStatistics: the four message counters of a connection,
// readable as a dictionary of four numbers under fixed keys.
#pragma once

#include "keelson/collections/KSDictionary.h"

struct KSDistributedObjectsStatistics : KSDictionary {
  KS_CLASS_FACE(KSDistributedObjectsStatistics)
  uint32_t requestsReceived;
  uint32_t repliesSent;
  uint32_t requestsSent;
  uint32_t repliesReceived;

  // Adds other's four counters into the receiver.
  void addStatistics(KSDistributedObjectsStatistics* other) {
    ks::send<void>(this, ks::sel<"addStatistics:">(), other);
  }
};
