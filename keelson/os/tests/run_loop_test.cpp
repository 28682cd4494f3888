// One pass of the run loop: when it answers at once, how ports are counted
// in a mode, large messages, delegates that answer neither handler, limit
// dates from delegates, monitors that keep a pass from blocking, and the
// loop's state after a delegate raises or runs the loop again inside.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/os/KSPort.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/os/KSTime.h"
#include "keelson/os/tests/run_loop_test_support.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "services/porthold/cthreads.h"

using rltest::events;

namespace {

class RunLoopTest : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
  KSRunLoop* loop = KSRunLoop::class_()->currentRunLoop();
  KSString* other = ks::str<"Other">();

  void SetUp() override { events().clear(); }
  // The thread's run loop outlives the test and does not retain a port's
  // delegate: a port left in it would lead the next test to a freed probe.
  void TearDown() override {
    for (auto& [port, mode] : added)
      while (loop->containsPort_forMode(port, mode)) loop->removePort_forMode(port, mode);
  }
  std::vector<std::pair<KSPort*, KSString*>> added;

  // A new port in mode with a probe of class T as its delegate.
  template <class T = RLProbe>
  KSPort* portWithProbe(KSString* mode, T** probe = nullptr, const char* name = "p") {
    KSPort* port = KSPort::class_()->port();
    T* delegate = rltest::newProbe<T>(name);
    KSAutorelease(delegate);
    port->setDelegate(delegate);
    loop->addPort_forMode(port, mode);
    added.emplace_back(port, mode);
    if (probe) *probe = delegate;
    return port;
  }
  port_t number(KSPort* port) { return static_cast<port_t>(port->machPort()); }
};

TEST_F(RunLoopTest, RunAnswersAtOnceWithOnlyItsOwnPorts) {
  double start = _KSCurrentTime();
  loop->run();
  EXPECT_LT(_KSCurrentTime() - start, 1.0);
  EXPECT_FALSE(loop->runMode_beforeDate(KSDefaultRunLoopMode, rltest::in(5)));
  EXPECT_EQ(loop->currentMode(), nullptr);
}

TEST_F(RunLoopTest, LimitDateOfAnUnusedModeIsNilAndMakesNoInfo) {
  EXPECT_EQ(loop->limitDateForMode(other), nullptr);
  EXPECT_FALSE(loop->allModes()->containsObject(other));
  EXPECT_EQ(loop->portsForMode(other)->count(), 0u);
  EXPECT_FALSE(loop->allModes()->containsObject(other));
}

TEST_F(RunLoopTest, PortAddedTwiceStaysInTheSetUntilRemovedTwice) {
  KSPort* port = portWithProbe(other);
  loop->addPort_forMode(port, other);
  uint32_t listed = loop->portsForMode(other)->count();
  loop->removePort_forMode(port, other);
  EXPECT_TRUE(loop->containsPort_forMode(port, other));
  ASSERT_EQ(rltest::sendRaw(number(port), 24, 7), 0);
  EXPECT_TRUE(loop->runMode_beforeDate(other, rltest::in(5)));
  EXPECT_EQ(events(), std::vector<std::string>{"mach:p:7:24"});

  loop->removePort_forMode(port, other);
  EXPECT_FALSE(loop->containsPort_forMode(port, other));
  EXPECT_EQ(loop->portsForMode(other)->count(), listed - 2);
  ASSERT_EQ(rltest::sendRaw(number(port), 24, 8), 0);
  EXPECT_FALSE(loop->runMode_beforeDate(other, rltest::in(0.2))) << "only the loop's own ports are left";
  EXPECT_EQ(rltest::queued(number(port)), 1) << "the port is out of the mode's set";
}

