// What the tests of paths and files share: a fresh scratch directory per
// test, removed afterwards, strings to and from the file-system form, and a
// scoped environment variable.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "keelson/files/KSFileManager.h"
#include "keelson/files/KSFileSystemRepresentation.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/tests/os_test_support.h"
#include "keelson/text/KSString.h"

namespace filetest {

inline KSString* S(const std::string& text) { return ks::files::stringWithFileSystemForm(text); }

inline std::string T(KSString* s) {
  if (!s) return "<nil>";
  std::string out;
  return ks::files::fileSystemForm(s, &out) ? out : std::string();
}

using ostest::readFile;
using ostest::writeFile;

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

// A fixture with an autorelease level and a scratch directory of its own.
class Files : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
  std::string dir;
  KSFileManager* manager = KSFileManager::class_()->defaultManager();

  void SetUp() override {
    char pattern[] = "/tmp/ks_files_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    // Rights are given back first, so read-only leftovers go too.
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
      if (it->is_directory(ignored) && !it->is_symlink(ignored)) chmod(it->path().c_str(), 0700);
    std::filesystem::remove_all(dir, ignored);
  }
  std::string at(const std::string& name) const { return dir + "/" + name; }
  KSString* P(const std::string& name) const { return S(at(name)); }
};

}  // namespace filetest
