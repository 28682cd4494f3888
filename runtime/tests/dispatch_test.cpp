#include <gtest/gtest.h>

#include <string>

#include "test_fixtures.h"

TEST(Dispatch, InstanceAndClassSide) {
  TestRoot* root = TestRoot::class_()->make();
  auto* child = static_cast<TestChild*>(TestChild::class_()->make());
  ASSERT_NE(root, nullptr);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(root->isa, TestRoot::class_());
  EXPECT_EQ(child->isa, TestChild::class_());
  EXPECT_EQ(root->answer(), 1);
  EXPECT_EQ(child->answer(), 3);  // override plus super
  EXPECT_EQ(TestRoot::class_()->classAnswer(), 10);
  EXPECT_EQ(TestChild::class_()->classAnswer(), 30);
  root->value = 4;
  EXPECT_DOUBLE_EQ(root->scaled(1.5), 6.0);
  free(root);
  free(child);
}

TEST(Dispatch, ASuperSendFromARootClassIsRefused) {
  static std::string reason;
  obrt_refusal_hook saved = _obrt_refusalHook;
  _obrt_refusalHook = [](const char* text) { reason = text; };
  TestRoot* root = TestRoot::class_()->make();
  int answer = ks::sendSuper<int>(&TestRoot::_obrt_class, root, ks::sel<"answer">());
  _obrt_refusalHook = saved;
  EXPECT_EQ(answer, 0);  // the hook returned: the send answers zero
  EXPECT_EQ(reason, "super send of answer from TestRoot, which has no superclass: pass the class whose method "
                    "makes the send");
  free(root);
}

TEST(Dispatch, NilReceiverAnswersZero) {
  TestRoot* none = nullptr;
  EXPECT_EQ(none->answer(), 0);
  EXPECT_EQ(none->scaled(2.0), 0.0);
}

TEST(Dispatch, InitializeRunsOncePerClassSuperclassFirst) {
  TestChild::class_()->classAnswer();
  TestRoot::class_()->classAnswer();
  EXPECT_EQ(testRootInitializeCount, 1);
  EXPECT_EQ(testChildInitializeCount, 1);
  EXPECT_TRUE(TestRoot::class_()->info & CLS_INITIALIZED);
}
