// An observer of OVDatabaseChannelNeededNotification for tests that let a
// fault fire while the only channel is busy: observed with the selector
// "supplyChannel:" (the notification's object is the database context), it
// registers one more channel with that context.
#pragma once

#include "keelson/objects/KSObject.h"

struct ChannelSupplier : KSObject {
  KS_CLASS_FACE(ChannelSupplier)
};
