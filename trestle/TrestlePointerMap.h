// A map from object addresses to values, open-addressed: an address's home
// slot is chosen by the top bits of the address times 2^64 over the golden
// ratio (every bit of the address counts, and no division is made), and it
// probes on from there. Invariants: never more than half full, and a probe
// from an address's home reaches its entry before any empty slot (erasing
// moves the later entries of the run back rather than leave a hole). Not
// locked: its owner locks. Entries move when the map grows or an entry is
// erased, so a found entry is valid until the next change.
//
//   trestle::PointerMap<int> map;
//   map.emplace(object, 1);
//   if (auto* entry = map.find(object)) entry->second = 2;
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "runtime/obrt_types.h"

namespace trestle {

template <class V>
class PointerMap {
 public:
  struct Entry {
    id first = nullptr;  // nil: an empty slot
    V second{};
  };

  PointerMap() : slots_(minimumSize), shift_(64 - minimumBits) {}

  // The entry of key, or end().
  Entry* find(id key) {
    if (!key) return end();
    for (size_t i = home(key);; i = next(i)) {
      if (slots_[i].first == key) return &slots_[i];
      if (!slots_[i].first) return end();
    }
  }
  Entry* end() { return nullptr; }

  // Adds key with value unless key is there; answers its entry and whether
  // it was added. A nil key is refused (no entry, NO).
  std::pair<Entry*, bool> emplace(id key, const V& value) {
    if (!key) return {end(), false};
    if (Entry* found = find(key)) return {found, false};
    if ((count_ + 1) * 2 > slots_.size()) grow();
    size_t i = home(key);
    while (slots_[i].first) i = next(i);
    slots_[i] = Entry{key, value};
    ++count_;
    return {&slots_[i], true};
  }

  // Removes the entry (found by find); later entries of its run whose home
  // lies at or before the hole move back into it.
  void erase(Entry* entry) {
    size_t hole = static_cast<size_t>(entry - slots_.data());
    slots_[hole] = Entry{};
    --count_;
    for (size_t i = next(hole); slots_[i].first; i = next(i)) {
      size_t want = home(slots_[i].first);
      // Does the entry at i still reach its home without crossing the hole?
      bool reachable = hole < i ? (want > hole && want <= i) : (want > hole || want <= i);
      if (reachable) continue;
      slots_[hole] = slots_[i];
      slots_[i] = Entry{};
      hole = i;
    }
  }

  size_t size() const { return count_; }

 private:
  static constexpr uint32_t minimumBits = 6;
  static constexpr size_t minimumSize = size_t{1} << minimumBits;

  size_t home(id key) const {
    return static_cast<size_t>((uint64_t{reinterpret_cast<uintptr_t>(key)} * 0x9E3779B97F4A7C15u) >> shift_);
  }
  size_t next(size_t i) const { return (i + 1) & (slots_.size() - 1); }

  void grow() {
    std::vector<Entry> old(slots_.size() * 2);
    old.swap(slots_);
    --shift_;
    count_ = 0;
    for (Entry& each : old)
      if (each.first) {
        size_t i = home(each.first);
        while (slots_[i].first) i = next(i);
        slots_[i] = std::move(each);
        ++count_;
      }
  }

  std::vector<Entry> slots_;
  uint32_t shift_;
  size_t count_ = 0;
};

}  // namespace trestle
