// A pointer made by the first caller while any others wait for it, then
// answered to every caller without a lock. A maker that raises leaves it
// unmade, so the next caller tries again.
#pragma once

#include <atomic>
#include <mutex>

namespace velora {

template <class T>
class MadeOnce {
 public:
  template <class Make>
  T get(Make make) {
    if (T made = value_.load(std::memory_order_acquire)) return made;
    std::lock_guard<std::mutex> making(making_);
    if (T made = value_.load(std::memory_order_relaxed)) return made;
    T made = make();
    value_.store(made, std::memory_order_release);
    return made;
  }

 private:
  std::atomic<T> value_{nullptr};
  std::mutex making_;
};

}  // namespace velora
