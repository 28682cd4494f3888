// Lets a test watch the coders a connection is handed: while a CoderWatch
// lives, KSConnection's handlePortCoder: gives every coder to the watch's
// function instead of handling it, and the real handling is back once the
// watch is gone.
#pragma once

#include <functional>

#include "keelson/os/KSConnection.h"
#include "keelson/os/KSPortCoder.h"

namespace dotest {

// Called with every coder a connection is handed, on the thread that
// received it; the coder is invalidated afterwards.
extern std::function<void(KSConcretePortCoder*)> onCoder;

class CoderWatch {
 public:
  explicit CoderWatch(std::function<void(KSConcretePortCoder*)> watch);
  ~CoderWatch();
  CoderWatch(const CoderWatch&) = delete;
  CoderWatch& operator=(const CoderWatch&) = delete;
};

}  // namespace dotest
