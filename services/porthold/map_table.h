// Open-addressing map tables of key-value pairs. The bucket count is always
// 2^k − 1 and never more than three quarters of it is used; a slot whose
// key is the all-bits-set pointer is empty, so that value is never a key.
// No operation takes a lock: callers lock.
#pragma once

#include <cstdint>

#include "services/porthold/table_callbacks.h"

extern "C" {

// The key of an empty slot, refused as a key.
#define MAP_EMPTY_KEY (reinterpret_cast<void*>(~uintptr_t{0}))

struct map_pair {
  void* key;
  void* value;
};

struct map_table {
  const table_callbacks* callbacks;  // the registered set; callbacks get no data
  uint32_t count;
  uint32_t bucketCount;
  map_pair* slots;
};

// A table of 2^(floor(log2 capacity) + 1) − 1 slots. All three callbacks
// are required; without them, null and the warning "map_create: invalid
// creation parameters.". The caller owns the table.
map_table* __map_create(const table_callbacks* callbacks, uint32_t capacity);
// Frees the table, calling the free callback on every key.
void __map_free(map_table* table);
// Drops every pair, calling the free callback on every key.
void __map_reset(map_table* table);
// Nonzero when both hold as many pairs and every key of a is in b with the same value.
int __map_compare(const map_table* a, const map_table* b);
uint32_t __map_count(const map_table* table);
// The stored key equal to key (its value in *value when value is not null),
// or MAP_EMPTY_KEY.
void* __map_member(const map_table* table, const void* key, void** value);
// The value stored under key, or null.
void* __map_get(const map_table* table, const void* key);
// Stores the pair; answers the value it replaced, or null. The key
// MAP_EMPTY_KEY changes nothing and logs "map_insert: invalid key: -1".
void* __map_insert(map_table* table, void* key, void* value);
// Takes the pair of key out and answers its value, or null.
void* __map_remove(map_table* table, const void* key);
// Enumeration in slot order: state starts from __map_enumerator; __map_next
// answers nonzero with the next pair, 0 at the end.
uint32_t __map_enumerator(const map_table* table);
int __map_next(const map_table* table, uint32_t* state, void** key, void** value);

}  // extern "C"
