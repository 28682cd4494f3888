// What the notification center's files share: the two index tables and
// the walks over them, and the posts in progress that a removal waits for.
// The nil table lists the registry indexes of nameless registrations in
// registration order, ended by -1. The hash table is open-addressed over
// mask + 1 slots, a power of two. A named registration for any object is
// keyed by its name's hash, one for a single object by the hash of name and
// object together, so a post of a name with an object walks two short
// paths, the name's and the pair's, and never the registrations of the
// same name for other objects: with one editing context per session each
// observing its store, a context's own notices walked every other
// context's registration of the name. A probe starts at the key's home
// slot and steps by an odd stride of the key's own (so it may visit every
// slot, wrapping at the end) until an empty slot. Registrations of one key
// lie on their key's path in registration order, and another key's path
// crosses it only at single slots; a post merges the two paths by the
// registrations' order numbers. The table is kept below a third full, so a
// probe always meets an empty slot. A slot holds -1 (empty), kDeletedSlot
// or a live registry index; deleted slots are skipped by probes and only a
// rebuild clears them. So every slot of a path up to the last one filled
// stays taken until a rebuild, and an entry goes on from that slot: the
// tails remember it for the paths longer than a few slots (thousands of
// editing contexts observe one store under one key, and entering the
// k-th registration probed k slots, a rebuild k * k / 2).
#pragma once

#include <atomic>
#include <cstdint>

#include "keelson/os/KSHeldLock.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSString.h"

namespace ks::notify {

constexpr int32_t kEmptySlot = -1;
constexpr int32_t kDeletedSlot = 0x40000000;

// Enters the registration at index into its table.
void addToTables(KSNotificationCenter* center, uint32_t index);
// The slot holding index (found through the record at index) gets
// replacement, or, for a negative replacement, the deleted marker.
void replaceInTables(KSNotificationCenter* center, uint32_t index, int32_t replacement);
// Both tables made again from the registry; no tables without registrations.
void redoTables(KSNotificationCenter* center);
// Frees the registry and both tables.
void freeTables(KSNotificationCenter* center);

// A name and object as a post or a count asks for them.
struct Query {
  KSString* name;  // nil: nameless registrations only
  uint32_t hash;
  id object;
  bool literally;  // named registrations must have exactly this object
};

// Calls visit(record) for every registration that matches the query:
// nameless ones first, in registration order, then named ones in probe order.
template <class Visit>
void forEachMatch(KSNotificationCenter* center, const Query& q, Visit&& visit);

bool namesMatch(const KSNotificationRegistration& r, const Query& q);

// The key of a registration of a name for one object.
inline uint32_t pairHash(uint32_t nameHash, id object) {
  uint64_t x = (uint64_t(reinterpret_cast<uintptr_t>(object)) ^ (uint64_t(nameHash) << 32)) * 0x9E3779B97F4A7C15ull;
  return uint32_t(x >> 32) ^ uint32_t(x);
}
// The key a named registration is entered under in the hash table.
inline uint32_t tableKey(const KSNotificationRegistration& r) {
  return r.object ? pairHash(r.nameHash, r.object) : r.nameHash;
}
// Whether a was registered before b (order numbers wrap).
inline bool registeredBefore(const KSNotificationRegistration& a, const KSNotificationRegistration& b) {
  return int32_t(a.order - b.order) < 0;
}

// The probe path's stride for a name's hash: odd, so that in a table of a
// power of two slots the path reaches every slot before it repeats.
inline uint32_t probeStride(uint32_t hash) { return (hash >> 11) | 1; }
// The slot after slot on the path of the name whose stride is stride.
inline uint32_t nextSlot(const KSNotificationCenter* c, uint32_t slot, uint32_t stride) {
  return (slot + stride) & c->_hashtable_count;
}

// Whether posts keep the ring of posts in progress that removals wait on.
extern std::atomic<bool> serializeRemoves;

// The registration count as read without the lock (a post's first test);
// it is written only under the lock.
inline uint32_t registrationCount(KSNotificationCenter* c) {
  return __atomic_load_n(&c->_registry_count, __ATOMIC_RELAXED);
}
inline void setRegistrationCount(KSNotificationCenter* c, uint32_t count) {
  __atomic_store_n(&c->_registry_count, count, __ATOMIC_RELAXED);
}
// The names' filter, a word of 64 bits kept in _reserved: a named
// registration sets the bit of its name's hash, a nameless one every bit,
// and only a rebuild of the tables (or freeing them) clears bits. A post
// whose name's bit is clear matches no registration, so it skips the lock.
// Written only under the lock, read without it, as the count is.
inline uint64_t nameBit(uint32_t hash) { return uint64_t(1) << (hash & 63); }
inline uint64_t* nameFilterWord(KSNotificationCenter* c) { return reinterpret_cast<uint64_t*>(&c->_reserved); }
inline uint64_t nameFilter(KSNotificationCenter* c) { return __atomic_load_n(nameFilterWord(c), __ATOMIC_RELAXED); }
inline void setNameFilter(KSNotificationCenter* c, uint64_t filter) {
  __atomic_store_n(nameFilterWord(c), filter, __ATOMIC_RELAXED);
}
// Whether a registration named name (hash) could match: a post's first tests.
inline bool mayMatch(KSNotificationCenter* c, uint32_t hash) {
  return registrationCount(c) != 0 && (nameFilter(c) & nameBit(hash)) != 0;
}

// With the center's lock held: clears the calling thread's pending calls of
// observer and waits until no other thread's post is calling it.
void waitWhilePosting(KSNotificationCenter* center, id observer);

// The methods postNotification: and postNotificationName:object:userInfo:flags:.
void postNotification(KSNotificationCenter* self, SEL _cmd, KSNotification* notification);
void postNotificationNameObjectUserInfoFlags(KSNotificationCenter* self, SEL _cmd, KSString* name, id object,
                                             KSDictionary* userInfo, uint32_t flags);

// Whether object implements sel (forwarding not counted), through the cache.
bool answers(id object, SEL sel);

// Holds a center's lock, when it has one, for the scope.
class CenterLock : public HeldLock {
 public:
  explicit CenterLock(KSNotificationCenter* center);
};

}  // namespace ks::notify

