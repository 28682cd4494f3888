// Fast lists and fast arrays. A list's firstFree hint never passes an empty
// slot, so adding fills holes lowest first; an array is reallocated to its
// exact length on every change, which keeps small membership lists compact.
#include "services/porthold/fast_list.h"

#include <cstdlib>
#include <cstring>

#include "services/porthold/port_log.h"

namespace {

constexpr uint32_t listStep = 8;

void** resized(void** p, uint32_t count) {
  void** q = static_cast<void**>(realloc(p, sizeof(void*) * count));
  if (!q) __mach_fatal("fast list: out of memory (%u slots)", count);
  return q;
}

void firstSlots(fast_list* list) {
  list->slots = static_cast<void**>(calloc(listStep, sizeof(void*)));
  if (!list->slots) __mach_fatal("fast list: out of memory (%u slots)", listStep);
  list->capacity = listStep;
  list->count = 0;
  list->firstFree = 0;
}

void emptySlot(fast_list* list, uint32_t i) {
  list->slots[i] = nullptr;
  list->count--;
  if (list->firstFree > i) list->firstFree = i;
}

}  // namespace

extern "C" {

fast_list* __fastlist_alloc(void) {
  fast_list* list = static_cast<fast_list*>(malloc(sizeof(fast_list)));
  if (!list) __mach_fatal("fast list: out of memory");
  firstSlots(list);
  return list;
}

void __fastlist_empty(fast_list* list) {
  free(list->slots);
  firstSlots(list);
}

void __fastlist_free(fast_list* list) {
  if (!list) return;
  free(list->slots);
  free(list);
}

void __fastlist_add(fast_list* list, void* element) {
  if (!element) return;
  if (list->firstFree == list->capacity) {
    list->slots = resized(list->slots, list->capacity + listStep);
    memset(list->slots + list->capacity, 0, sizeof(void*) * listStep);
    list->capacity += listStep;
  }
  list->slots[list->firstFree] = element;
  list->count++;
  uint32_t i = list->firstFree + 1;
  while (i < list->capacity && list->slots[i]) i++;
  list->firstFree = i;
}

int __fastlist_remove(fast_list* list, const void* element) {
  if (!element) return 0;
  for (uint32_t i = 0; i < list->capacity; i++) {
    if (list->slots[i] == element) {
      emptySlot(list, i);
      return 1;
    }
  }
  return 0;
}

void* __fastlist_remove_first(fast_list* list) {
  if (list->count == 0) return nullptr;
  for (uint32_t i = 0; i < list->capacity; i++) {
    if (void* e = list->slots[i]) {
      emptySlot(list, i);
      return e;
    }
  }
  return nullptr;
}

uint32_t __fastlist_count(const fast_list* list) { return list->count; }

void* __fastlist_next(const fast_list* list, uint32_t* position) {
  while (*position < list->capacity) {
    if (void* e = list->slots[(*position)++]) return e;
  }
  return nullptr;
}

int __fastlist_contains(const fast_list* list, const void* element) {
  if (!element) return 0;
  for (uint32_t i = 0; i < list->capacity; i++) {
    if (list->slots[i] == element) return 1;
  }
  return 0;
}

fast_array* __fastarray_alloc(void) {
  fast_array* array = static_cast<fast_array*>(malloc(sizeof(fast_array)));
  if (!array) __mach_fatal("fast array: out of memory");
  __fastarray_init(array);
  return array;
}

void __fastarray_init(fast_array* array) {
  array->count = 0;
  array->elements = nullptr;
}

void __fastarray_empty(fast_array* array) {
  free(array->elements);
  __fastarray_init(array);
}

void __fastarray_free(fast_array* array) {
  if (!array) return;
  free(array->elements);
  free(array);
}

void __fastarray_add(fast_array* array, void* element) {
  array->elements = resized(array->elements, array->count + 1);
  array->elements[array->count++] = element;
}

int __fastarray_remove(fast_array* array, const void* element) {
  for (uint32_t i = 0; i < array->count; i++) {
    if (array->elements[i] != element) continue;
    memmove(array->elements + i, array->elements + i + 1, sizeof(void*) * (array->count - i - 1));
    if (--array->count == 0) {
      free(array->elements);
      array->elements = nullptr;
    } else {
      array->elements = resized(array->elements, array->count);
    }
    return 1;
  }
  return 0;
}

uint32_t __fastarray_count(const fast_array* array) { return array->count; }

int __fastarray_contains(const fast_array* array, const void* element) {
  for (uint32_t i = 0; i < array->count; i++) {
    if (array->elements[i] == element) return 1;
  }
  return 0;
}

}  // extern "C"