TEST_F(RunLoopTest, LargeMessagesArriveWholeAndTheirBuffersAreNotKept) {
  KSPort* port = portWithProbe(KSDefaultRunLoopMode);
  uint32_t resizes = _KSMsgResizeCount;
  for (int32_t id : {1, 2}) {
    ASSERT_EQ(rltest::sendRaw(number(port), 300, id), 0);
    EXPECT_TRUE(loop->runMode_beforeDate(KSDefaultRunLoopMode, rltest::in(5)));
  }
  EXPECT_EQ(events(), (std::vector<std::string>{"mach:p:1:300", "mach:p:2:300"}));
  EXPECT_EQ(_KSMsgResizeCount - resizes, 2u) << "one enlargement each: the first enlarged buffer was freed";
  ASSERT_EQ(rltest::sendRaw(number(port), 200, 3), 0);
  EXPECT_TRUE(loop->runMode_beforeDate(KSDefaultRunLoopMode, rltest::in(5)));
  EXPECT_EQ(_KSMsgResizeCount - resizes, 2u);
}

TEST_F(RunLoopTest, MessagesForADelegateAnsweringNeitherHandlerAreConsumed) {
  KSPort* port = portWithProbe<RLMuteDelegate>(KSDefaultRunLoopMode);
  ASSERT_EQ(rltest::sendRaw(number(port), 40, 5), 0);
  EXPECT_TRUE(loop->runMode_beforeDate(KSDefaultRunLoopMode, rltest::in(5)));
  EXPECT_EQ(rltest::queued(number(port)), 0);
}

TEST_F(RunLoopTest, PortMessageDelegatesGetComponents) {
  KSPort* port = portWithProbe<RLPortMessageDelegate>(KSDefaultRunLoopMode);
  // One in-line block of 5 bytes (long form) and one port.
  struct {
    msg_header_t header;
    uint32_t bytes[3];
    char data[8];
    uint32_t portType;
    uint32_t portName;
  } message{};
  message.header.msg_size = sizeof message;
  message.header.msg_remote_port = number(port);
  message.header.msg_id = 42;
  message.bytes[0] = MSG_TYPE_INLINE | MSG_TYPE_LONGFORM;
  message.bytes[1] = 0x00080009;
  message.bytes[2] = 5;
  memcpy(message.data, "hello", 5);
  message.portType = 0x10012006;
  message.portName = number(port);
  ASSERT_EQ(msg_send(&message.header, SEND_TIMEOUT, 1000), 0);
  EXPECT_TRUE(loop->runMode_beforeDate(KSDefaultRunLoopMode, rltest::in(5)));
  EXPECT_EQ(events(), std::vector<std::string>{"portmsg:42:2:data5:port"});
}

TEST_F(RunLoopTest, ADateEqualToTheLimitDateWaitsUntilIt) {
  RLLimitDelegate* delegate;
  portWithProbe<RLLimitDelegate>(other, &delegate);
  double limit = _KSCurrentTime() + 0.15;
  delegate->limitDate = KSDate::class_()->dateWithTimeIntervalSinceReferenceDate(limit);
  KSDate* same = KSDate::class_()->dateWithTimeIntervalSinceReferenceDate(limit);
  EXPECT_DOUBLE_EQ(loop->limitDateForMode(other)->timeIntervalSinceReferenceDate(), limit);
  EXPECT_TRUE(loop->runMode_beforeDate(other, same));
  EXPECT_GE(_KSCurrentTime(), limit - 0.002);
}

TEST_F(RunLoopTest, AMonitorThatDidWorkKeepsAPassFromBlocking) {
  portWithProbe(KSDefaultRunLoopMode);
  RLMonitor* monitor = rltest::newProbe<RLMonitor>("m");
  monitor->mightPostIdle = YES;
  monitor->monitorAnswer = YES;
  loop->addRunLoopActivityMonitor(monitor);
  KSRelease(monitor);
  double start = _KSCurrentTime();
  EXPECT_TRUE(loop->runMode_beforeDate(KSDefaultRunLoopMode, ks::as<KSDate>(__KSDistantFutureDate)));
  EXPECT_LT(_KSCurrentTime() - start, 1.0);
  EXPECT_EQ(events(), (std::vector<std::string>{"monitor:4", "monitor:3"}));
  // The thread's loop outlives the test and keeps a monitor until it quits.
  monitor->monitorQuits = YES;
  loop->runMode_beforeDate(KSDefaultRunLoopMode, rltest::in(0));
  EXPECT_EQ(events().back(), "discontinued");
}

