// Callback sets of the emulation's tables and the predefined callbacks. A
// set is shared: every distinct set is stored once in a process-wide
// registry and tables point at that copy, so a set outlives every table.
#pragma once

#include <cstdint>

extern "C" {

// `data` is the hash table's user data (none for map tables). isEqual
// answers nonzero for equal elements; free releases one element.
typedef uint32_t (*table_hash_fn)(const void* data, const void* element);
typedef int (*table_equal_fn)(const void* data, const void* a, const void* b);
typedef void (*table_free_fn)(const void* data, void* element);

struct table_callbacks {
  table_hash_fn hash;
  table_equal_fn isEqual;
  table_free_fn free;
};

// The registered copy equal to *set (all three functions the same), entered
// on first use; null when memory runs out. The registry lock makes this safe
// from any thread; the copy is never freed.
const table_callbacks* __table_callbacks_register(const table_callbacks* set);

// 2^(floor(log2 n) + 1) − 1, the initial bucket count of both table kinds.
uint32_t __table_initial_buckets(uint32_t capacity);

// x ^ (x >> 16) of the address as a 64-bit value, kept as 32 bits.
uint32_t __pointer_hash(const void* data, const void* element);
int __pointer_equal(const void* data, const void* a, const void* b);
// XOR of the bytes, each shifted left by 8 × (position mod 4); null and "" hash to 0.
uint32_t __string_hash(const void* data, const void* element);
// Same pointer, or equal texts; a null text equals only "".
int __string_equal(const void* data, const void* a, const void* b);
// The same four on the pointer or text held in an element's first word.
uint32_t __struct_pointer_hash(const void* data, const void* element);
int __struct_pointer_equal(const void* data, const void* a, const void* b);
uint32_t __struct_string_hash(const void* data, const void* element);
int __struct_string_equal(const void* data, const void* a, const void* b);
void __no_free(const void* data, void* element);
// free() of the element's memory.
void __element_free(const void* data, void* element);

}  // extern "C"
