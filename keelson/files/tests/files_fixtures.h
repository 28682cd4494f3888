// What the tests of paths and files share: a fresh scratch directory per
// test, removed afterwards, strings to and from the file-system form, a
// scoped environment variable and a scoped home directory.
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
#include "keelson/files/KSUserDirectories.h"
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
using ostest::ScopedVariable;
using ostest::writeFile;

// HOME for a scope. The home directory the library keeps is read from it
// again on the way in and on the way out, so that the scope and what comes
// after it each see their own; an autorelease level must be open.
class ScopedHome {
 public:
  explicit ScopedHome(std::optional<std::string> value) : variable_(std::in_place, "HOME", std::move(value)) {
    KSHomeDirectoryForUser(nil);
  }
  ~ScopedHome() {
    variable_.reset();
    KSHomeDirectoryForUser(nil);
  }
  ScopedHome(const ScopedHome&) = delete;
  ScopedHome& operator=(const ScopedHome&) = delete;

 private:
  std::optional<ScopedVariable> variable_;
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
