// A count of the changes to what an entity name finds: an entity entered,
// replaced or removed under a name in any model, a model freed, a model
// added to or removed from a database, a database freed. An answer to a
// name look-up kept at one count holds for as long as the count stands, and
// the entity it names lives that long: every way an entity leaves its model
// or dies passes one of these changes.
#pragma once

#include <atomic>
#include <cstdint>

namespace ov {

extern std::atomic<uint64_t> entityNameChanges;

inline uint64_t entityNameChangeCount() { return entityNameChanges.load(std::memory_order_acquire); }
inline void noteEntityNameChange() { entityNameChanges.fetch_add(1, std::memory_order_acq_rel); }

}  // namespace ov
