// The permission bits of a file the web library's tests made (a file's
// whole text is vltest::fileText of process_test_support.h).
#pragma once

#include <sys/stat.h>

#include <string>

namespace vltest {

// The permission bits of the file, 0 when it is not there.
inline unsigned modeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode & 0777) : 0u;
}

}  // namespace vltest
