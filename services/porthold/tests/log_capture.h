// Captures the emulation's log lines for the duration of a test, so tests
// can assert on warnings without reaching the system log.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "services/porthold/port_log.h"

class LogCapture {
 public:
  LogCapture() { previous_ = __mach_set_log_target(&LogCapture::record); }
  ~LogCapture() {
    __mach_set_log_target(previous_);
    std::lock_guard<std::mutex> g(lock());
    lines().clear();
  }
  std::vector<std::string> taken() {
    std::lock_guard<std::mutex> g(lock());
    std::vector<std::string> out;
    out.swap(lines());
    return out;
  }

 private:
  static std::mutex& lock() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::string>& lines() {
    static std::vector<std::string> v;
    return v;
  }
  static void record(const char* text) {
    std::lock_guard<std::mutex> g(lock());
    lines().push_back(text);
  }
  mach_log_target previous_;
};
