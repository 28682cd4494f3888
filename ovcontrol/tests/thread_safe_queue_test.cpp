// Tests of the thread-safe queue: first in, first out, nil when empty, and
// no item lost or reordered when producers on other threads add.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSThread.h"
#include "ovcontrol/_OVThreadSafeQueue.h"

namespace thread_safe_queue_test {

namespace {

TEST(ThreadSafeQueue, ItemsComeOutInOrderThenNil) {
  ks::AutoreleasePool pool;
  _OVThreadSafeQueue* queue = _OVThreadSafeQueue::class_()->new_()->autorelease();
  EXPECT_EQ(queue->removeItem(), nil);
  for (int i = 0; i < 3; i++) queue->addItem(KSNumber::class_()->numberWithInt(i));
  for (int i = 0; i < 3; i++) EXPECT_EQ(ks::as<KSNumber>(queue->removeItem())->intValue(), i);
  EXPECT_EQ(queue->removeItem(), nil);
}

// Two producers add numbered items while this thread takes them: each
// producer's items arrive in the order it added them, and none is lost.
TEST(ThreadSafeQueueThreads, TwoProducersKeepTheirOrder) {
  ks::AutoreleasePool pool;
  _KSBecomeMultiThreaded();
  _OVThreadSafeQueue* queue = _OVThreadSafeQueue::class_()->new_()->autorelease();
  constexpr int kItems = 2000;
  std::vector<std::thread> producers;
  for (int p = 0; p < 2; p++)
    producers.emplace_back([queue, p] {
      ks::AutoreleasePool threadPool;
      for (int i = 0; i < kItems; i++) queue->addItem(KSNumber::class_()->numberWithInt(p * kItems + i));
    });
  int next[2] = {0, 0};
  for (int taken = 0; taken < 2 * kItems;) {
    ks::AutoreleasePool inner;
    id item = queue->removeItem();
    if (!item) {
      std::this_thread::yield();
      continue;
    }
    int value = ks::as<KSNumber>(item)->intValue();
    int producer = value / kItems;
    ASSERT_EQ(value % kItems, next[producer]) << "producer " << producer;
    next[producer]++;
    taken++;
  }
  for (auto& t : producers) t.join();
  EXPECT_EQ(queue->removeItem(), nil);
}

}  // namespace

}  // namespace thread_safe_queue_test
