// Every test of the web library runs inside an autorelease level of its own,
// as code called from a request would: what a test autoreleases is released
// when it ends, so leak checks see only real leaks.
#include <gtest/gtest.h>

#include "keelson/objects/KSAutoreleasePool.h"

namespace {

class PoolPerTest : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { pool_ = new ks::AutoreleasePool(); }
  void OnTestEnd(const ::testing::TestInfo&) override {
    delete pool_;
    pool_ = nullptr;
  }
  ks::AutoreleasePool* pool_ = nullptr;
};

const bool installed = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new PoolPerTest());
  return true;
}();

}  // namespace
