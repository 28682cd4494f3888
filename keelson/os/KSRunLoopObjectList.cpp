// The run loop's counted object lists: a count, a capacity, a share count
// and the retained elements in one block. A list grows to twice plus one
// when full, and goes with its elements (released last first) when its
// last share is given up.
#include <cstdlib>
#include <cstring>

#include "keelson/os/KSRunLoopPrivate.h"

namespace ks::runloop {

KSRunLoopObjectList* newList(uint32_t capacity) {
  auto* list = static_cast<KSRunLoopObjectList*>(malloc(sizeof(KSRunLoopObjectList) + capacity * sizeof(id)));
  list->count = 0;
  list->capacity = capacity;
  list->shares = 1;
  return list;
}

void insertAt(KSRunLoopObjectList** list, uint32_t index, id object) {
  KSRunLoopObjectList* l = *list;
  if (l->count == l->capacity) {
    uint32_t capacity = l->capacity * 2 + 1;
    l = static_cast<KSRunLoopObjectList*>(realloc(l, sizeof(KSRunLoopObjectList) + capacity * sizeof(id)));
    l->capacity = capacity;
    *list = l;
  }
  memmove(&l->elements[index + 1], &l->elements[index], (l->count - index) * sizeof(id));
  l->elements[index] = KSRetain(object);
  l->count++;
}

void append(KSRunLoopObjectList** list, id object) { insertAt(list, (*list)->count, object); }

id takeAt(KSRunLoopObjectList* list, uint32_t index) {
  id object = list->elements[index];
  memmove(&list->elements[index], &list->elements[index + 1], (list->count - index - 1) * sizeof(id));
  list->count--;
  return object;
}

uint32_t indexOf(const KSRunLoopObjectList* list, id object) {
  for (uint32_t i = 0; i < list->count; i++)
    if (list->elements[i] == object) return i;
  return UINT32_MAX;
}

void share(KSRunLoopObjectList* list) { list->shares++; }

void unshare(KSRunLoopObjectList* list) {
  if (--list->shares) return;
  for (uint32_t i = list->count; i-- > 0;) KSRelease(list->elements[i]);
  free(list);
}

}  // namespace ks::runloop
