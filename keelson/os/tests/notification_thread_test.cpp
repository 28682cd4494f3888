// A notification's extra references count in its name's word: one thread
// reads the name (as a reply encoding a queued notice does) while another
// retains and releases it, and the reader must never race the count's
// writes (ThreadSanitizer runs this suite).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSThread.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

TEST(NotificationThreads, TheNameIsReadWhileAnotherThreadCountsReferences) {
  ks::AutoreleasePool pool;
  _KSBecomeMultiThreaded();
  KSNotification* notice =
      KSNotification::class_()->alloc()->initWithName_object_userInfo(ks::str<"Changed">(), nil, nullptr);
  std::atomic<bool> done{false};
  std::thread counter([&] {
    for (int i = 0; i < 20000; i++) {
      notice->retain();
      notice->release();
    }
    done = true;
  });
  int wrong = 0;
  while (!done)
    if (!notice->name()->isEqualToString(ks::str<"Changed">())) ++wrong;
  counter.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(notice->retainCount(), 1u);
  notice->release();
}
