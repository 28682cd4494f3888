// Storage's methods. The buffer has room for maxElements elements and holds
// numElements of them; it lives in the receiver's zone and goes with free.
#include "runtime/Storage.h"

#include <cstring>

#include "runtime/obrt_zone.h"

namespace {

Storage* initCount(Storage* self, SEL, int32_t count, int32_t size, const char* type) {
  if (count < 0 || size <= 0) {
    self->free();
    return nullptr;
  }
  self->description = type;
  self->elementSize = size;
  self->numElements = 0;
  self->maxElements = count;
  self->dataPtr = count ? KXZoneCalloc(KXZoneFromPtr(self), size_t(count), size_t(size)) : nullptr;
  return self;
}

Storage* addElement(Storage* self, SEL, const void* element) {
  if (self->numElements == self->maxElements) {
    int32_t room = self->maxElements ? self->maxElements * 2 : 4;
    self->dataPtr = KXZoneRealloc(KXZoneFromPtr(self), self->dataPtr, size_t(room) * size_t(self->elementSize));
    self->maxElements = room;
  }
  memcpy(static_cast<char*>(self->dataPtr) + size_t(self->numElements) * size_t(self->elementSize), element,
         size_t(self->elementSize));
  self->numElements++;
  return self;
}

uint32_t count(Storage* self, SEL) { return uint32_t(self->numElements); }

void* elementAt(Storage* self, SEL, uint32_t index) {
  if (index >= uint32_t(self->numElements)) return nullptr;
  return static_cast<char*>(self->dataPtr) + size_t(index) * size_t(self->elementSize);
}

id storageFree(Storage* self, SEL) {
  if (self->dataPtr) KXZoneFree(nullptr, self->dataPtr);
  return ks::sendSuper<id>(&Storage::_obrt_class, self, ks::sel<"free">());
}

// Version 1 marks the archive form the base library writes.
void load(Class self, SEL) { class_setVersion(self, 1); }

}  // namespace

KS_CLASS_DEFINITION(Storage, Object);
KS_REGISTER_CLASS(Storage, {
    ks::method<initCount>("initCount:elementSize:description:"),
    ks::method<addElement>("addElement:"),
    ks::method<count>("count"),
    ks::method<elementAt>("elementAt:"),
    ks::method<storageFree>("free"),
}, {ks::method<load>("load")});
