// The user's and the system's directories: the root from TARVO_ROOT and the
// paths made from it, HOME serving the current user only, the temporary
// directory and the search-path table.
#include <gtest/gtest.h>

#include "files_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/files/KSUserDirectories.h"

namespace user_directories_test {

namespace {

using filetest::S;
using filetest::ScopedVariable;
using filetest::T;

std::string element(KSArray* a, uint32_t i) { return T(ks::as<KSString>(a->objectAtIndex(i))); }

class Directories : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
  filetest::ScopedHome home{"/home/ann"};
};

TEST_F(Directories, RootAndTheStandardPathsFollowIt) {
  struct Case {
    std::optional<std::string> root;
    const char* expected;
    const char* localLibrary;
  };
  // Without the variable, the tree whose Executables/ holds the library:
  // here the build tree.
  const std::string build = TARVO_TEST_BUILD_DIR, buildLibrary = build + "/Local/Library";
  for (const Case& c : {Case{"/apps/", "/apps", "/apps/Local/Library"},
                        Case{std::nullopt, build.c_str(), buildLibrary.c_str()},
                        Case{"", build.c_str(), buildLibrary.c_str()},
                        Case{"/opt//t/./", "/opt/t", "/opt/t/Local/Library"}}) {
    ScopedVariable root("TARVO_ROOT", c.root);
    EXPECT_EQ(T(KSTarvoRootDirectory()), c.expected);
    KSArray* library = KSStandardLibraryPaths();
    ASSERT_EQ(library->count(), 3u);
    EXPECT_EQ(element(library, 0), "/home/ann/Library");
    EXPECT_EQ(element(library, 1), c.localLibrary);
    EXPECT_EQ(element(library, 2), c.expected);
    EXPECT_EQ(element(KSStandardApplicationPaths(), 2), std::string(c.expected) + (c.expected[1] ? "/" : "") +
                                                            "Executables");
  }
}

TEST_F(Directories, HomeServesTheCurrentUserOnly) {
  EXPECT_EQ(T(KSHomeDirectoryForUser(nil)), "/home/ann");
  EXPECT_EQ(T(KSHomeDirectory()), "/home/ann");
  EXPECT_EQ(T(KSHomeDirectoryForUser(KSUserName())), "/home/ann");
  EXPECT_EQ(T(KSHomeDirectoryForUser(S("daemon"))), "/usr/sbin");
  EXPECT_EQ(KSHomeDirectoryForUser(S("no-such-user-here")), nil);
  {
    ScopedVariable unset("HOME", std::nullopt);
    EXPECT_NE(T(KSHomeDirectoryForUser(nil)), "/home/ann");
  }
  EXPECT_GT(KSUserName()->length(), 0u);
  EXPECT_NE(KSFullUserName(), nil);
}

TEST_F(Directories, TemporaryDirectory) {
  {
    ScopedVariable tmp("TMPDIR", "/var//tmp/");
    EXPECT_EQ(T(KSTemporaryDirectory()), "/var/tmp");
  }
  ScopedVariable none("TMPDIR", std::nullopt);
  EXPECT_EQ(T(KSTemporaryDirectory()), "/tmp");
}

TEST_F(Directories, SearchPathTable) {
  ScopedVariable root("TARVO_ROOT", "/apps");
  KSArray* all = KSSearchPathForDirectoriesInDomains(KSLibraryDirectory, KSAllDomainsMask, YES);
  ASSERT_EQ(all->count(), 3u);
  EXPECT_EQ(element(all, 0), "/home/ann/Library");
  EXPECT_EQ(element(all, 1), "/apps/Local/Library");
  EXPECT_EQ(element(all, 2), "/apps");
  KSArray* user = KSSearchPathForDirectoriesInDomains(KSDocumentationDirectory, KSUserDomainMask, NO);
  ASSERT_EQ(user->count(), 1u);
  EXPECT_EQ(element(user, 0), "~/Documentation");
  KSArray* system = KSSearchPathForDirectoriesInDomains(KSDeveloperDirectory, KSSystemDomainMask, YES);
  ASSERT_EQ(system->count(), 1u);
  EXPECT_EQ(element(system, 0), "/apps/Developer");
  EXPECT_EQ(KSSearchPathForDirectoriesInDomains(1, KSAllDomainsMask, YES)->count(), 0u);
}

}  // namespace

}  // namespace user_directories_test
