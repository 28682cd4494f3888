// The operation tests' classes: items ordered and compared by rank, and an
// array outside the cluster. Their state is set right after allocation.
#include "operations_fixtures.h"

#include "keelson/objects/KSLogFormat.h"
#include "keelson/text/KSString.h"

int itemDeallocs = 0;

namespace {

using ks::sel;

uint32_t itemHash(Item* self, SEL) { return self->hashValue; }
BOOL itemIsEqual(Item* self, SEL, id other) {
  if (!other || other->isa != self->isa) return NO;
  return ks::as<Item>(other)->rank == self->rank ? YES : NO;
}
int itemCompare(Item* self, SEL, id other) { return compareItems(self, other, nullptr); }
KSString* itemDescription(Item* self, SEL) { return ks::format("%d", self->rank); }
id itemCopyWithZone(Item* self, SEL, KSZone*) { return self->retain(); }
void itemDealloc(Item* self, SEL) {
  itemDeallocs++;
  ks::sendSuper<void>(&Item::_obrt_class, self, sel<"dealloc">());
}

// ---- VectorArray: bounds are the callers' to check in these tests.

uint32_t vectorCount(VectorArray* self, SEL) { return uint32_t(self->items->size()); }
id vectorObjectAtIndex(VectorArray* self, SEL, uint32_t index) { return self->items->at(index); }
void vectorAddObject(VectorArray* self, SEL, id object) { self->items->push_back(KSRetain(object)); }
void vectorInsert(VectorArray* self, SEL, id object, uint32_t index) {
  self->items->insert(self->items->begin() + index, KSRetain(object));
}
void vectorReplace(VectorArray* self, SEL, uint32_t index, id object) {
  id old = self->items->at(index);
  (*self->items)[index] = KSRetain(object);
  KSRelease(old);
}
void vectorRemoveAt(VectorArray* self, SEL, uint32_t index) {
  id old = self->items->at(index);
  self->items->erase(self->items->begin() + index);
  KSRelease(old);
}
void vectorRemoveLast(VectorArray* self, SEL) { vectorRemoveAt(self, nullptr, uint32_t(self->items->size() - 1)); }
void vectorDealloc(VectorArray* self, SEL) {
  for (id object : *self->items) KSRelease(object);
  delete self->items;
  ks::sendSuper<void>(&VectorArray::_obrt_class, self, sel<"dealloc">());
}

}  // namespace

int compareItems(id a, id b, void* context) {
  if (context) ++*static_cast<uint64_t*>(context);
  int x = ks::as<Item>(a)->rank, y = ks::as<Item>(b)->rank;
  return x < y ? -1 : x > y ? 1 : 0;
}

Item* newItem(int rank, int tag) { return newItemWithHash(rank, uint32_t(rank), tag); }

Item* newItemWithHash(int rank, uint32_t hash, int tag) {
  Item* item = Item::class_()->alloc();
  item->rank = rank;
  item->hashValue = hash;
  item->tag = tag;
  return item;
}

VectorArray* newVectorArray() {
  VectorArray* array = VectorArray::class_()->alloc();
  array->items = new std::vector<id>;
  return array;
}

KS_CLASS_DEFINITION(Item, KSObject);
static ks::ClassRegistration<Item> itemRegistration({
    ks::method<itemHash>("hash"),
    ks::method<itemIsEqual>("isEqual:"),
    ks::method<itemCompare>("compare:"),
    ks::method<itemDescription>("description"),
    ks::method<itemCopyWithZone>("copyWithZone:"),
    ks::method<itemDealloc>("dealloc"),
});

KS_CLASS_DEFINITION(VectorArray, KSMutableArray);
static ks::ClassRegistration<VectorArray> vectorArrayRegistration({
    ks::method<vectorCount>("count"),
    ks::method<vectorObjectAtIndex>("objectAtIndex:"),
    ks::method<vectorAddObject>("addObject:"),
    ks::method<vectorInsert>("insertObject:atIndex:"),
    ks::method<vectorReplace>("replaceObjectAtIndex:withObject:"),
    ks::method<vectorRemoveAt>("removeObjectAtIndex:"),
    ks::method<vectorRemoveLast>("removeLastObject"),
    ks::method<vectorDealloc>("dealloc"),
});
