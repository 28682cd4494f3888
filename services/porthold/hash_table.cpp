// Chained hash tables. A bucket of one element keeps it in place, so the
// common case allocates nothing; an array bucket lists its elements newest
// first. After an insert that made or grew an array the count never exceeds
// the bucket count: the table rehashes to 2 × buckets + 1 first.
#include "services/porthold/hash_table.h"

#include <cstdlib>
#include <cstring>

#include "services/porthold/port_log.h"

namespace {

void* checkedAlloc(size_t bytes) {
  void* p = malloc(bytes);
  if (!p) __mach_fatal("hash table: out of memory (%zu bytes)", bytes);
  return p;
}

hash_bucket* newBuckets(uint32_t count) {
  void* p = calloc(count, sizeof(hash_bucket));
  if (!p) __mach_fatal("hash table: out of memory (%u buckets)", count);
  return static_cast<hash_bucket*>(p);
}

uint32_t hashOf(const hash_table* t, const void* e) { return t->callbacks->hash(t->data, e); }

// Pointers first: isEqual runs only for different pointers.
bool same(const hash_table* t, const void* a, const void* b) {
  return a == b || t->callbacks->isEqual(t->data, a, b);
}

hash_bucket& bucketFor(const hash_table* t, const void* e) { return t->buckets[hashOf(t, e) % t->bucketCount]; }

// The slot holding an element equal to e in b, or null.
void** find(const hash_table* t, hash_bucket& b, const void* e) {
  if (b.count == 1) return same(t, b.element, e) ? &b.element : nullptr;
  for (uint32_t i = 0; i < b.count; i++) {
    if (same(t, b.elements[i], e)) return &b.elements[i];
  }
  return nullptr;
}

void freeBuckets(hash_bucket* buckets, uint32_t count) {
  for (uint32_t i = 0; i < count; i++) {
    if (buckets[i].count > 1) free(buckets[i].elements);
  }
  free(buckets);
}

template <typename Fn>
void forEach(const hash_table* t, Fn fn) {
  for (uint32_t i = 0; i < t->bucketCount; i++) {
    const hash_bucket& b = t->buckets[i];
    if (b.count == 1) {
      fn(b.element);
    } else {
      for (uint32_t j = 0; j < b.count; j++) fn(b.elements[j]);
    }
  }
}

// Adds e to a bucket known to hold no equal element.
void addToBucket(hash_bucket& b, void* e) {
  if (b.count == 0) {
    b.element = e;
  } else {
    void** array = static_cast<void**>(checkedAlloc(sizeof(void*) * (b.count + 1)));
    array[0] = e;
    if (b.count == 1) {
      array[1] = b.element;
    } else {
      memcpy(array + 1, b.elements, sizeof(void*) * b.count);
      free(b.elements);
    }
    b.elements = array;
  }
  b.count++;
}

void rehash(hash_table* t) {
  hash_bucket* old = t->buckets;
  uint32_t oldCount = t->bucketCount;
  uint32_t before = t->count;
  t->bucketCount = oldCount * 2 + 1;
  t->buckets = newBuckets(t->bucketCount);
  t->count = 0;
  for (uint32_t i = 0; i < oldCount; i++) {
    hash_bucket& b = old[i];
    for (uint32_t j = 0; j < b.count; j++) {
      void* e = b.count == 1 ? b.element : b.elements[j];
      hash_bucket& nb = bucketFor(t, e);
      if (void** slot = find(t, nb, e)) {
        *slot = e;
      } else {
        addToBucket(nb, e);
        t->count++;
      }
    }
  }
  freeBuckets(old, oldCount);
  if (t->count != before) {
    __mach_warning(
        "*** hashtable: count differs after rehashing; probably indicates a broken invariant: there are x "
        "and y such as is_equal(x, y) is 1 but hash(x) != hash (y)");
  }
}

void* insert(hash_table* t, void* e, bool replace) {
  hash_bucket& b = bucketFor(t, e);
  if (b.count == 0) {  // empty bucket: no growth check on this path
    b.element = e;
    b.count = 1;
    t->count++;
    return replace ? nullptr : e;
  }
  if (void** slot = find(t, b, e)) {
    void* stored = *slot;
    if (!replace) return stored;
    *slot = e;
    return stored;
  }
  addToBucket(b, e);
  t->count++;
  if (t->count > t->bucketCount) rehash(t);
  return replace ? nullptr : e;
}

const table_callbacks pointerSet = {__pointer_hash, __pointer_equal, __no_free};

}  // namespace