// ---- Inline walk.

namespace ks::notify {

inline bool namesMatch(const KSNotificationRegistration& r, const Query& q) {
  if (r.nameHash != q.hash) return false;
  return r.name == q.name || q.name->isEqualToString(r.name);
}

// The registrations of one key's path that match, in path order.
template <class Match>
class PathWalk {
 public:
  PathWalk(KSNotificationCenter* c, uint32_t key, bool walked, Match match)
      : center_(c), slot_(key & c->_hashtable_count), stride_(probeStride(key)), walked_(walked), match_(match) {}
  // The next match, nullptr past the path's end.
  KSNotificationRegistration* next() {
    if (!walked_) return nullptr;
    const int32_t* table = center_->_hashtable;
    while (table[slot_] != kEmptySlot) {
      int32_t index = table[slot_];
      slot_ = nextSlot(center_, slot_, stride_);
      if (index == kDeletedSlot) continue;
      KSNotificationRegistration& r = center_->_registry[index];
      if (match_(r)) return &r;
    }
    walked_ = false;
    return nullptr;
  }

 private:
  KSNotificationCenter* center_;
  uint32_t slot_;
  uint32_t stride_;
  bool walked_;
  Match match_;
};

template <class Visit>
void forEachMatch(KSNotificationCenter* center, const Query& q, Visit&& visit) {
  KSNotificationRegistration* registry = center->_registry;
  if (center->_niltable_count != 0 && (!q.literally || !q.name)) {
    for (const int32_t* slot = center->_niltable; *slot != kEmptySlot; slot++) {
      if (*slot == kDeletedSlot) continue;
      KSNotificationRegistration& r = registry[*slot];
      if (!r.object || r.object == q.object) visit(r);
    }
  }
  // A nil name matches no named registration.
  if (!q.name || !center->_hashtable) return;
  // Registrations for any object match unless the query is literally for
  // one; those for an object match a query with that very object.
  PathWalk anyObject(center, q.hash, !q.literally || !q.object,
                     [&q](const KSNotificationRegistration& r) { return !r.object && namesMatch(r, q); });
  PathWalk oneObject(center, q.object ? pairHash(q.hash, q.object) : 0, q.object != nil,
                     [&q](const KSNotificationRegistration& r) { return r.object == q.object && namesMatch(r, q); });
  KSNotificationRegistration* a = anyObject.next();
  KSNotificationRegistration* b = oneObject.next();
  while (a || b) {
    if (b && (!a || registeredBefore(*b, *a))) {
      visit(*b);
      b = oneObject.next();
    } else {
      visit(*a);
      a = anyObject.next();
    }
  }
}

}  // namespace ks::notify
