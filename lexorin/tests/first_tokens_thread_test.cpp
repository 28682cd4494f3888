// Parsers on several threads at once each derive what the grammar's
// alternatives start with, from the one table of declared starts the
// process keeps: every thread's modules are the ones a lone parse makes.
#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSSource.h"
#include "lexorin/Tindle.h"
#include "lexorin/VLModule.h"
#include "lexorin_fixtures.h"
#include "services/porthold/cthreads.h"

namespace {

const char* const kScript =
    "- count:arg\n{\n  int count = 0;\n  id list = [KSMutableArray array];\n  while (count < 10) {\n"
    "    [list addObject: arg.name];\n    count = count + 1;\n  }\n  return list;\n}\n"
    "- other { KS_DURING [self count: @\"x\"]; KS_HANDLER return localException; KS_ENDHANDLER return nil; }\n";

std::string parsed() {
  ks::AutoreleasePool pool;
  Tindle* tindle = Tindle::class_()->tindle();
  LXSSource* source = LXSStringSource::class_()
                          ->alloc()
                          ->initWithString_syntacticUnit_scriptFlavor(S(kScript), S("Module"), tindle)
                          ->autorelease();
  id module = tindle->parseModuleForSource_inScope_useClassName_superClassName(
      source, Tindle::class_()->globalScope(), S("Threads"), S("KSObject"));
  return describe(ks::as<VLModule>(module)->methods_);
}

struct Parsing {
  std::atomic<int>* waiting;
  std::vector<std::string> seen;
};

TEST(TindleFirstTokensThread, ThreadsParsingTogetherMakeTheSameModules) {
  ks::AutoreleasePool pool;
  std::string alone = parsed();
  ASSERT_NE(alone.find("while"), std::string::npos) << alone;
  constexpr int kThreads = 4;
  std::atomic<int> waiting{kThreads};
  std::vector<Parsing> parsings(kThreads, Parsing{&waiting, {}});
  std::vector<cthread_t> threads;
  for (Parsing& parsing : parsings)
    threads.push_back(cthread_fork(
        [](void* p) -> void* {
          auto* parsing = static_cast<Parsing*>(p);
          ks::AutoreleasePool threadPool;
          parsing->waiting->fetch_sub(1);
          while (parsing->waiting->load() > 0) sched_yield();
          for (int i = 0; i < 20; i++) parsing->seen.push_back(parsed());
          return nullptr;
        },
        &parsing));
  for (cthread_t thread : threads) cthread_join(thread);
  for (const Parsing& parsing : parsings)
    for (const std::string& module : parsing.seen) EXPECT_EQ(module, alone);
}

}  // namespace
