// Entering, replacing and rebuilding the index tables of a notification
// center. A rebuild enters the registrations in registration order and
// gives the hash table at least four times the registrations plus 64
// slots, so a table stays below a third full until the registration that
// rebuilds it, and every probe path meets an empty slot.
#include "keelson/os/KSNotificationCenterPrivate.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "keelson/os/KSZone.h"

namespace ks::notify {

namespace {

// The last slot filled on each long path, by table key; the paths cross,
// so a key's path may hold other keys' entries too.
using Tails = std::unordered_map<uint32_t, uint32_t>;
// A path is remembered once entering on it probed this many taken slots.
constexpr uint32_t kLongPath = 8;

Tails* tailsOf(KSNotificationCenter* c) {
  if (!c->_tails) c->_tails = new Tails();
  return static_cast<Tails*>(c->_tails);
}

void forgetTails(KSNotificationCenter* c) {
  delete static_cast<Tails*>(c->_tails);
  c->_tails = nullptr;
}

int32_t* growTable(int32_t* table, uint32_t* size, uint32_t more) {
  table = static_cast<int32_t*>(KSZoneRealloc(nullptr, table, (*size + more) * sizeof(int32_t)));
  for (uint32_t i = *size; i < *size + more; i++) table[i] = kEmptySlot;
  *size += more;
  return table;
}

}  // namespace

void addToTables(KSNotificationCenter* c, uint32_t index) {
  const KSNotificationRegistration& r = c->_registry[index];
  setNameFilter(c, nameFilter(c) | (r.name ? nameBit(r.nameHash) : ~uint64_t(0)));
  if (!r.name) {
    // Room for the index and the -1 that ends the table?
    if (c->_niltable_count == 0 || c->_niltable_size <= c->_niltable_count + 1)
      c->_niltable = growTable(c->_niltable, &c->_niltable_size, 4);
    c->_niltable[c->_niltable_count++] = static_cast<int32_t>(index);
    return;
  }
  // Past the key's earlier registrations: deleted slots are not taken again.
  uint32_t key = tableKey(r);
  uint32_t stride = probeStride(key);
  uint32_t slot = key & c->_hashtable_count;
  Tails* tails = static_cast<Tails*>(c->_tails);
  auto tail = tails ? tails->find(key) : Tails::iterator();
  bool known = tails && tail != tails->end();
  // A long path goes on after its last entry: every slot before it is taken.
  if (known) slot = nextSlot(c, tail->second, stride);
  uint32_t taken = 0;
  for (; c->_hashtable[slot] >= 0; taken++) slot = nextSlot(c, slot, stride);
  c->_hashtable[slot] = static_cast<int32_t>(index);
  if (known)
    tail->second = slot;
  else if (taken >= kLongPath)
    (*tailsOf(c))[key] = slot;
}

void replaceInTables(KSNotificationCenter* c, uint32_t index, int32_t replacement) {
  const KSNotificationRegistration& r = c->_registry[index];
  auto replace = [&](int32_t* slot) {
    if (replacement < 0) {
      *slot = kDeletedSlot;
      c->_deleted_count++;
    } else {
      *slot = replacement;
    }
  };
  if (!r.name) {
    for (int32_t* slot = c->_niltable; *slot != kEmptySlot; slot++)
      if (*slot == static_cast<int32_t>(index)) return replace(slot);
    return;
  }
  uint32_t key = tableKey(r);
  uint32_t stride = probeStride(key);
  for (uint32_t slot = key & c->_hashtable_count; c->_hashtable[slot] != kEmptySlot;
       slot = nextSlot(c, slot, stride))
    if (c->_hashtable[slot] == static_cast<int32_t>(index)) return replace(c->_hashtable + slot);
}

void redoTables(KSNotificationCenter* c) {
  forgetTails(c);
  KSZoneFree(nullptr, c->_niltable);
  c->_niltable = nullptr;
  c->_niltable_size = c->_niltable_count = 0;
  c->_deleted_count = 0;
  // Removed registrations' bits go, but only once the tables are whole
  // again: posts read the filter without the lock, so it never lacks a
  // live registration's bit, not even for a moment.
  uint64_t live = 0;
  for (uint32_t i = 0; i < c->_registry_count; i++) {
    const KSNotificationRegistration& r = c->_registry[i];
    live |= r.name ? nameBit(r.nameHash) : ~uint64_t(0);
  }
  if (c->_registry_count == 0) {
    KSZoneFree(nullptr, c->_hashtable);
    c->_hashtable = nullptr;
    c->_hashtable_size = c->_hashtable_count = 0;
    setNameFilter(c, live);
    return;
  }
  uint32_t n = 128;
  while (n < 4 * (c->_registry_count + 16)) n *= 2;
  c->_hashtable_count = n - 1;
  c->_hashtable = static_cast<int32_t*>(KSZoneRealloc(nullptr, c->_hashtable, n * sizeof(int32_t)));
  c->_hashtable_size = n;
  for (uint32_t i = 0; i < n; i++) c->_hashtable[i] = kEmptySlot;
  // In registration order, which a removal's compaction does not keep in
  // the registry, so that every path lists its key's registrations in order.
  std::vector<uint32_t> byOrder(c->_registry_count);
  for (uint32_t i = 0; i < c->_registry_count; i++) byOrder[i] = i;
  std::sort(byOrder.begin(), byOrder.end(), [c](uint32_t a, uint32_t b) {
    return registeredBefore(c->_registry[a], c->_registry[b]);
  });
  for (uint32_t i : byOrder) addToTables(c, i);
  setNameFilter(c, live);
}

void freeTables(KSNotificationCenter* c) {
  forgetTails(c);
  for (uint32_t i = 0; i < c->_registry_count; i++) KSRelease(c->_registry[i].name);
  KSZoneFree(nullptr, c->_registry);
  KSZoneFree(nullptr, c->_niltable);
  KSZoneFree(nullptr, c->_hashtable);
  c->_registry = nullptr;
  c->_niltable = c->_hashtable = nullptr;
  c->_registry_size = c->_registry_count = 0;
  c->_niltable_size = c->_niltable_count = 0;
  c->_hashtable_size = c->_hashtable_count = 0;
  c->_deleted_count = 0;
  setNameFilter(c, 0);
}

}  // namespace ks::notify
