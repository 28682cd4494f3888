// The subset mapping's life: made with both key sets retained and every
// entry 0 (no source slot), filled by the key set that plans it, and
// releasing the sets when freed.
#include "ovcontrol/_OVMKKDSubsetMapping.h"

_OVMKKDSubsetMapping* ov::newSubsetMapping(_OVMKKDInitializer* source, _OVMKKDInitializer* destination) {
  auto* mapping = ks::asUnchecked<_OVMKKDSubsetMapping>(
      KSAllocateObject(_OVMKKDSubsetMapping::class_(), destination->count * sizeof(uint32_t), nullptr));
  mapping->sourceDescription = KSRetain(source);
  mapping->destinationDescription = KSRetain(destination);
  return mapping;
}

namespace {

void dealloc(_OVMKKDSubsetMapping* self, SEL) {
  KSRelease(self->sourceDescription);
  KSRelease(self->destinationDescription);
  ks::sendSuper<void>(&_OVMKKDSubsetMapping::_obrt_class, self, ks::sel<"dealloc">());
}

}  // namespace

KS_CLASS_DEFINITION(_OVMKKDSubsetMapping, KSObject);
KS_REGISTER_CLASS(_OVMKKDSubsetMapping, {ks::method<dealloc>("dealloc")}, {},
                  {ks::ivar<&_OVMKKDSubsetMapping::sourceDescription>("sourceDescription"),
                   ks::ivar<&_OVMKKDSubsetMapping::destinationDescription>("destinationDescription")});
