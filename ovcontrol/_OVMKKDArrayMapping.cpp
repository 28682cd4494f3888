// The array mapping's life: made with its key set retained and every entry
// 0, filled by the key set that plans it, releasing the set when freed.
#include "ovcontrol/_OVMKKDArrayMapping.h"

_OVMKKDArrayMapping* ov::newArrayMapping(_OVMKKDInitializer* destination) {
  auto* mapping = ks::asUnchecked<_OVMKKDArrayMapping>(
      KSAllocateObject(_OVMKKDArrayMapping::class_(), destination->count * sizeof(uint32_t), nullptr));
  mapping->destinationDescription = KSRetain(destination);
  return mapping;
}

namespace {

void dealloc(_OVMKKDArrayMapping* self, SEL) {
  KSRelease(self->destinationDescription);
  ks::sendSuper<void>(&_OVMKKDArrayMapping::_obrt_class, self, ks::sel<"dealloc">());
}

}  // namespace

KS_CLASS_DEFINITION(_OVMKKDArrayMapping, KSObject);
KS_REGISTER_CLASS(_OVMKKDArrayMapping, {ks::method<dealloc>("dealloc")}, {},
                  {ks::ivar<&_OVMKKDArrayMapping::destinationDescription>("destinationDescription")});
