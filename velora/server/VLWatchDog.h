// VLWatchDog, the thread that breaks off workers waiting too long on a
// client: it sends ping: with the current time in seconds to each of its
// targets at a quarter of its time-out, and at least every half second, so
// a target that measures its own wait (velora::monotonicMilliseconds) is
// cut off within its time-out plus one second. One shared watchdog serves
// the process; it is created and started on first use and never freed.
// The targets change and are pinged only under _lock.
//
//   VLWatchDog::class_()->watchDogWithTimeout(30)->addTarget(worker);   // worker answers ping:
#pragma once

#include <atomic>

#include "keelson/objects/KSObject.h"

struct KSLock;
struct KSMutableArray;

struct VLWatchDog : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // The shared watchdog, created for this time-out and started when there is none.
    Self* watchDogWithTimeout(unsigned seconds) {
      return ks::send<Self*>(this, ks::sel<"watchDogWithTimeout:">(), seconds);
    }
    // The same with the default time-out ("VLWatchDogTimeout", 2 when below 1).
    Self* watchDog() { return ks::send<Self*>(this, ks::sel<"watchDog">()); }
  };
  KS_CLASS_FACE(VLWatchDog)

  KSLock* _lock;
  KSMutableArray* _targets;  // retained
  unsigned _timeout;         // the time-out in seconds it checks for; see velora::watchDogPeriodMilliseconds
  std::atomic<bool> _running;

  VLWatchDog* initWithTimeout(unsigned seconds) {
    return ks::send<VLWatchDog*>(this, ks::sel<"initWithTimeout:">(), seconds);
  }
  void start() { ks::send<void>(this, ks::sel<"start">()); }
  void stop() { ks::send<void>(this, ks::sel<"stop">()); }
  void run() { ks::send<void>(this, ks::sel<"run">()); }
  void addTarget(id target) { ks::send<void>(this, ks::sel<"addTarget:">(), target); }
  void removeTarget(id target) { ks::send<void>(this, ks::sel<"removeTarget:">(), target); }
};

namespace velora {
// Milliseconds on a clock that never goes back; waits are measured on it.
long monotonicMilliseconds();
// How often a watchdog for this time-out wakes: a quarter of it, at most 500 ms.
long watchDogPeriodMilliseconds(unsigned timeoutSeconds);
}  // namespace velora
