// A send's probe inlined into code the compiler moved out of line. Such code
// lives in .text.unlikely, where the probe also puts its later buckets; a
// hit in the first bucket must leave the probe there too, not run on into
// the later buckets' probe placed after it (which loops back to the hit for
// ever). This file is built optimised (see runtime/CMakeLists.txt): only
// then is the probe inlined into the cold function.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "runtime/ks_runtime.h"
#include "runtime/obrt_cache_probe.h"

namespace {

int answer(id, SEL) { return 1; }

constexpr uint32_t kBuckets = 16;

// A cache holding sel in its first bucket, or in the next one behind a decoy.
obrt_cache* filledCache(SEL sel, Class owner, bool displaced) {
  auto* c = static_cast<obrt_cache*>(calloc(1, sizeof(obrt_cache) + (kBuckets - 1) * sizeof(obrt_cache_bucket)));
  c->offsetMask = (kBuckets - 1) * sizeof(obrt_cache_bucket);
  c->owner = owner;
  uint32_t i = obrt_cacheFirstBucket(c, sel);
  if (displaced) {
    c->buckets[i] = {sel_registerName("coldProbeDecoy"), reinterpret_cast<IMP>(answer)};
    i = (i + 1) & obrt_cacheBucketMask(c);
  }
  c->buckets[i] = {sel, reinterpret_cast<IMP>(answer)};
  return c;
}

// Placed where the compiler puts the parts of functions it moves out of line.
__attribute__((section(".text.unlikely"), noinline)) IMP probeFromColdCode(Class cls, SEL sel) {
  return obrt_cacheProbeMethod(cls, sel);
}

}  // namespace

// Run in a child, so that a probe that never returns fails the test rather
// than hanging it.
TEST(CacheProbe, AProbeInOutOfLineCodeReturnsAfterAHit) {
  obrt_class cls{};
  SEL sel = sel_registerName("coldProbe");
  for (bool displaced : {false, true}) {
    SCOPED_TRACE(displaced ? "later bucket" : "first bucket");
    cls.cache = filledCache(sel, &cls, displaced);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(probeFromColdCode(&cls, sel) == reinterpret_cast<IMP>(answer) ? 0 : 1);
    int status = 0;
    pid_t done = 0;
    for (int tries = 0; tries < 500 && done == 0; tries++) {
      done = waitpid(child, &status, WNOHANG);
      if (done == 0) usleep(10000);
    }
    if (done == 0) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
    }
    EXPECT_NE(done, 0) << "the probe did not return within five seconds";
    EXPECT_TRUE(done != 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0);
    free(cls.cache);
  }
}
