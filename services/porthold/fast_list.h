// Fast lists and fast arrays of pointers. A fast list keeps holes (null
// slots) and reuses the lowest one before it grows by 8 slots; every slot
// below firstFree is occupied. A fast array holds exactly count pointers,
// with no array at all when empty. Null is never a fast-list element; a
// fast array may hold it (as a placeholder). No locks.
#pragma once

#include <cstdint>

extern "C" {

struct fast_list {
  uint32_t capacity;
  uint32_t count;
  uint32_t firstFree;  // the lowest slot that may be empty
  void** slots;
};

struct fast_array {
  uint32_t count;
  void** elements;  // null when count is 0
};

// A list of 8 empty slots; the caller frees it with __fastlist_free.
fast_list* __fastlist_alloc(void);
// Back to 8 empty slots.
void __fastlist_empty(fast_list* list);
void __fastlist_free(fast_list* list);
// Stores element in the lowest empty slot; null is ignored.
void __fastlist_add(fast_list* list, void* element);
// Empties the slot of the first occurrence; nonzero when one was found.
int __fastlist_remove(fast_list* list, const void* element);
// Takes the element of the lowest occupied slot out, or answers null.
void* __fastlist_remove_first(fast_list* list);
uint32_t __fastlist_count(const fast_list* list);
// From *position (start at 0): the next element in slot order, or null at the end.
void* __fastlist_next(const fast_list* list, uint32_t* position);
int __fastlist_contains(const fast_list* list, const void* element);

fast_array* __fastarray_alloc(void);
// Prepares an array record held by the caller.
void __fastarray_init(fast_array* array);
// Drops every element.
void __fastarray_empty(fast_array* array);
// Frees a record made by __fastarray_alloc.
void __fastarray_free(fast_array* array);
void __fastarray_add(fast_array* array, void* element);
// Removes the first occurrence, closing the gap; nonzero when one was found.
int __fastarray_remove(fast_array* array, const void* element);
uint32_t __fastarray_count(const fast_array* array);
int __fastarray_contains(const fast_array* array, const void* element);

}  // extern "C"
