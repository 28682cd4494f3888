// What the distributed notification center's files share.
#pragma once

#include <atomic>

#include "runtime/obrt_types.h"

namespace ks::dnc {
// The switch of KSDistributedNotificationCenter::+enableLogging:.
extern std::atomic<bool> loggingOn;
// The unarchiver's class filter for received user information: strings,
// data, numbers, dates, arrays and dictionaries, and their subclasses.
BOOL admitsPropertyListClass(const char* className);
}  // namespace ks::dnc
