// Distributed notifications between processes, through the notification
// server of a port service started on the test's runtime directory: a post
// reaches the observers of another process and the poster's own, the center
// finds the server again after losing it, and without a service every
// attempt is dropped and logged. Each test runs in a process of its own,
// which stays with the service it first connected to.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSDistributedNotificationCenter.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSPort.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "services/porthold/daemon/tests/porthold_test_support.h"

// Keeps the last notification it was sent (retained).
struct DNCProcessTestObserver : KSObject {
  KS_CLASS_FACE(DNCProcessTestObserver)
  KSNotification* _last;
  int _calls;
};

namespace {

void observe(DNCProcessTestObserver* self, SEL, KSNotification* n) {
  KSRelease(self->_last);
  self->_last = KSRetain(n);
  self->_calls++;
}

void deallocObserver(DNCProcessTestObserver* self, SEL cmd) {
  KSRelease(self->_last);
  ks::sendSuper<void>(&DNCProcessTestObserver::_obrt_class, self, cmd);
}

}  // namespace

KS_CLASS_DEFINITION(DNCProcessTestObserver, KSObject);
KS_REGISTER_CLASS(DNCProcessTestObserver,
                  {ks::method<observe>("observe:"), ks::method<deallocObserver>("dealloc")});

namespace {

using portholdtest::Program;
using portholdtest::Service;

KSConcreteMachDNC* localCenter() {
  return ks::as<KSConcreteMachDNC>(KSDistributedNotificationCenter::class_()->defaultCenter());
}

// Runs this thread's run loop until the observer has been called calls
// times, for at most 10 s.
bool runUntilCalled(DNCProcessTestObserver* observer, int calls) {
  for (int pass = 0; pass < 100 && observer->_calls < calls; pass++) {
    ks::AutoreleasePool pool;
    KSRunLoop::class_()->currentRunLoop()->runMode_beforeDate(KSDefaultRunLoopMode,
                                                              KSDate::class_()->dateWithTimeIntervalSinceNow(0.1));
  }
  return observer->_calls >= calls;
}

// What this process writes to standard error while block runs.
template <class F>
std::string standardErrorOf(F block) {
  std::string path = fastipctest::runtimeDirectory() + "/stderr.txt";
  int saved = dup(2);
  int file = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
  dup2(file, 2);
  close(file);
  block();
  dup2(saved, 2);
  close(saved);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class DistributedNotificationThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service.serving()) << service.all();
    observer = DNCProcessTestObserver::class_()->alloc()->init();
  }
  void TearDown() override {
    localCenter()->removeObserver(observer);
    observer->release();
  }
  ks::AutoreleasePool pool;  // first made, last gone
  Service service;
  DNCProcessTestObserver* observer = nullptr;
};

}  // namespace

TEST_F(DistributedNotificationThreads, APostReachesEveryProcessRegisteredForItThePosterIncluded) {
  Program other(DNC_PEER, {"receive", "N", "o"}, Service::environment());
  ASSERT_FALSE(other.waitFor("ready").empty()) << other.all();
  KSConcreteMachDNC* center = localCenter();
  center->addObserver_selector_name_object(observer, ks::sel<"observe:">(), ks::str<"N">(), nil);
  KSDictionary* info = KSDictionary::class_()->dictionaryWithObject_forKey(ks::str<"v">(), ks::str<"k">());
  center->postNotificationName_object_userInfo(ks::str<"N">(), ks::str<"o">(), info);
  // The other process's observer, on the thread whose run loop holds its
  // center's port, for an equal string of its own.
  EXPECT_EQ(other.waitFor("got "), "got N o v on the port's thread") << other.all();
  // The poster's own observer, once the server sends the post back.
  ASSERT_TRUE(runUntilCalled(observer, 1));
  EXPECT_TRUE(observer->_last->name()->isEqualToString(ks::str<"N">()));
  EXPECT_TRUE(ks::as<KSString>(observer->_last->object())->isEqualToString(ks::str<"o">()));
  EXPECT_TRUE(observer->_last->userInfo()->isEqual(info));
}

TEST_F(DistributedNotificationThreads, ALostServerIsLookedUpAgainByTheNextMessage) {
  KSConcreteMachDNC* center = localCenter();
  center->addObserver_selector_name_object(observer, ks::sel<"observe:">(), ks::str<"L">(), nil);
  ASSERT_NE(center->_serverPort, 0u);
  KSDistributedNotificationCenter::class_()->enableLogging(YES);
  // A process does not outlive its service: the loss is the port object's
  // invalidation in this process.
  std::string logged =
      standardErrorOf([&] { KSPort::class_()->portWithMachPort(int(center->_serverPort))->invalidate(); });
  KSDistributedNotificationCenter::class_()->enableLogging(NO);
  EXPECT_NE(logged.find("Lost connection to distributed notification server."), std::string::npos) << logged;
  EXPECT_EQ(center->_serverPort, 0u);
  center->postNotificationName_object(ks::str<"L">(), nil);
  EXPECT_NE(center->_serverPort, 0u);
  EXPECT_TRUE(runUntilCalled(observer, 1));
}

TEST(DistributedNotifications, WithoutAServiceEachAttemptIsDroppedAndLogged) {
  std::string empty = fastipctest::runtimeDirectory() + "/empty";
  std::filesystem::create_directory(empty);
  Program offline(DNC_PEER, {"offline"}, {"TARVO_PORT_DIRECTORY=" + empty});
  EXPECT_FALSE(offline.waitFor("done").empty()) << offline.all();
  EXPECT_EQ(offline.wait(), 0) << offline.all();
  EXPECT_EQ(offline.count("Can't connect to the distributed notification server: bootstrap_look_up returned "), 3u)
      << offline.all();
}
