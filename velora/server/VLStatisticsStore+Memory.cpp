// The statistics store's memory figures: "Committed" is the process's
// resident size and "Reserved" its virtual size, from /proc/self/status.
// Memory per session is worked out signed, so memory that shrank since the
// store was made gives a negative share, never a wrapped one.
#include <cstdio>
#include <cstring>

#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/text/KSConstantString.h"
#include "velora/server/VLApplicationGlobals.h"
#include "velora/server/VLStatisticsStore.h"

extern "C" void vm_usage(unsigned long long* committed, unsigned long long* reserved) {
  *committed = *reserved = 0;
  FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return;
  char line[256];
  unsigned long long kilobytes = 0;
  while (std::fgets(line, sizeof line, status)) {
    if (std::sscanf(line, "VmRSS: %llu kB", &kilobytes) == 1) *committed = kilobytes * 1024;
    if (std::sscanf(line, "VmSize: %llu kB", &kilobytes) == 1) *reserved = kilobytes * 1024;
  }
  std::fclose(status);
}

namespace {

using ks::str;
using Store = VLStatisticsStore;

KSDictionary* figures(double committed, double reserved) {
  KSMutableDictionary* d = KSMutableDictionary::class_()->dictionary();
  d->setObject_forKey(KSNumber::class_()->numberWithDouble(committed), str<"Committed">());
  d->setObject_forKey(KSNumber::class_()->numberWithDouble(reserved), str<"Reserved">());
  return d;
}

KSDictionary* memoryUsage(Store* self, SEL) {
  ks::HeldLock held(self);
  unsigned long long committed, reserved;
  vm_usage(&committed, &reserved);
  return figures(static_cast<double>(committed), static_cast<double>(reserved));
}

long long figure(KSDictionary* memory, KSString* key) {
  return memory ? ks::send<long long>(memory->objectForKey(key), ks::sel<"longLongValue">()) : 0;
}

KSDictionary* averageSessionMemory(Store* self, SEL) {
  ks::HeldLock held(self);
  int active = VLApp ? ks::send<int>(VLApp, ks::sel<"activeSessionsCount">()) : 0;
  if (active <= 0) return figures(0, 0);
  KSDictionary* now = self->_memoryUsage();
  auto share = [&](KSString* key) {
    return static_cast<double>((figure(now, key) - figure(self->_initializationMemory, key)) / active);
  };
  return figures(share(str<"Committed">()), share(str<"Reserved">()));
}

}  // namespace

KS_REGISTER_CATEGORY(VLStatisticsStore, Memory,
                     {ks::method<memoryUsage>("_memoryUsage"),
                      ks::method<averageSessionMemory>("_averageSessionMemory")});
