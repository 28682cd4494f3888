// Port objects: one per number, the invalidation notice posted once, a
// last release while an observer of that notice takes the port, death
// notices from the task's notify port, and the table's answers.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSPort.h"
#include "keelson/os/KSPortMessage.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/os/KSThread.h"
#include "keelson/os/tests/own_process.h"
#include "keelson/os/tests/run_loop_test_support.h"
#include "keelson/text/KSString.h"

using rltest::events;
using Events = std::vector<std::string>;

namespace {

class PortTest : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
  RLProbe* observer = rltest::newProbe("o");

  void SetUp() override {
    events().clear();
    KSNotificationCenter::class_()->defaultCenter()->addObserver_selector_name_object(
        observer, ks::sel<"portDidBecomeInvalid:">(), KSPortDidBecomeInvalidNotification, nil);
  }
  void TearDown() override {
    KSNotificationCenter::class_()->defaultCenter()->removeObserver(observer);
    KSRelease(observer);
  }
  std::string invalidNotice(int number) { return "invalid:o:" + std::to_string(number); }
  bool registered(KSPort* port) { return KSMachPort::class_()->allPorts()->containsObject(port); }
};

TEST_F(PortTest, OneObjectPerNumber) {
  KSPort* port = KSPort::class_()->port();
  EXPECT_TRUE(ks::rootFace(port)->isKindOfClass(KSMachPort::class_()));
  EXPECT_EQ(KSPort::class_()->portWithMachPort(port->machPort()), port);
  EXPECT_EQ(KSPort::class_()->alloc()->initWithMachPort(port->machPort()), port);
  KSRelease(port);
  EXPECT_EQ(KSPort::class_()->portWithMachPort(0), nullptr);
  EXPECT_EQ(KSPort::class_()->alloc()->initWithMachPort(0), nullptr);
  EXPECT_TRUE(registered(port));
  EXPECT_EQ(ks::rootFace(port)->hash(), static_cast<uint32_t>(port->machPort()));
}

TEST_F(PortTest, InvalidateTwicePostsOnce) {
  KSPort* port = KSPort::class_()->port();
  int number = port->machPort();
  port->invalidate();
  port->invalidate();
  EXPECT_FALSE(port->isValid());
  EXPECT_EQ(events(), Events{invalidNotice(number)});
  EXPECT_EQ(std::string(ks::rootFace(port)->description()->cString()), "<MachPort " + std::to_string(number) + " invalid>");
}

TEST_F(PortTest, AnObserverTakingThePortDuringItsLastReleaseKeepsItInvalidAndOutOfTheTable) {
  observer->keepObserved = YES;
  KSPort* port = KSPort::class_()->alloc()->init();
  int number = port->machPort();
  {
    ks::AutoreleasePool inner;  // the notice itself lets the port go with it
    KSRelease(port);
  }
  ASSERT_EQ(observer->kept, port);
  EXPECT_EQ(events(), Events{invalidNotice(number)});
  EXPECT_FALSE(port->isValid());
  EXPECT_FALSE(registered(port));
  EXPECT_EQ(port->retainCount(), 1u);
  KSRelease(observer->kept);  // the last reference: freed now (the leak check sees it), with no second notice
  EXPECT_EQ(events(), Events{invalidNotice(number)});
}

TEST_F(PortTest, ADeathNoticeForAnUnknownNumberMakesInvalidatesAndFreesAPort) {
  port_name_t dead = 0;
  ASSERT_EQ(port_allocate(0, &dead), KERN_SUCCESS);
  uint32_t before = KSMachPort::class_()->allPorts()->count();
  struct {
    msg_header_t header;
    uint32_t type;
    uint32_t name;
  } notice{};
  notice.header.msg_size = sizeof notice;
  notice.header.msg_id = NOTIFY_PORT_DELETED;
  notice.type = 0x1001200f;
  notice.name = dead;
  {
    ks::AutoreleasePool inner;
    KSMachPort::class_()->handleMachMessage(&notice.header);
  }
  EXPECT_EQ(events(), Events{invalidNotice(static_cast<int>(dead))});
  EXPECT_EQ(KSMachPort::class_()->allPorts()->count(), before);
  int kind = 0;
  EXPECT_NE(port_type(0, dead, &kind), KERN_SUCCESS) << "the runtime port was given up";

  notice.header.msg_id = 0x42;
  KSString* reason = nil;
  KS_DURING
    KSMachPort::class_()->handleMachMessage(&notice.header);
  KS_HANDLER
    reason = localException->reason();
  KS_ENDHANDLER
  ASSERT_NE(reason, nullptr);
  EXPECT_STREQ(reason->cString(), "*** +[KSMachPort handleMachMessage:]: bad notify msg 66");
}

// Every port goes, the thread's run loop's own too: a process of its own.
TEST_F(PortTest, ResetAllPortsInvalidatesEveryRegisteredPort) {
  if (ostest::ranInOwnProcess()) return;
  KSPort* a = KSPort::class_()->port();
  KSPort* b = KSPort::class_()->port();
  KSMachPort::class_()->resetAllPorts();
  EXPECT_FALSE(a->isValid());
  EXPECT_FALSE(b->isValid());
  EXPECT_EQ(KSMachPort::class_()->allPorts()->count(), 0u);
  KSPort* again = KSPort::class_()->portWithMachPort(a->machPort());
  EXPECT_NE(again, a) << "a number seen again after the reset gets a new object";
}

TEST_F(PortTest, AReceivedMessageWithAnUnknownDescriptorTypeRaises) {
  struct {
    msg_header_t header;
    uint32_t bytes[3];
    char data[4];
    uint32_t unknown;
  } message{};
  message.header.msg_size = sizeof message;
  message.bytes[0] = MSG_TYPE_INLINE | MSG_TYPE_LONGFORM;
  message.bytes[1] = 0x00080009;
  message.bytes[2] = 4;
  message.unknown = 0x10012033;
  KSString* reason = nil;
  KS_DURING
    KSPortMessage::class_()->alloc()->initWithMachMessage(&message.header);
  KS_HANDLER
    reason = localException->reason();
  KS_ENDHANDLER
  ASSERT_NE(reason, nullptr);
  EXPECT_STREQ(reason->cString(), "unknown message data type: 0x33");
}

// Once the process has threads the table has its lock, which -retain takes
// too: listing the ports must not hold it while the array retains them. A
// hang would stop the whole run, so a watchdog ends the process instead.
TEST(PortTableThreads, AllPortsAnswersOnceTheTableHasItsLock) {
  ks::AutoreleasePool pool;
  _KSBecomeMultiThreaded();
  KSPort* port = KSPort::class_()->port();
  uint32_t before = port->retainCount();
  {
    ks::AutoreleasePool inner;
    std::mutex m;
    std::condition_variable done;
    bool answered = false;
    std::thread watchdog([&] {
      std::unique_lock<std::mutex> lock(m);
      if (!done.wait_for(lock, std::chrono::seconds(30), [&] { return answered; })) {
        std::fputs("allPorts did not answer: the port table's lock is held twice\n", stderr);
        std::_Exit(1);
      }
    });
    KSArray* all = KSMachPort::class_()->allPorts();
    {
      std::lock_guard<std::mutex> lock(m);
      answered = true;
    }
    done.notify_one();
    watchdog.join();
    EXPECT_TRUE(all->containsObject(port));
  }
  EXPECT_EQ(port->retainCount(), before) << "the count taken while listing is handed back";
}

}  // namespace
