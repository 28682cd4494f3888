// A fresh runtime directory for the test process and every process it
// starts, named in the environment before the library's first use.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fastipctest {

// Made and named in the environment before the library's first use, so the
// process (and every peer it starts) uses it; removed at exit.
inline const std::string& runtimeDirectory() {
  static const std::string path = [] {
    char pattern[] = "/tmp/fastipc-XXXXXX";
    if (!mkdtemp(pattern)) abort();
    setenv("TARVO_PORT_DIRECTORY", pattern, 1);
    atexit([] { std::filesystem::remove_all(getenv("TARVO_PORT_DIRECTORY")); });
    return std::string(pattern);
  }();
  return path;
}

}  // namespace fastipctest
