// Two threads send by name to one class, which a third gives a method of
// other types and takes it away again between their turns: each thread
// keeps what it found for the class, and each turn after a change must read
// the result by the types of the method the class has then.
#include <gtest/gtest.h>

#include <barrier>
#include <cstdlib>
#include <string>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSObject.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/text/KSConstantString.h"
#include "lexorin/LXSMessageSend.h"
#include "ovcontrol/tests/ovcontrol_fixtures.h"
#include "runtime/ks_runtime.h"

struct LXSSignatureThreadProbe : KSObject {
  KS_CLASS_FACE(LXSSignatureThreadProbe)
};

namespace {
double threadProbeFraction(id, SEL) { return 1.5; }
id threadProbeName(id, SEL) { return ks::str<"two">(); }
}  // namespace

KS_CLASS_DEFINITION(LXSSignatureThreadProbe, KSObject);
KS_REGISTER_CLASS(LXSSignatureThreadProbe, {ks::method<threadProbeFraction>("value")}, {});

namespace {

TEST(SendSignatureThreads, EachThreadFollowsMethodsChangedOnAnother) {
  ks::AutoreleasePool pool;
  Class cls = LXSSignatureThreadProbe::class_();
  obrt_method_list* replacement = ks::makeMethodList({ks::method<threadProbeName>("value")});
  // The phases: before the change, with the replacement, after its removal.
  const char* expected[] = {"1.5", "two", "1.5"};
  constexpr int kPhases = 3, kSends = 50;
  std::barrier turn(3);
  std::atomic<int> wrong[kPhases] = {};
  onThreads(
      2,
      [&](int) {
        ks::AutoreleasePool threadPool;
        id probe = ks::send<id>(cls, ks::sel<"new">());
        SEL value = LXSSelectorFromString(ks::str<"value">());
        for (int phase = 0; phase < kPhases; phase++) {
          for (int i = 0; i < kSends; i++) {
            ks::AutoreleasePool sendPool;
            if (describe(LXSPerformSelector(probe, value, 0, nullptr)) != expected[phase]) wrong[phase]++;
          }
          turn.arrive_and_wait();  // this phase's sends are done
          turn.arrive_and_wait();  // the class has changed
        }
        KSRelease(probe);
      },
      [&] {
        turn.arrive_and_wait();
        class_addMethods(cls, replacement);
        turn.arrive_and_wait();
        turn.arrive_and_wait();
        class_removeMethods(cls, replacement);
        turn.arrive_and_wait();
        turn.arrive_and_wait();
        turn.arrive_and_wait();
      });
  free(replacement);
  for (int phase = 0; phase < kPhases; phase++) EXPECT_EQ(wrong[phase].load(), 0) << expected[phase] << " " << phase;
}

}  // namespace