TEST_F(RunLoopTest, ADelegateExceptionReachesTheCallerWithTheLoopRestored) {
  RLProbe* probe;
  KSPort* port = portWithProbe(KSDefaultRunLoopMode, &probe);
  probe->raiseInHandler = YES;
  ASSERT_EQ(rltest::sendRaw(number(port), 300, 9), 0);
  bool raised = false;
  KS_DURING
    loop->runMode_beforeDate(KSDefaultRunLoopMode, rltest::in(5));
  KS_HANDLER
    raised = true;
  KS_ENDHANDLER
  EXPECT_TRUE(raised);
  EXPECT_EQ(loop->currentMode(), nullptr);
  probe->raiseInHandler = NO;
  ASSERT_EQ(rltest::sendRaw(number(port), 24, 10), 0);
  EXPECT_TRUE(loop->runMode_beforeDate(KSDefaultRunLoopMode, rltest::in(5)));
  EXPECT_EQ(events(), (std::vector<std::string>{"mach:p:9:300", "mach:p:10:24"}));
}

TEST_F(RunLoopTest, ANestedPassSeesItsOwnModeAndGivesTheOuterOneBack) {
  RLProbe* outer;
  KSPort* port = portWithProbe(KSDefaultRunLoopMode, &outer);
  outer->nestedMode = other;
  RLProbe* inner;
  KSPort* innerPort = portWithProbe(other, &inner, "inner");
  ASSERT_EQ(rltest::sendRaw(number(innerPort), 24, 2), 0);
  ASSERT_EQ(rltest::sendRaw(number(port), 24, 1), 0);
  EXPECT_TRUE(loop->runMode_beforeDate(KSDefaultRunLoopMode, rltest::in(5)));
  EXPECT_EQ(events(), (std::vector<std::string>{"mach:p:1:24", "mach:inner:2:24", "nested:KSDefaultRunLoopMode:KSDefaultRunLoopMode"}));
  EXPECT_EQ(loop->currentMode(), nullptr);
}

TEST_F(RunLoopTest, AServerLoopWakesForWindowInputAndDrainsIt) {
  loop->configureAsServer();
  uint32_t ports = loop->portsForMode(KSDefaultRunLoopMode)->count();
  loop->configureAsServer();
  EXPECT_EQ(loop->portsForMode(KSDefaultRunLoopMode)->count(), ports) << "made once";
  EXPECT_TRUE(loop->containsPort_forMode(loop->_winMessagePort, KSDefaultRunLoopMode));
  _cthread_ui_event_post(cthread_self());
  double start = _KSCurrentTime();
  EXPECT_TRUE(loop->runMode_beforeDate(KSDefaultRunLoopMode, rltest::in(5)));
  EXPECT_LT(_KSCurrentTime() - start, 1.0);
  start = _KSCurrentTime();
  EXPECT_TRUE(loop->runMode_beforeDate(KSDefaultRunLoopMode, rltest::in(0.2)));
  EXPECT_GE(_KSCurrentTime() - start, 0.15) << "the input was taken off";
}

TEST_F(RunLoopTest, DescriptionListsTheModesAndTheirPorts) {
  portWithProbe(other);
  std::string text = ks::rootFace(loop)->description()->cString();
  EXPECT_EQ(text.rfind("\nRunloop\n(currentMode *nil*)\n(timers ()", 0), 0u) << text;
  EXPECT_NE(text.find("Other = ("), std::string::npos) << text;
}

}  // namespace
