// The statistics record: four counters behind a dictionary's face.
#include "keelson/os/KSDistributedObjectsStatistics.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

namespace {

// Made once and kept: every record answers the same key array.
KSArray* allKeys(KSDistributedObjectsStatistics*, SEL) {
  static KSArray* keys = [] {
    id names[] = {ks::str<"KSConnectionRequestsReceived">(), ks::str<"KSConnectionRepliesSent">(),
                  ks::str<"KSConnectionRequestsSent">(), ks::str<"KSConnectionRepliesReceived">()};
    return KSArray::class_()->alloc()->initWithObjects_count(names, 4);
  }();
  return keys;
}

uint32_t count(KSDistributedObjectsStatistics*, SEL) { return 4; }

KSEnumerator* keyEnumerator(KSDistributedObjectsStatistics* self, SEL) { return allKeys(self, nullptr)->objectEnumerator(); }

id objectForKey(KSDistributedObjectsStatistics* self, SEL, id key) {
  const uint32_t counters[] = {self->requestsReceived, self->repliesSent, self->requestsSent,
                               self->repliesReceived};
  KSArray* keys = allKeys(self, nullptr);
  for (uint32_t i = 0; i < 4; i++) {
    if (ks::send<BOOL>(keys->objectAtIndex(i), ks::sel<"isEqual:">(), key)) return KSNumber::class_()->numberWithUnsignedInt(counters[i]);
  }
  return nil;
}

void addStatistics(KSDistributedObjectsStatistics* self, SEL, KSDistributedObjectsStatistics* other) {
  self->requestsReceived += other->requestsReceived;
  self->repliesSent += other->repliesSent;
  self->requestsSent += other->requestsSent;
  self->repliesReceived += other->repliesReceived;
}

id copyWithZone(KSDistributedObjectsStatistics* self, SEL, KSZone*) {
  auto* copy = ks::as<KSDistributedObjectsStatistics>(KSAllocateObject(KSDistributedObjectsStatistics::class_(), 0, nullptr));
  copy->addStatistics(self);
  return copy;
}

}  // namespace

KS_CLASS_DEFINITION(KSDistributedObjectsStatistics, KSDictionary);
KS_REGISTER_CLASS(KSDistributedObjectsStatistics,
                  {
                      ks::method<allKeys>("allKeys"),
                      ks::method<count>("count"),
                      ks::method<keyEnumerator>("keyEnumerator"),
                      ks::method<objectForKey>("objectForKey:"),
                      ks::method<addStatistics>("addStatistics:"),
                      ks::method<copyWithZone>("copyWithZone:"),
                  },
                  {},
                  {
                      ks::ivar<&KSDistributedObjectsStatistics::requestsReceived>("requestsReceived"),
                      ks::ivar<&KSDistributedObjectsStatistics::repliesSent>("repliesSent"),
                      ks::ivar<&KSDistributedObjectsStatistics::requestsSent>("requestsSent"),
                      ks::ivar<&KSDistributedObjectsStatistics::repliesReceived>("repliesReceived"),
                  });
