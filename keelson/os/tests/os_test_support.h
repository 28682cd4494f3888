// Small fixtures shared by the platform tests: an environment variable set
// for a scope, a scratch directory that is removed afterwards, a capture of
// everything written to standard error, and whole-file helpers that do not
// go through the code under test, and the description of an object as text.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "keelson/objects/KSObject.h"
#include "keelson/text/KSString.h"

namespace ostest {

// Sets (or, with nullopt, unsets) an environment variable for a scope.
struct ScopedVariable {
  std::string name;
  std::optional<std::string> old;
  ScopedVariable(const char* n, std::optional<std::string> value) : name(n) {
    if (const char* was = getenv(n)) old = was;
    if (value)
      setenv(n, value->c_str(), 1);
    else
      unsetenv(n);
  }
  ~ScopedVariable() {
    if (old)
      setenv(name.c_str(), old->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
};

struct ScratchDirectory {
  std::string path;
  ScratchDirectory() {
    char pattern[] = "/tmp/ks_os_test_XXXXXX";
    const char* made = mkdtemp(pattern);
    path = made ? made : "";
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
  // The names of the entries in the directory.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path)) names.push_back(entry.path().filename());
    return names;
  }
};

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Sends standard error to a file while it lives; text() answers what arrived.
struct StderrCapture {
  int saved = -1;
  std::string file;
  StderrCapture() {
    char pattern[] = "/tmp/ks_stderr_XXXXXX";
    int fd = mkstemp(pattern);
    file = pattern;
    fflush(stderr);
    saved = dup(STDERR_FILENO);
    dup2(fd, STDERR_FILENO);
    close(fd);
  }
  std::string text() {
    restore();
    return readFile(file);
  }
  void restore() {
    if (saved >= 0) {
      fflush(stderr);
      dup2(saved, STDERR_FILENO);
      close(saved);
      saved = -1;
    }
  }
  ~StderrCapture() {
    restore();
    unlink(file.c_str());
  }
};

}  // namespace ostest

// The description of an object as UTF-8 text, "(nil)" for none.
inline std::string descriptionText(id object) {
  return object ? ks::rootFace(object)->description()->UTF8String() : "(nil)";
}
