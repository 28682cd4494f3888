#include "channel_supplier.h"

#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSNotification.h"
#include "ovaccess/database/access/OVDatabaseChannel.h"
#include "ovaccess/database/access/OVDatabaseContext.h"

namespace {

void supplyChannel(ChannelSupplier*, SEL, KSNotification* notification) {
  auto* dbc = ks::as<OVDatabaseContext>(notification->object());
  OVDatabaseChannel* channel = OVDatabaseChannel::class_()->alloc()->initWithDatabaseContext(dbc);
  dbc->registerChannel(channel);
  channel->release();
}

}  // namespace

KS_CLASS_DEFINITION(ChannelSupplier, KSObject);
KS_REGISTER_CLASS(ChannelSupplier, {ks::method<supplyChannel>("supplyChannel:")});