extern "C" {

uint32_t __table_initial_buckets(uint32_t capacity) {
  uint32_t log2 = capacity > 1 ? 31u - static_cast<uint32_t>(__builtin_clz(capacity)) : 0;
  return static_cast<uint32_t>((uint64_t{1} << (log2 + 1)) - 1);
}

hash_table* __hash_create_registered(const table_callbacks* registered, uint32_t capacity, void* data) {
  hash_table* t = static_cast<hash_table*>(malloc(sizeof(hash_table)));
  if (!t) return nullptr;
  t->callbacks = registered;
  t->count = 0;
  t->bucketCount = __table_initial_buckets(capacity);
  t->buckets = static_cast<hash_bucket*>(calloc(t->bucketCount, sizeof(hash_bucket)));
  t->data = data;
  if (!t->buckets) {
    free(t);
    return nullptr;
  }
  return t;
}

hash_table* __hash_create(const table_callbacks* callbacks, uint32_t capacity, void* data) {
  table_callbacks set = callbacks ? *callbacks : pointerSet;
  if (!set.hash) set.hash = __pointer_hash;
  if (!set.isEqual) set.isEqual = __pointer_equal;
  if (!set.free) set.free = __no_free;
  const table_callbacks* registered = __table_callbacks_register(&set);
  hash_table* t = registered ? __hash_create_registered(registered, capacity, data) : nullptr;
  if (!t) __mach_warning("hash_create: bug");
  return t;
}

void __hash_free(hash_table* t) {
  if (!t) return;
  __hash_reset(t);
  free(t->buckets);
  free(t);
}

void __hash_empty(hash_table* t) {
  for (uint32_t i = 0; i < t->bucketCount; i++) {
    if (t->buckets[i].count > 1) free(t->buckets[i].elements);
    t->buckets[i].count = 0;
    t->buckets[i].element = nullptr;
  }
  t->count = 0;
}

void __hash_reset(hash_table* t) {
  forEach(t, [t](void* e) { t->callbacks->free(t->data, e); });
  __hash_empty(t);
}

int __hash_compare(const hash_table* a, const hash_table* b) {
  if (a->count != b->count) return 0;
  bool all = true;
  forEach(a, [&](void* e) { all = all && __hash_member(b, e); });
  return all;
}

hash_table* __hash_copy(const hash_table* t) {
  hash_table* copy = __hash_create_registered(t->callbacks, t->count, t->data);
  if (!copy) return nullptr;
  forEach(t, [copy](void* e) { insert(copy, e, true); });
  return copy;
}

uint32_t __hash_count(const hash_table* t) { return t->count; }

int __hash_member(const hash_table* t, const void* e) { return __hash_get(t, e) != nullptr; }

void* __hash_get(const hash_table* t, const void* e) {
  hash_bucket& b = bucketFor(t, e);
  if (b.count == 0) return nullptr;
  void** slot = find(t, b, e);
  return slot ? *slot : nullptr;
}

void* __hash_insert(hash_table* t, void* e) { return insert(t, e, true); }

void* __hash_insert_if_absent(hash_table* t, void* e) { return insert(t, e, false); }

void* __hash_remove(hash_table* t, const void* e) {
  hash_bucket& b = bucketFor(t, e);
  if (b.count == 0) return nullptr;
  void** slot = find(t, b, e);
  if (!slot) return nullptr;
  void* removed = *slot;
  if (b.count == 1) {
    b.element = nullptr;
  } else if (b.count == 2) {  // a bucket of two becomes a single element
    void* other = b.elements[slot == &b.elements[0] ? 1 : 0];
    free(b.elements);
    b.element = other;
  } else {
    uint32_t index = static_cast<uint32_t>(slot - b.elements);
    memmove(b.elements + index, b.elements + index + 1, sizeof(void*) * (b.count - index - 1));
  }
  b.count--;
  t->count--;
  return removed;
}

void __hash_step_init(const hash_table* t, hash_state* state) {
  state->bucket = t->bucketCount;
  state->position = 0;
}

void* __hash_step_next(const hash_table* t, hash_state* state) {
  while (state->position == 0) {
    if (state->bucket == 0) return nullptr;
    state->bucket--;
    state->position = t->buckets[state->bucket].count;
  }
  const hash_bucket& b = t->buckets[state->bucket];
  state->position--;
  return b.count == 1 ? b.element : b.elements[state->position];
}

}  // extern "C"
