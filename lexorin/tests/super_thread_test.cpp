// Two threads run one module method's super send and super key read at
// once, each for an object of its own: every send builds its record on
// its own thread's stack, so each thread always reaches Base.
#include <gtest/gtest.h>

#include <atomic>

#include "evaluator_fixtures.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSDebugger.h"
#include "lexorin/Tindle.h"
#include "lexorin/VLModule.h"

namespace {

TEST(TindleSuperThreads, OneSuperExpressionOnTwoThreads) {
  ks::AutoreleasePool pool;
  id mid = LXSSuperMid::class_()->alloc()->init();
  id leaf = LXSSuperLeaf::class_()->alloc()->init();
  ScriptObject script("- hello\n{\n    return [super greet];\n}\n- key\n{\n    return super.name;\n}\n", mid,
                      "LXSSuperMid", "LXSSuperBase");
  VLModule* module = script.module;
  LXSDebugger* debugger = LXSDebugger::class_()->defaultDebugger();
  std::atomic<int> wrong{0};
  constexpr int kTurns = 10000;
  onThreads(2, [&](int index) {
    ks::AutoreleasePool threadPool;
    id receiver = index == 0 ? mid : leaf;
    LXSScope* scope = ks::as<LXSScope>(
        module->scopeForAwakeningSelf_inParentScope_debugger(receiver, Tindle::class_()->globalScope(), debugger));
    for (int turn = 0; turn < kTurns; turn++) {
      ks::AutoreleasePool turnPool;
      const char* method = turn % 2 ? "key" : "hello";
      id answer = module->evaluateMethodNamed_forSelf_count_arguments_inScope_debugger(S(method), receiver, 0,
                                                                                       nullptr, scope, debugger);
      if (!ks::as<KSString>(answer)->hasPrefix(S("base"))) wrong++;
    }
  });
  EXPECT_EQ(wrong.load(), 0);
  KSRelease(mid);
  KSRelease(leaf);
}

}  // namespace
