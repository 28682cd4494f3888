// Freeing a syntax tree: whatever its shape, every object the tree holds is
// released once, and by the time the release of its root answers, and a
// dealloc given to a base node class runs while it is there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSMutableString.h"
#include "lexorin/VLControlStatement.h"
#include "lexorin/VLOperatorExpression.h"
#include "lexorin/VLReferenceExpression.h"
#include "lexorin/VLStatement.h"
#include "lexorin_fixtures.h"

namespace {


// An autoreleased leaf holding value, which its dealloc releases once.
VLExpression* leaf(id value) { return VLLiteralExpression::class_()->alloc()->initWithLiteral(value)->autorelease(); }

VLStatements* listOfCount(const std::vector<id>& statements) {
  return VLStatements::class_()->alloc()->initWithStatements_count(statements.data(), uint32_t(statements.size()))
      ->autorelease();
}

VLStatement* block(VLStatements* list) {
  return VLCompoundStatement::class_()->alloc()->initWithStatements(list)->autorelease();
}

struct Shape {
  const char* name;
  uint32_t leaves;
  std::function<id(id value)> make;  // autoreleased
};

// Binary nodes nested depth deep, a leaf on the right of each.
id chain(id value, int depth) {
  VLExpression* node = leaf(value);
  for (int i = 1; i < depth; i++) node = binary("+", node, leaf(value));
  return statementOf(node);
}

// One list of count statements.
id wide(id value, int count) {
  std::vector<id> statements;
  for (int i = 0; i < count; i++) statements.push_back(statementOf(leaf(value)));
  return block(listOfCount(statements));
}

// A list of blocks, each a list of count statements.
id blocks(id value, int outer, int count) {
  std::vector<id> statements;
  for (int i = 0; i < outer; i++) statements.push_back(wide(value, count));
  return block(listOfCount(statements));
}

// Loops nested depth deep, each body a few statements and the next loop.
id loops(id value, int depth) {
  VLStatement* body = statementOf(leaf(value));
  for (int i = 1; i < depth; i++) {
    std::vector<id> statements{statementOf(leaf(value)), statementOf(leaf(value)), body};
    body = VLWhileLoop::class_()->alloc()->initWithCondition_whileStatement(leaf(value), block(listOfCount(statements)))
               ->autorelease();
  }
  return body;
}

// A leaf whose value is an array of leaves, among statements: nodes freed
// from inside another object's dealloc while the tree is being freed.
id throughAnArray(id value, int count) {
  std::vector<id> inner;
  for (int i = 0; i < count; i++) inner.push_back(leaf(value));
  KSArray* array =
      KSArray::class_()->alloc()->initWithObjects_count(inner.data(), uint32_t(inner.size()))->autorelease();
  std::vector<id> statements{statementOf(leaf(value)), statementOf(leaf(array)), statementOf(leaf(value))};
  return block(listOfCount(statements));
}

// Shapes deep and wide, small and large.
const Shape kShapes[] = {
    {"a chain 3000 deep", 3000, [](id v) { return chain(v, 3000); }},
    {"a list of 3", 3, [](id v) { return wide(v, 3); }},
    {"a list of 40000", 40000, [](id v) { return wide(v, 40000); }},
    {"60 lists of 500", 30000, [](id v) { return blocks(v, 60, 500); }},
    {"loops 400 deep", 1 + 3 * 399, [](id v) { return loops(v, 400); }},
    {"leaves in an array", 302, [](id v) { return throughAnArray(v, 300); }},
    // Five leaves hold one block: the last of them to go frees it.
    {"a block five leaves hold", 300, [](id v) { return wide(leaf(blocks(v, 3, 100)), 5); }},
};

TEST(TreeRelease, EveryShapeLetsGoOfEachLeafOnceBeforeItsReleaseAnswers) {
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(shape.name);
    ks::AutoreleasePool pool;
    id value = KSMutableString::class_()->alloc()->initWithUTF8String("held");
    id root;
    {
      ks::AutoreleasePool building;
      root = ks::rootFace(shape.make(value))->retain();
    }
    // The tree alone holds its nodes now.
    ASSERT_EQ(countOf(value), 1 + shape.leaves);
    ks::rootFace(root)->release();
    EXPECT_EQ(countOf(value), 1u);
    KSRelease(value);
  }
}

int deallocsSeen = 0;

void countedStatementDealloc(VLStatement* self, SEL cmd) {
  deallocsSeen++;
  lx::statementDealloc(self, cmd);
}

void countedExpressionDealloc(VLExpression* self, SEL cmd) {
  deallocsSeen++;
  ks::sendSuper<void>(&VLExpression::_obrt_class, self, cmd);
}

// A dealloc given to a base class of the nodes at run time runs when a node
// below it is freed, and no longer once it is taken away: a node's dealloc
// calls the one above straight only while the search would find it.
TEST(TreeRelease, ADeallocGivenToABaseNodeClassRunsWhileItIsThere) {
  struct Case {
    const char* name;
    Class base;
    obrt_method dealloc;
    std::function<id()> make;  // owned
  };
  const Case cases[] = {
      {"a statement", VLStatement::class_(), ks::method<countedStatementDealloc>("dealloc"),
       [] { return ks::toId(VLReturn::class_()->alloc()->initWithExpression(nullptr)); }},
      {"an expression", VLExpression::class_(), ks::method<countedExpressionDealloc>("dealloc"),
       [] { return ks::toId(VLLiteralExpression::class_()->alloc()->initWithLiteral(nullptr)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ks::AutoreleasePool pool;
    deallocsSeen = 0;
    ks::rootFace(c.make())->release();
    obrt_method_list* list = ks::makeMethodList({c.dealloc});
    class_addMethods(c.base, list);
    ks::rootFace(c.make())->release();
    EXPECT_EQ(deallocsSeen, 1);
    class_removeMethods(c.base, list);
    free(list);  // the runtime used it in place until now
    ks::rootFace(c.make())->release();
    EXPECT_EQ(deallocsSeen, 1);
  }
}

}  // namespace
