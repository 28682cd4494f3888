// List's methods. The buffer has room for maxElements objects and holds
// numElements of them; it lives in the receiver's zone and goes with free.
#include "runtime/List.h"

#include "runtime/obrt_zone.h"

namespace {

List* initCount(List* self, SEL, int32_t count) {
  if (count < 0) {
    self->free();
    return nullptr;
  }
  self->numElements = 0;
  self->maxElements = count;
  self->dataPtr = count ? static_cast<id*>(KXZoneCalloc(KXZoneFromPtr(self), size_t(count), sizeof(id))) : nullptr;
  return self;
}

List* addObject(List* self, SEL, id object) {
  if (!object) return self;
  if (self->numElements == self->maxElements) {
    int32_t room = self->maxElements ? self->maxElements * 2 : 4;
    self->dataPtr = static_cast<id*>(KXZoneRealloc(KXZoneFromPtr(self), self->dataPtr, size_t(room) * sizeof(id)));
    self->maxElements = room;
  }
  self->dataPtr[self->numElements++] = object;
  return self;
}

uint32_t count(List* self, SEL) { return uint32_t(self->numElements); }

id objectAt(List* self, SEL, uint32_t index) {
  return index < uint32_t(self->numElements) ? self->dataPtr[index] : nil;
}

id removeLastObject(List* self, SEL) {
  if (self->numElements <= 0) return nil;
  return self->dataPtr[--self->numElements];
}

id listFree(List* self, SEL) {
  if (self->dataPtr) KXZoneFree(nullptr, self->dataPtr);
  return ks::sendSuper<id>(&List::_obrt_class, self, ks::sel<"free">());
}

// Version 1 marks the archive form the base library writes.
void load(Class self, SEL) { class_setVersion(self, 1); }

}  // namespace

KS_CLASS_DEFINITION(List, Object);
KS_REGISTER_CLASS(List, {
    ks::method<initCount>("initCount:"),
    ks::method<addObject>("addObject:"),
    ks::method<count>("count"),
    ks::method<objectAt>("objectAt:"),
    ks::method<removeLastObject>("removeLastObject"),
    ks::method<listFree>("free"),
}, {ks::method<load>("load")});
