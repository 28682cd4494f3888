// The arrays a statement list and a declaration make when first asked for,
// asked by several threads at once: every thread gets the one array kept,
// and those made meanwhile are let go. Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "lexorin/LXSType.h"
#include "lexorin/VLDeclaration.h"
#include "lexorin/VLStatement.h"
#include "lexorin_fixtures.h"

namespace {


template <class Ask>
void everyThreadGetsOneArray(Ask ask, const char* what) {
  for (int round = 0; round < 50; round++) {
    std::atomic<int> ready{0};
    KSArray* answers[kThreads] = {};
    onThreads(kThreads, [&](int i) {
      ready++;
      while (ready.load() < kThreads) sched_yield();
      answers[i] = ask(round);
    });
    ASSERT_NE(answers[0], nullptr) << what << " round " << round;
    for (int i = 1; i < kThreads; i++) ASSERT_EQ(answers[i], answers[0]) << what << " round " << round;
  }
}

TEST(TreeLayoutThreads, ThreadsAskingAListForItsArrayAtOnceGetTheSameOne) {
  ks::AutoreleasePool pool;
  id items[6];
  for (id& item : items) item = statementOf(var("s"));
  std::vector<VLStatements*> lists;
  for (int round = 0; round < 50; round++)
    lists.push_back(VLStatements::class_()->alloc()->initWithStatements_count(items, 6));
  everyThreadGetsOneArray(
      [&](int round) {
        KSArray* array = lists[size_t(round)]->statements();
        return array->count() == 6 && array->objectAtIndex(5) == items[5] ? array : nullptr;
      },
      "statements");
  for (VLStatements* list : lists) list->release();
}

TEST(TreeLayoutThreads, ThreadsAskingADeclarationForItsNamesAtOnceGetTheSameOne) {
  ks::AutoreleasePool pool;
  id names[3] = {S("a"), S("b"), S("c")};
  id initializers[3] = {nullptr, var("x"), nullptr};
  std::vector<VLVariableDeclaration*> declarations;
  for (int round = 0; round < 50; round++)
    declarations.push_back(VLVariableDeclaration::class_()->alloc()->initWithVariableNames_initializers_count_type(
        names, initializers, 3, LXSType::class_()->objectType()));
  everyThreadGetsOneArray(
      [&](int round) {
        KSArray* array = declarations[size_t(round)]->variableNames();
        return array->count() == 3 && array->objectAtIndex(2) == names[2] ? array : nullptr;
      },
      "variableNames");
  for (VLVariableDeclaration* declaration : declarations) declaration->release();
}

}  // namespace
