// The part of KSConnection that handles received messages is not written
// yet; this test program adds its two entry points to the real class so the
// coder tests can watch what a connection is handed.
#pragma once

#include <atomic>
#include <functional>

#include "keelson/os/KSConnection.h"
#include "keelson/os/KSPortCoder.h"

namespace dotest {

// Called with every coder a connection is handed, on the thread that
// received it; the coder is invalidated afterwards.
extern std::function<void(KSConcretePortCoder*)> onCoder;
// How often +doQueuedWork ran.
extern std::atomic<int> queuedWorkRuns;

}  // namespace dotest
