// KSStreamData's methods. The record lives and dies with its owner, so its
// counting goes to the owner and dealloc is refused.
#include "keelson/os/KSStreamData.h"

#include <cstring>

#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSZone.h"
#include "services/porthold/mach_ports.h"

namespace {

const void* bytes(KSStreamData* self, SEL) { return self->stream.start; }
void* mutableBytes(KSStreamData* self, SEL) { return self->stream.start; }
uint32_t length(KSStreamData* self, SEL) { return static_cast<uint32_t>(self->stream.position - self->stream.start); }

id retain(KSStreamData* self, SEL) {
  KSRetain(self->refObject);
  return self;
}

void release(KSStreamData* self, SEL) { KSRelease(self->refObject); }
uint32_t retainCount(KSStreamData* self, SEL) { return ks::rootFace(self->refObject)->retainCount(); }

void dealloc(KSStreamData*, SEL) { ks::raise(KSInternalInconsistencyException, "KSStreamData can't dealloc"); }

}  // namespace

void KSStreamData::freeBuffer() {
  if (datapVM) {
    if (regionHandle) msg_ool_release(regionHandle);
  } else if (stream.start) {
    KSZoneFree(nullptr, stream.start);
  }
  stream.start = stream.position = stream.end = nullptr;
  datapVM = 0;
  regionHandle = 0;
}

void KSStreamData::adoptHeapBuffer(uint8_t* bytes, uint32_t length) {
  stream.start = stream.position = bytes;
  stream.end = bytes + length;
  datapVM = 0;
  regionHandle = 0;
}

void KSStreamData::reserveRoom(uint32_t room) {
  size_t capacity = size_t(stream.end - stream.start);
  if (capacity >= room) return;
  size_t used = size_t(stream.position - stream.start);
  auto* grown = static_cast<uint8_t*>(KSZoneRealloc(nullptr, stream.start, room));
  stream.start = grown;
  stream.position = grown + used;
  stream.end = grown + room;
}

KS_CLASS_DEFINITION(KSStreamData, KSMutableData);
KS_REGISTER_CLASS(KSStreamData, {
                                    ks::method<bytes>("bytes"),
                                    ks::method<mutableBytes>("mutableBytes"),
                                    ks::method<length>("length"),
                                    ks::method<retain>("retain"),
                                    ks::method<release>("release"),
                                    ks::method<retainCount>("retainCount"),
                                    ks::method<dealloc>("dealloc"),
                                });
