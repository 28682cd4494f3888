// The sends a port coder makes through its send port: straight to the
// message builder, with the coder's 36 reserved bytes.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDate.h"
#include "keelson/os/KSPort.h"
#include "keelson/os/KSPortMessage.h"
#include "keelson/os/KSStreamData.h"

namespace {

uint32_t reservedSpaceLength(KSMachPort*, SEL) { return KSPortMessage::class_()->reservedSpaceLength(); }

BOOL sendBeforeTime(KSMachPort* self, SEL, double time, KSStreamData* stream, KSArray* components, KSPort* from,
                    uint32_t msgid) {
  return KSPortMessage::class_()->sendBeforeTime_streamData_components_to_from_msgid_reserved(
      time, stream, components, self, from, msgid, KSPortMessage::class_()->reservedSpaceLength());
}

// The reserved argument is the caller's view of its own buffer; components
// carry no reserved bytes, so none are skipped.
BOOL sendBeforeDate(KSMachPort* self, SEL, KSDate* date, KSArray* components, KSPort* from, uint32_t) {
  return KSPortMessage::class_()->sendBeforeTime_streamData_components_to_from_msgid_reserved(
      date->timeIntervalSinceReferenceDate(), nullptr, components, self, from, 0, 0);
}

}  // namespace

KS_REGISTER_CATEGORY(KSMachPort, KSPortMessageSpeedups,
                     {
                         ks::method<reservedSpaceLength>("reservedSpaceLength"),
                         ks::method<sendBeforeTime>("sendBeforeTime:streamData:components:from:msgid:"),
                         ks::method<sendBeforeDate>("sendBeforeDate:components:from:reserved:"),
                     });
