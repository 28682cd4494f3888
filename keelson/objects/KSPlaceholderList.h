// The per-zone placeholders of a class cluster: one placeholder object per
// zone (and kind), made on first need and never freed, with the last one
// answered kept in front. Callers hold their cluster's placeholder lock.
#pragma once

#include <cstdint>

#include "keelson/os/KSZone.h"

namespace ks {

template <class T>
struct PlaceholderList {
  T** items = nullptr;
  uint32_t count = 0;
  uint32_t capacity = 0;
  T* last = nullptr;

  // The placeholder that match accepts, made by make when there is none yet.
  template <class Match, class Make>
  T* find(Match match, Make make) {
    if (last && match(last)) return last;
    T* found = nullptr;
    for (uint32_t i = count; i-- > 0 && !found;)
      if (match(items[i])) found = items[i];
    if (!found) {
      if (count == capacity) {
        capacity = capacity ? 2 * capacity : 8;
        items = static_cast<T**>(KSZoneRealloc(nullptr, items, capacity * sizeof(T*)));
      }
      found = make();
      items[count++] = found;
    }
    last = found;
    return found;
  }
};

}  // namespace ks
