// Scripted objects of one class may be made on several worker threads at
// once: the module's key set of instance variables is made once, whichever
// thread asks first, and every thread's table is built on it.
#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "lexorin/VLModule.h"
#include "lexorin_fixtures.h"
#include "ovcontrol/_OVMutableKnownKeyDictionary.h"
#include "services/porthold/cthreads.h"

namespace {

struct Asker {
  VLModule* module;
  std::atomic<int>* waiting;
  _OVMKKDInitializer* seen = nullptr;
};

TEST(ModuleConcurrency, ThreadsAskingTogetherShareOneKeySet) {
  ks::AutoreleasePool pool;
  VLModule* module = moduleDeclaring(arrayOf({S("a"), S("b")}));
  constexpr int kThreads = 6;
  std::atomic<int> waiting{kThreads};
  std::vector<Asker> askers(kThreads, Asker{module, &waiting});
  std::vector<cthread_t> threads;
  for (Asker& asker : askers)
    threads.push_back(cthread_fork(
        [](void* p) -> void* {
          auto* asker = static_cast<Asker*>(p);
          ks::AutoreleasePool threadPool;
          // Start together, so that first uses race.
          asker->waiting->fetch_sub(1);
          while (asker->waiting->load() > 0) sched_yield();
          _OVMutableKnownKeyDictionary* table = asker->module->newDictionaryForInstanceVariables();
          asker->seen = table->ovMKKDInitializer();
          table->release();
          return nullptr;
        },
        &asker));
  for (cthread_t thread : threads) cthread_join(thread);
  _OVMKKDInitializer* kept = module->instanceDictionaryInitializer();
  for (const Asker& asker : askers) EXPECT_EQ(asker.seen, kept);
  EXPECT_EQ(kept->count, 3u);
}

}  // namespace
