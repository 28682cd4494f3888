// Open-addressing map tables. A key lives in the run of occupied slots that
// starts at its home slot, so every key is reached by probing from its home
// until an empty slot; removal keeps that true by re-inserting the rest of
// the run. At most three quarters of the slots are used after an insert.
#include "services/porthold/map_table.h"

#include <cstdlib>

#include "services/porthold/port_log.h"

namespace {

constexpr uint32_t stackRun = 16;  // runs up to this length are re-inserted without the heap

bool isEmpty(const map_pair& p) { return p.key == MAP_EMPTY_KEY; }

map_pair* newSlots(uint32_t count) {
  map_pair* slots = static_cast<map_pair*>(malloc(sizeof(map_pair) * count));
  if (!slots) __mach_fatal("map table: out of memory (%u slots)", count);
  for (uint32_t i = 0; i < count; i++) slots[i] = {MAP_EMPTY_KEY, nullptr};
  return slots;
}

uint32_t home(const map_table* t, const void* key) {
  uint32_t h = t->callbacks->hash(nullptr, key);
  return (h + ((h ^ (h >> 16)) & 0xFFFFu) * 0xFFF1u) % t->bucketCount;
}

bool same(const map_table* t, const void* a, const void* b) {
  return a == b || t->callbacks->isEqual(nullptr, a, b);
}

// The slot of key, or null when the probe meets an empty slot first.
map_pair* find(const map_table* t, const void* key) {
  if (key == MAP_EMPTY_KEY) return nullptr;
  uint32_t i = home(t, key);
  for (uint32_t probes = 0; probes < t->bucketCount; probes++) {
    map_pair& p = t->slots[i];
    if (isEmpty(p)) return nullptr;
    if (same(t, p.key, key)) return &p;
    i = i + 1 == t->bucketCount ? 0 : i + 1;
  }
  return nullptr;
}

void* insert(map_table* t, void* key, void* value);

void rehash(map_table* t) {
  map_pair* old = t->slots;
  uint32_t oldCount = t->bucketCount;
  uint32_t before = t->count;
  t->bucketCount = oldCount * 2 + 1;
  t->slots = newSlots(t->bucketCount);
  t->count = 0;
  for (uint32_t i = 0; i < oldCount; i++) {
    if (!isEmpty(old[i])) insert(t, old[i].key, old[i].value);
  }
  free(old);
  if (t->count != before) {
    __mach_warning(
        "maptable: count differs after rehashing; probably indicates a broken invariant: there are x and y "
        "such as is_equal(x,y) is TRUE but hash(x) != hash(y)");
  }
}

void* insert(map_table* t, void* key, void* value) {
  for (;;) {
    uint32_t i = home(t, key);
    for (uint32_t probes = 0; probes < t->bucketCount; probes++) {
      map_pair& p = t->slots[i];
      if (isEmpty(p)) {
        p = {key, value};
        t->count++;
        // more than three quarters full?
        if (uint64_t{3} * t->bucketCount < uint64_t{4} * t->count) rehash(t);
        return nullptr;
      }
      if (same(t, p.key, key)) {
        void* old = p.value;
        p.value = value;
        return old;
      }
      i = i + 1 == t->bucketCount ? 0 : i + 1;
    }
    // Full during the probe: grow and probe again.
    if (t->count < t->bucketCount) {
      __mach_warning("**** map_insert: bug\n");
      return nullptr;
    }
    rehash(t);
  }
}

}  // namespace

extern "C" {

map_table* __map_create(const table_callbacks* callbacks, uint32_t capacity) {
  if (!callbacks || !callbacks->hash || !callbacks->isEqual || !callbacks->free) {
    __mach_warning("map_create: invalid creation parameters.");
    return nullptr;
  }
  const table_callbacks* registered = __table_callbacks_register(callbacks);
  map_table* t = registered ? static_cast<map_table*>(malloc(sizeof(map_table))) : nullptr;
  if (!t) return nullptr;
  t->callbacks = registered;
  t->count = 0;
  t->bucketCount = __table_initial_buckets(capacity);
  t->slots = newSlots(t->bucketCount);
  return t;
}

void __map_free(map_table* t) {
  if (!t) return;
  __map_reset(t);
  free(t->slots);
  free(t);
}

void __map_reset(map_table* t) {
  for (uint32_t i = 0; i < t->bucketCount; i++) {
    if (isEmpty(t->slots[i])) continue;
    t->callbacks->free(nullptr, t->slots[i].key);
    t->slots[i] = {MAP_EMPTY_KEY, nullptr};
  }
  t->count = 0;
}

int __map_compare(const map_table* a, const map_table* b) {
  if (a->count != b->count) return 0;
  for (uint32_t i = 0; i < a->bucketCount; i++) {
    if (isEmpty(a->slots[i])) continue;
    const map_pair* other = find(b, a->slots[i].key);
    if (!other || other->value != a->slots[i].value) return 0;
  }
  return 1;
}

uint32_t __map_count(const map_table* t) { return t->count; }

void* __map_member(const map_table* t, const void* key, void** value) {
  const map_pair* p = find(t, key);
  if (!p) return MAP_EMPTY_KEY;
  if (value) *value = p->value;
  return p->key;
}

void* __map_get(const map_table* t, const void* key) {
  const map_pair* p = find(t, key);
  return p ? p->value : nullptr;
}

void* __map_insert(map_table* t, void* key, void* value) {
  if (key == MAP_EMPTY_KEY) {
    __mach_warning("map_insert: invalid key: -1");
    return nullptr;
  }
  return insert(t, key, value);
}

void* __map_remove(map_table* t, const void* key) {
  if (key == MAP_EMPTY_KEY) return nullptr;
  // The run of occupied slots from the key's home to the next empty slot.
  uint32_t start = home(t, key);
  uint32_t length = 0;
  uint32_t matches = 0;
  void* removed = nullptr;
  for (uint32_t i = start; length < t->bucketCount && !isEmpty(t->slots[i]);
       i = i + 1 == t->bucketCount ? 0 : i + 1) {
    if (same(t, t->slots[i].key, key)) {
      if (matches++ == 0) removed = t->slots[i].value;
    }
    length++;
  }
  if (matches == 0) return nullptr;
  if (matches > 1) __mach_warning("map_remove: incorrect table");

  map_pair onStack[stackRun];
  map_pair* rest = length <= stackRun ? onStack : static_cast<map_pair*>(malloc(sizeof(map_pair) * length));
  if (!rest) __mach_fatal("map table: out of memory (%u pairs)", length);
  uint32_t kept = 0;
  uint32_t i = start;
  for (uint32_t n = 0; n < length; n++) {
    map_pair& p = t->slots[i];
    if (!same(t, p.key, key)) rest[kept++] = p;
    p = {MAP_EMPTY_KEY, nullptr};
    i = i + 1 == t->bucketCount ? 0 : i + 1;
  }
  t->count -= length;
  for (uint32_t n = 0; n < kept; n++) insert(t, rest[n].key, rest[n].value);
  if (kept != length - 1) __mach_warning("map_remove: bug");
  if (rest != onStack) free(rest);
  return removed;
}

uint32_t __map_enumerator(const map_table*) { return 0; }

int __map_next(const map_table* t, uint32_t* state, void** key, void** value) {
  while (*state < t->bucketCount) {
    const map_pair& p = t->slots[(*state)++];
    if (isEmpty(p)) continue;
    if (key) *key = p.key;
    if (value) *value = p.value;
    return 1;
  }
  return 0;
}

}  // extern "C"
