// Coders of different sessions run on different threads at once: each
// thread's coder reads bodies whose initializers raise (the coder then
// frees what they left, watching every free in the process) beside bodies
// that read whole, and no thread's watch takes another's objects.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSThread.h"
#include "keelson/text/KSString.h"
#include "ovjavaclient/tests/coder_fixtures.h"

namespace {

TEST(ReferenceRecordingCoderThreads, SessionsOnSeveralThreadsReadApart) {
  _KSBecomeMultiThreaded();
  // An array of one string, and the same array with its count cut off.
  const std::string array = "FFFF0000000C" + ovtest::hexOf("client.Array", 12);
  const std::string whole =
      "00000001" + array + "00000001" "00000002" "FFFF0000000D" + ovtest::hexOf("client.String", 13) + "00000002" "6869";
  const std::string cut = "00000001" + array + "0000";
  constexpr int kThreads = 4, kRounds = 100;
  std::atomic<int> read{0}, refused{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; i++) {
        ks::AutoreleasePool pool;
        // A fresh session each round, so the class is named anew.
        ovtest::CoderPair pair;
        ovtest::Raised raised = ovtest::raisedBy([&] { ovtest::readObject(pair.server, cut); });
        if (raised.name == "KSRangeException") refused++;
        KSArray* got = ks::as<KSArray>(ovtest::readObject(pair.client, whole));
        if (got && got->count() == 1 && ks::as<KSString>(got->objectAtIndex(0))->length() == 2) read++;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(refused.load(), kThreads * kRounds);
  EXPECT_EQ(read.load(), kThreads * kRounds);
}

}  // namespace
