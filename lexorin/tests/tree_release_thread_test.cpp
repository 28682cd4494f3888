// Trees freed on several threads at once, whose leaves all hold one value:
// every leaf lets go of it once. Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <vector>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/text/KSMutableString.h"
#include "lexorin/VLControlStatement.h"
#include "lexorin/VLReferenceExpression.h"
#include "lexorin/VLStatement.h"
#include "lexorin_fixtures.h"

namespace {


// A block of count statements, each a binary node of two leaves holding
// value; made inside a pool of its own, so that the tree alone holds it.
id blockHolding(id value, int count) {
  ks::AutoreleasePool building;
  std::vector<id> statements;
  for (int i = 0; i < count; i++) {
    VLExpression* left = VLLiteralExpression::class_()->alloc()->initWithLiteral(value)->autorelease();
    VLExpression* right = VLLiteralExpression::class_()->alloc()->initWithLiteral(value)->autorelease();
    statements.push_back(statementOf(binary("+", left, right)));
  }
  VLStatements* list = VLStatements::class_()->alloc()->initWithStatements_count(statements.data(), uint32_t(count));
  id block = VLCompoundStatement::class_()->alloc()->initWithStatements(list);
  list->release();
  return block;
}

TEST(TreeReleaseThreads, TreesFreedOnSeveralThreadsLetGoOfTheirSharedLeavesOnce) {
  ks::AutoreleasePool pool;
  id value = KSMutableString::class_()->alloc()->initWithUTF8String("held");
  ASSERT_EQ(ks::rootFace(value)->retainCount(), 1u);
  for (int round = 0; round < 3; round++) {
    onThreads(kThreads, [value](int i) {
      ks::AutoreleasePool threadPool;
      // Small trees, and a large one.
      for (int tree = 0; tree < 20; tree++) ks::rootFace(blockHolding(value, 1 + tree * i))->release();
      ks::rootFace(blockHolding(value, 9000))->release();
    });
    EXPECT_EQ(ks::rootFace(value)->retainCount(), 1u) << round;
  }
  KSRelease(value);
}

}  // namespace
