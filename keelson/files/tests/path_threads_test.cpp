// Paths from several threads at once: one path store retained and released
// by every thread keeps its count, the home-directory cache is made and
// read while others refresh it, and the shared file manager is made once.
#include <gtest/gtest.h>

#include <atomic>

#include "files_fixtures.h"
#include "keelson/files/KSPathStore2.h"
#include "keelson/files/KSUserDirectories.h"
#include "keelson/objects/tests/objects_test_support.h"

namespace {

TEST(PathThreads, SharedStoresCachesAndManager) {
  ks::AutoreleasePool pool;
  filetest::ScopedHome home("/home/ann");
  KSString* shared = filetest::S("/a/b/../c")->stringByStandardizingPath();
  uint32_t countBefore = shared->retainCount();
  std::atomic<KSFileManager*> managers[8] = {};
  std::atomic<int> wrong{0};
  onThreads(8, [&](int t) {
    ks::AutoreleasePool threadPool;
    managers[t] = KSFileManager::class_()->defaultManager();
    for (int i = 0; i < 200; i++) {
      shared->retain();
      if (filetest::T(shared->stringByAppendingPathComponent(filetest::S("x"))) != "/a/c/x") wrong++;
      if (i % 50 == 0) KSHomeDirectoryForUser(nil);
      if (filetest::T(KSHomeDirectory()) != "/home/ann") wrong++;
      shared->release();
    }
  });
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(shared->retainCount(), countBefore);
  for (auto& m : managers) EXPECT_EQ(m.load(), KSFileManager::class_()->defaultManager());
}

}  // namespace
