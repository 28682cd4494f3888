// Two threads run one module method at once, from its first evaluation on:
// the binary nodes keep their reading of the operator on the node, and
// each thread keeps its own memory of selectors and signatures, so both
// threads must compute the same answers as one thread alone. A send node
// whose receivers change class between sends on both threads makes and
// reads its plans for each class at the same time.
#include <gtest/gtest.h>

#include <atomic>

#include "evaluator_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "lexorin/LXSDebugger.h"
#include "lexorin/Tindle.h"
#include "lexorin/VLModule.h"

namespace {

TEST(TindleEvaluationThreads, OneMethodOnTwoThreadsFromItsFirstTurn) {
  ks::AutoreleasePool pool;
  ScriptObject script(
      "- sumTo:n\n{\n    id sum = 0;\n    id i;\n    id s = [KSString stringWithCString:\"ab\"];\n"
      "    for (i = 0; i < n; i += 1)\n        if (i % 3 != 1 && i <= n)\n"
      "            sum = sum + i * 2 - [s length] / 2;\n    return sum;\n}\n");
  VLModule* module = script.module;
  LXSDebugger* debugger = LXSDebugger::class_()->defaultDebugger();
  std::atomic<int> wrong{0};
  onThreads(2, [&](int) {
    ks::AutoreleasePool threadPool;
    LXSScope* scope = ks::as<LXSScope>(module->scopeForAwakeningSelf_inParentScope_debugger(
        script.self, Tindle::class_()->globalScope(), debugger));
    for (int turn = 0; turn < 50; turn++) {
      ks::AutoreleasePool turnPool;
      id n = KSNumber::class_()->numberWithInt(30);
      id answer = module->evaluateMethodNamed_forSelf_count_arguments_inScope_debugger(S("sumTo:"), script.self, 1,
                                                                                       &n, scope, debugger);
      // i in 0..29 but for 1, 4, ..., 28: twice their sum less one each.
      if (ks::as<KSNumber>(answer)->intValue() != 2 * (435 - 145) - 20) wrong++;
    }
  });
  EXPECT_EQ(wrong.load(), 0);
}

TEST(TindleEvaluationThreads, OneSendNodeMeetsTwoClassesOnTwoThreads) {
  ks::AutoreleasePool pool;
  ScriptObject script("- countOf:target\n{\n    return [target count];\n}\n");
  id key = S("k");
  id receivers[] = {arrayOf({S("a")}), KSDictionary::class_()->dictionaryWithObjects_forKeys_count(&key, &key, 1)};
  id longer = arrayOf({S("a"), S("b"), S("c")});
  VLModule* module = script.module;
  LXSDebugger* debugger = LXSDebugger::class_()->defaultDebugger();
  std::atomic<int> wrong{0};
  onThreads(2, [&](int thread) {
    ks::AutoreleasePool threadPool;
    LXSScope* scope = ks::as<LXSScope>(module->scopeForAwakeningSelf_inParentScope_debugger(
        script.self, Tindle::class_()->globalScope(), debugger));
    for (int turn = 0; turn < 200; turn++) {
      ks::AutoreleasePool turnPool;
      // Each thread sends to both classes, in its own order, and now and
      // then to a longer array.
      id target = turn % 7 == 0 ? longer : receivers[(turn + thread) % 2];
      id answer = module->evaluateMethodNamed_forSelf_count_arguments_inScope_debugger(S("countOf:"), script.self, 1,
                                                                                       &target, scope, debugger);
      if (ks::as<KSNumber>(answer)->intValue() != (target == longer ? 3 : 1)) wrong++;
    }
  });
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
