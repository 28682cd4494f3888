// KSRegionData: an immutable data object over a received out-of-line
// region of the port library. It owns the region's handle and gives it
// back when freed, so received pages are read where they arrived.
#pragma once

#include "keelson/collections/KSData.h"

struct KSRegionData : KSData {
  template <class Self>
  struct Meta : KSData::Meta<Self> {
    // A new data object (owned by the caller) over at most length bytes of
    // the region of handle, which it takes over even when it answers nil
    // (an unknown handle).
    Self* newWithRegion_length(uint32_t handle, uint32_t length) {
      return ks::send<Self*>(this, ks::sel<"newWithRegion:length:">(), handle, length);
    }
  };
  KS_CLASS_FACE(KSRegionData)

  uint32_t handle_;
  uint32_t length_;
  void* bytes_;
};
