// KSRegionData's methods: the bytes are the region's, read in place.
#include "keelson/os/KSRegionData.h"

#include "keelson/os/KSMachMessage.h"

namespace {

id newWithRegion(Class self, SEL, uint32_t handle, uint32_t wanted) {
  void* address = nullptr;
  uint32_t length = 0;
  if (!handle || msg_ool_region(handle, &address, &length) != KERN_SUCCESS) {
    if (handle) msg_ool_release(handle);
    return nil;
  }
  auto* data = ks::asUnchecked<KSRegionData>(KSAllocateObject(self, 0, nullptr));  // just made, of this class
  data->handle_ = handle;
  data->length_ = length < wanted ? length : wanted;
  data->bytes_ = address;
  return data;
}

uint32_t length(KSRegionData* self, SEL) { return self->length_; }
const void* bytes(KSRegionData* self, SEL) { return self->bytes_; }
id copyWithZone(KSRegionData* self, SEL, KSZone*) { return self->retain(); }
BOOL bytesAreVM(KSRegionData*, SEL) { return YES; }

void dealloc(KSRegionData* self, SEL) {
  msg_ool_release(self->handle_);
  KSDeallocateObject(self);
}

}  // namespace

KS_CLASS_DEFINITION(KSRegionData, KSData);
KS_REGISTER_CLASS(KSRegionData,
                  {
                      ks::method<length>("length"),
                      ks::method<bytes>("bytes"),
                      ks::method<copyWithZone>("copyWithZone:"),
                      ks::method<bytesAreVM>("_bytesAreVM"),
                      ks::method<dealloc>("dealloc"),
                  },
                  {ks::method<newWithRegion>("newWithRegion:length:")});
