// A caller's data area holds a marker and a pointer to the library's
// object; the pointer is followed only while the object is in its table of
// live objects, so that garbage, a copy or an area whose object has gone is
// refused rather than followed. The tables are process-wide and locked.
#pragma once

#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>

namespace oraclecall {

class LiveTable {
 public:
  void add(const void* object) {
    std::lock_guard lock(mutex_);
    live_.insert(object);
  }
  void remove(const void* object) {
    std::lock_guard lock(mutex_);
    live_.erase(object);
  }
  bool contains(const void* object) const {
    std::lock_guard lock(mutex_);
    return live_.count(object) != 0;
  }

 private:
  mutable std::mutex mutex_;
  std::set<const void*> live_;
};

constexpr uint32_t areaMarker = 0x4f43414cu;

inline void writeAreaPointer(unsigned char* at, const void* object) {
  std::memcpy(at, &areaMarker, sizeof areaMarker);
  std::memcpy(at + sizeof areaMarker, &object, sizeof object);
}

template <class T>
T* readAreaPointer(const unsigned char* at, const LiveTable& table) {
  uint32_t marker;
  std::memcpy(&marker, at, sizeof marker);
  if (marker != areaMarker) return nullptr;
  T* object;
  std::memcpy(&object, at + sizeof marker, sizeof object);
  return table.contains(object) ? object : nullptr;
}

constexpr size_t areaPointerSize = sizeof(uint32_t) + sizeof(void*);

}  // namespace oraclecall
