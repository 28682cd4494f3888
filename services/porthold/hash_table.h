// Chained hash tables of elements. A bucket holds nothing, one element in
// place, or a heap array of two or more; the element count never exceeds
// the bucket count after an insert that made an array (the table then
// rehashes to 2 × buckets + 1). No operation takes a lock: callers lock.
#pragma once

#include <cstdint>

#include "services/porthold/table_callbacks.h"

extern "C" {

struct hash_bucket {
  uint32_t count;
  union {
    void* element;    // count 1
    void** elements;  // count 2 or more, newest first
  };
};

struct hash_table {
  const table_callbacks* callbacks;  // the registered, shared set
  uint32_t count;
  uint32_t bucketCount;
  hash_bucket* buckets;
  void* data;  // passed to every callback
};

// Iteration state: buckets from the last to the first, and within a bucket
// from its last element to its first.
struct hash_state {
  uint32_t bucket;    // buckets left to visit, the current one included
  uint32_t position;  // elements left in the current bucket
};

// A table of 2^(floor(log2 capacity) + 1) − 1 buckets (1 for capacity 0 or
// 1). Missing callbacks mean pointer hash, pointer equality and no free.
// Null, with the warning "hash_create: bug", when the set cannot be
// registered or memory runs out. The caller owns the table.
hash_table* __hash_create(const table_callbacks* callbacks, uint32_t capacity, void* data);
// Frees the table, calling the free callback on every element.
void __hash_free(hash_table* table);
// Drops every element without freeing it; the bucket count stays.
void __hash_empty(hash_table* table);
// Drops every element, calling the free callback on each.
void __hash_reset(hash_table* table);
// Nonzero when both hold as many elements and every element of a is in b.
int __hash_compare(const hash_table* a, const hash_table* b);
// A new table with the same callbacks, data and elements (not copied).
hash_table* __hash_copy(const hash_table* table);
uint32_t __hash_count(const hash_table* table);
int __hash_member(const hash_table* table, const void* element);
// The stored element equal to element, or null.
void* __hash_get(const hash_table* table, const void* element);
// Stores element; answers the equal element it replaced, or null.
void* __hash_insert(hash_table* table, void* element);
// Answers the stored equal element, or stores element and answers it.
void* __hash_insert_if_absent(hash_table* table, void* element);
// Takes the equal element out and answers it, or null.
void* __hash_remove(hash_table* table, const void* element);
void __hash_step_init(const hash_table* table, hash_state* state);
// The next element, or null when all were visited. The table must not
// change during an iteration.
void* __hash_step_next(const hash_table* table, hash_state* state);

// A table over an already registered set; the registry itself is made so.
hash_table* __hash_create_registered(const table_callbacks* registered, uint32_t capacity, void* data);

}  // extern "C"
