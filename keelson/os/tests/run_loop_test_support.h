// Objects the run-loop, timer and port tests hand to the loop: a probe that
// records what reaches it (timer and perform callbacks, raw messages, its
// own end), a port-message delegate, a delegate that answers neither
// handler, an activity monitor and a limit-date delegate; plus a raw send.
#pragma once

#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "keelson/collections/KSDate.h"
#include "keelson/objects/KSObject.h"
#include "keelson/os/KSRunLoop.h"
#include "services/porthold/cthreads.h"

// The fields every recording object has.
struct RLRecorder : KSObject {
  KS_CLASS_FACE(RLRecorder)
  const char* name;
  BOOL cancelOnDealloc;  // cancels its perform "perform:" when it goes
  BOOL raiseInHandler;   // handleMachMessage: raises
  KSString* nestedMode;  // handleMachMessage: runs a pass of the loop in it
  KSDate* limitDate;     // answered to limitDateForMode: when the probe is a limit delegate
  BOOL monitorAnswer;    // answered to monitorRunLoop:... at activity 3
  BOOL monitorQuits;     // monitorRunLoop:... asks the loop to drop it
  BOOL mightPostIdle;
  BOOL keepObserved;  // portDidBecomeInvalid: retains the port into kept
  id kept;
};

// Records timer and perform callbacks, raw messages and its own end.
struct RLProbe : RLRecorder {
  KS_CLASS_FACE(RLProbe)
};

// A probe that answers no handler selector.
struct RLMuteDelegate : RLRecorder {
  KS_CLASS_FACE(RLMuteDelegate)
};

// Answers handlePortMessage: only.
struct RLPortMessageDelegate : RLRecorder {
  KS_CLASS_FACE(RLPortMessageDelegate)
};

// Answers monitorRunLoop:mode:activity:quit: and _mightPostIdle.
struct RLMonitor : RLRecorder {
  KS_CLASS_FACE(RLMonitor)
};

// Answers handleMachMessage: and limitDateForMode:.
struct RLLimitDelegate : RLRecorder {
  KS_CLASS_FACE(RLLimitDelegate)
};

namespace rltest {

// What reached the probes, in order.
std::vector<std::string>& events();
// A new probe (owned by the caller) named name.
template <class T = RLProbe>
T* newProbe(const char* name) {
  T* probe = T::class_()->alloc()->init();
  probe->name = name;
  return probe;
}
// Sends a simple message of size bytes (at least the header) with id to port;
// the body's bytes count up from 0. Answers the runtime's result.
int sendRaw(port_t port, uint32_t size, int32_t id, uint32_t timeoutMs = 1000);
KSDate* in(double seconds);
// The messages queued on port.
int queued(port_t port);

}  // namespace rltest

namespace rltest {

// Runs body on a runtime thread; the destructor waits until it has returned.
struct Worker {
  std::function<void()> body;
  std::atomic<bool> finished{false};
  explicit Worker(std::function<void()> b) : body(std::move(b)) {
    cthread_detach(cthread_fork(
        [](void* p) -> void* {
          auto* w = static_cast<Worker*>(p);
          w->body();
          w->finished.store(true);
          return nullptr;
        },
        this));
  }
  ~Worker() {
    while (!finished.load()) usleep(1000);
  }
};

}  // namespace rltest
