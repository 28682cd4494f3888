// Zombies keep a dead object's memory under a class that logs and raises on
// every message.
#include <gtest/gtest.h>

#include <string>

#include "keelson/objects/KSZombie.h"
#include "keelson/os/KSDebugSwitches.h"
#include "objects_fixtures.h"
#include "objects_test_support.h"

TEST(Zombies, DeadObjectsTrapMessages) {
  KSZombieEnabled = YES;
  KSDeallocateZombies = NO;
  Counted* first = newCounted();
  Counted* second = newCounted();
  first->release();
  second->release();
  KSZombieEnabled = NO;

  ASSERT_STREQ(first->isa->name, "KSZombie_Counted");
  EXPECT_EQ(first->isa, second->isa);  // one zombie class per class
  EXPECT_EQ(first->isa->super_class, KSProxy::class_());
  EXPECT_EQ(obrt_getClass("KSZombie_Counted"), first->isa);
  EXPECT_EQ(_KSClassOfZombieClass(first->isa), Counted::class_());

  LogCapture log;
  Raised raised = raisedBy([&] { first->retain(); });
  EXPECT_EQ(raised.name, "KSGenericException");
  char address[32];
  snprintf(address, sizeof address, "0x%lx", ks::pointerBits(first));
  std::string start = std::string("*** Selector 'retain' sent to dealloced instance ") + address +
                      " of class Counted.\nBreak at '-[_KSZombie retain]' to debug. Stack=0x";
  EXPECT_EQ(raised.reason.substr(0, start.size()), start);
  ASSERT_EQ(log.captured.size(), 1u);
  std::string logged = "*** " + raised.reason;  // with its line break escaped in the log
  logged.replace(logged.find('\n'), 1, "\\n");
  EXPECT_EQ(log.captured[0], logged);
  // Zombies keep their memory for good; the test gives it back.
  free(first);
  free(second);
}
