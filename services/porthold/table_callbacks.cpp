// The predefined callbacks and the registry of shared callback sets. The
// registry is itself a hash table whose first element is its own set; a
// set, once entered, stays for the life of the process, so tables may keep
// a bare pointer to it.
#include "services/porthold/table_callbacks.h"

#include <pthread.h>

#include <cstdlib>
#include <cstring>

#include "services/porthold/hash_table.h"

namespace {

uint32_t functionHash(const void* fn) { return __pointer_hash(nullptr, fn); }

uint32_t setHash(const void*, const void* element) {
  const table_callbacks* s = static_cast<const table_callbacks*>(element);
  return functionHash(reinterpret_cast<const void*>(s->hash)) ^
         functionHash(reinterpret_cast<const void*>(s->isEqual)) ^
         functionHash(reinterpret_cast<const void*>(s->free));
}

int setEqual(const void*, const void* a, const void* b) {
  const table_callbacks* x = static_cast<const table_callbacks*>(a);
  const table_callbacks* y = static_cast<const table_callbacks*>(b);
  return x->hash == y->hash && x->isEqual == y->isEqual && x->free == y->free;
}

const table_callbacks registrySet = {setHash, setEqual, __no_free};

// Tables are made from any thread, so the one shared registry has a lock
// of its own although the tables themselves take none.
pthread_mutex_t registryLock = PTHREAD_MUTEX_INITIALIZER;
hash_table* registry = nullptr;

}  // namespace

extern "C" {

const table_callbacks* __table_callbacks_register(const table_callbacks* set) {
  pthread_mutex_lock(&registryLock);
  if (!registry) {
    registry = __hash_create_registered(&registrySet, 16, nullptr);
    if (registry) __hash_insert(registry, const_cast<table_callbacks*>(&registrySet));
  }
  const table_callbacks* found = nullptr;
  if (registry) {
    found = static_cast<const table_callbacks*>(__hash_get(registry, set));
    if (!found) {
      table_callbacks* copy = static_cast<table_callbacks*>(malloc(sizeof(table_callbacks)));
      if (copy) {
        *copy = *set;
        __hash_insert(registry, copy);
        found = copy;
      }
    }
  }
  pthread_mutex_unlock(&registryLock);
  return found;
}

uint32_t __pointer_hash(const void*, const void* element) {
  uint64_t x = reinterpret_cast<uintptr_t>(element);
  return static_cast<uint32_t>(x ^ (x >> 16));
}

int __pointer_equal(const void*, const void* a, const void* b) { return a == b; }

uint32_t __string_hash(const void*, const void* element) {
  const unsigned char* s = static_cast<const unsigned char*>(element);
  uint32_t h = 0;
  if (!s) return 0;
  for (uint32_t i = 0; s[i]; i++) h ^= static_cast<uint32_t>(s[i]) << (8 * (i % 4));
  return h;
}

int __string_equal(const void*, const void* a, const void* b) {
  if (a == b) return 1;
  const char* x = static_cast<const char*>(a);
  const char* y = static_cast<const char*>(b);
  if (!x) return y[0] == '\0';
  if (!y) return x[0] == '\0';
  return strcmp(x, y) == 0;
}

uint32_t __struct_pointer_hash(const void* data, const void* element) {
  return __pointer_hash(data, *static_cast<void* const*>(element));
}

int __struct_pointer_equal(const void* data, const void* a, const void* b) {
  return __pointer_equal(data, *static_cast<void* const*>(a), *static_cast<void* const*>(b));
}

uint32_t __struct_string_hash(const void* data, const void* element) {
  return __string_hash(data, *static_cast<void* const*>(element));
}

int __struct_string_equal(const void* data, const void* a, const void* b) {
  return __string_equal(data, *static_cast<void* const*>(a), *static_cast<void* const*>(b));
}

void __no_free(const void*, void*) {}

void __element_free(const void*, void* element) { free(element); }

}  // extern "C"
