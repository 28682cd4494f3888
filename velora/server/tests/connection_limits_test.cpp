// Idle and slow clients against the default adaptor over loopback: a
// worker is taken only by a whole request head, so stalled heads and many
// idle connections leave a normal request served; an unfinished head is
// answered 408 and an idle connection closed after their time-outs; the
// open-file limit follows the connection bound; the watchdog cuts a wait
// off soon after its time-out whatever the time-out it was made for.
// Suites that start engine threads carry "Thread" in their names.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/os/KSLock.h"
#include "keelson/os/tests/own_process.h"
#include "keelson/text/KSConstantString.h"
#include "velora/server/VLApplicationGlobals.h"
#include "velora/server/VLConnectionTable.h"
#include "velora/server/VLDefaultAdaptor.h"
#include "velora/server/VLRequestHead.h"
#include "velora/server/VLWatchDog.h"
#include "velora/server/VLWorkerThread.h"
#include "velora/server/tests/engine_test_support.h"
#include "velora/server/tests/socket_test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point began) { return std::chrono::duration<double>(Clock::now() - began).count(); }

id number(int n) { return KSNumber::class_()->numberWithInt(n); }

const std::string kRequest = "GET /cgi-bin/Velora.exe/Shop.vla/wa/normal HTTP/1.0\r\n\r\n";

struct HeadCase {
  const char* label;
  std::string bytes;
  bool whole;
};

class VLRequestHeadEnd : public ::testing::TestWithParam<HeadCase> {};

TEST_P(VLRequestHeadEnd, AnEmptyLineEndsTheHead) {
  const HeadCase& c = GetParam();
  EXPECT_EQ(velora::holdsWholeHead(c.bytes.data(), c.bytes.size()), c.whole);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, VLRequestHeadEnd,
    ::testing::Values(HeadCase{"Nothing", "", false}, HeadCase{"RequestLineOnly", "GET / HTTP/1.0\r\n", false},
                      HeadCase{"HalfAHeader", "GET / HTTP/1.0\r\nHost: x", false},
                      HeadCase{"CarriageReturnWithoutLineFeed", "GET / HTTP/1.0\r\nHost: x\r\n\r", false},
                      HeadCase{"LoneCarriageReturn", "\r", false},
                      HeadCase{"CarriageReturnLineFeeds", "GET / HTTP/1.0\r\nHost: x\r\n\r\n", true},
                      HeadCase{"LineFeedsOnly", "GET / HTTP/1.0\nHost: x\n\n", true},
                      HeadCase{"Mixed", "GET / HTTP/1.0\nHost: x\n\r\n", true},
                      HeadCase{"BodyAfterTheHead", "POST / HTTP/1.0\r\ncontent-length: 3\r\n\r\nabc", true},
                      HeadCase{"EmptyFirstLine", "\r\n", true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(VLConnectionLimits, DefaultsABrowserNeverMeetsAndSettingsInSeconds) {
  vltest::EngineWorld world;
  EXPECT_EQ(velora::maximumConnections(), 1024);
  EXPECT_EQ(velora::idleTimeOutMilliseconds(), 15000);
  EXPECT_EQ(velora::headTimeOutMilliseconds(), 30000);
  vltest::setDefaults({{"VLMaximumConnections", number(0)},
                       {"VLConnectionIdleTimeOut", ks::str<"0.25">()},
                       {"VLRequestHeadTimeOut", number(0)}});
  EXPECT_EQ(velora::maximumConnections(), 1024);
  EXPECT_EQ(velora::idleTimeOutMilliseconds(), 250);
  EXPECT_EQ(velora::headTimeOutMilliseconds(), 0);
}

// The adaptor holds at most the bound and a few descriptors of its own, so
// registering raises a lower limit on open files as far as it may.
TEST(VLConnectionLimits, RegisteringRaisesTheOpenFileLimitForTheBound) {
  if (ostest::ranInOwnProcess()) return;
  rlimit limit;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 2048) GTEST_SKIP() << "hard limit " << limit.rlim_max;
  limit.rlim_cur = 256;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
  vltest::EngineWorld world;
  VLDefaultAdaptor* adaptor = vltest::makeAdaptor(vltest::arguments(0, 0));
  adaptor->registerForEvents();
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  EXPECT_GT(limit.rlim_cur, 1024u);
  adaptor->unregisterForEvents();
  KSRelease(adaptor);
}

// A registered adaptor with worker threads and the user defaults given.
class VLConnectionLimitsThread : public ::testing::Test {
 protected:
  vltest::EngineWorld world;
  VLDefaultAdaptor* adaptor = nullptr;
  void start(int workers, const std::vector<std::pair<const char*, id>>& defaults) {
    vltest::setDefaults(defaults);
    KSMutableDictionary* args = KSMutableDictionary::class_()->dictionary();
    args->setObject_forKey(number(workers), VLWorkerThreadCountKey);
    // Connections come faster than one listener pass each.
    args->setObject_forKey(number(512), VLListenQueueSizeKey);
    adaptor = vltest::makeAdaptor(args);
    adaptor->registerForEvents();
  }
  void TearDown() override {
    if (!adaptor) return;
    adaptor->unregisterForEvents();
    KSRelease(adaptor);
  }
  int connect() { return vltest::connectTo(adaptor->port()); }
};

TEST_F(VLConnectionLimitsThread, ManyIdleAndAsManyStalledHeadsAsWorkersLeaveARequestAnsweredWithinASecond) {
  start(2, {});
  // More idle connections than the adaptor ever held in fixed slots.
  std::vector<int> held;
  for (int i = 0; i < 300; i++) held.push_back(connect());
  for (int i = 0; i < 2; i++) {
    held.push_back(connect());
    vltest::sendAll(held.back(), "GET /cgi-bin/Velora.exe/Shop.vla/wa/stalled HTTP/1.0\r\nHost: x");
  }
  for (int c : held) ASSERT_GE(c, 0);
  usleep(100000);  // the stalled heads have reached the server
  auto began = Clock::now();
  int c = connect();
  vltest::sendAll(c, kRequest);
  std::string reply = vltest::receive(c, "", 3000);
  EXPECT_LT(secondsSince(began), 1.0);
  EXPECT_NE(reply.find("GET /cgi-bin/Velora.exe/Shop.vla/wa/normal"), std::string::npos) << reply;
  close(c);
  for (int h : held) close(h);
}

TEST_F(VLConnectionLimitsThread, UnfinishedHeadsAreAnswered408AfterTheirTimeOutAndTheWorkerNeverWaits) {
  start(1, {{"VLRequestHeadTimeOut", ks::str<"0.5">()}});
  const char* partial[] = {"G", "GET /cgi-bin/Velora.exe/Shop.vla/wa/a HTTP/1.0\r\n",
                           "GET /cgi-bin/Velora.exe/Shop.vla/wa/a HTTP/1.0\r\nHost: x",
                           "POST /p HTTP/1.0\r\nHost: x\r\n\r"};
  std::vector<int> clients;
  for (const char* bytes : partial) {
    clients.push_back(connect());
    vltest::sendAll(clients.back(), bytes);
  }
  auto began = Clock::now();
  // The one worker serves a whole request meanwhile.
  int normal = connect();
  vltest::sendAll(normal, kRequest);
  EXPECT_NE(vltest::receive(normal, "", 3000).find("wa/normal"), std::string::npos);
  close(normal);
  for (size_t i = 0; i < clients.size(); i++) {
    std::string reply = vltest::receive(clients[i], "", 3000);  // until the server closes
    EXPECT_EQ(reply, "HTTP/1.0 408 Request Timeout\r\nconnection: close\r\ncontent-length: 0\r\n\r\n") << partial[i];
    close(clients[i]);
  }
  double seconds = secondsSince(began);
  EXPECT_GE(seconds, 0.5);
  EXPECT_LT(seconds, 1.5);
}

// Each arrival of bytes is looked at again: a head that comes in pieces,
// the last one after a pause, is served once whole.
TEST_F(VLConnectionLimitsThread, AHeadSentInPiecesIsServedOnceWhole) {
  start(1, {});
  int c = connect();
  vltest::sendAll(c, "GET /cgi-bin/Velora.exe/Shop.vla/wa/pieces HTTP/1.0\r\nHo");
  usleep(50000);
  vltest::sendAll(c, "st: x\r\n");
  usleep(50000);
  vltest::sendAll(c, "\r\n");
  EXPECT_NE(vltest::receive(c, "", 3000).find("GET /cgi-bin/Velora.exe/Shop.vla/wa/pieces"), std::string::npos);
  close(c);
}

// A head longer than the listener looks at goes to the worker, which reads it whole.
TEST_F(VLConnectionLimitsThread, AHeadLongerThanTheWindowIsServed) {
  start(1, {});
  std::string head = "GET /cgi-bin/Velora.exe/Shop.vla/wa/long HTTP/1.0\r\n";
  for (int i = 0; head.size() <= size_t(velora::VLRequestHeadWindow); i++)
    head += "x" + std::to_string(i) + ": " + std::string(4000, 'v') + "\r\n";
  int c = connect();
  vltest::sendAll(c, head);
  usleep(50000);
  vltest::sendAll(c, "\r\n");
  std::string reply = vltest::receive(c, "", 3000);
  EXPECT_NE(reply.find("GET /cgi-bin/Velora.exe/Shop.vla/wa/long"), std::string::npos) << reply.substr(0, 200);
  close(c);
}

TEST_F(VLConnectionLimitsThread, IdleConnectionsFreshOrKeptAliveAreClosedAfterTheirTimeOut) {
  start(1, {{"VLConnectionIdleTimeOut", ks::str<"0.3">()}});
  int fresh = connect();
  int kept = connect();
  std::string first = vltest::exchange(
      adaptor, kept, "GET /cgi-bin/Velora.exe/Shop.vla/wa/a HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", "body:");
  ASSERT_NE(first.find("Connection: keep-alive"), std::string::npos) << first;
  auto began = Clock::now();
  for (int c : {fresh, kept}) {
    EXPECT_EQ(vltest::receive(c, "", 3000), "");  // closed without a word
    double seconds = secondsSince(began);
    EXPECT_LT(seconds, 1.3);
    close(c);
  }
  // Neither was closed before its time.
  EXPECT_GE(secondsSince(began), 0.25);
}

// A watchdog made for a long time-out still looks often: a wait already
// past its own time-out is cut off within a second.
TEST(VLWatchDogThread, AWaitPastItsTimeOutIsCutOffWithinASecondWhateverTheWatchDogsTimeOut) {
  vltest::LoopbackPair pair;
  VLWorkerThread* worker = VLWorkerThread::class_()->alloc()->init();
  worker->_timeOut = 1;
  worker->_currentSocket = pair.server;
  worker->_inactivityTimeStamp = velora::monotonicMilliseconds() - 1100;
  VLWatchDog* dog = VLWatchDog::class_()->alloc()->initWithTimeout(30);
  dog->addTarget(worker);
  auto began = Clock::now();
  dog->start();
  EXPECT_TRUE(vltest::closedByPeer(pair.client, 3000));
  EXPECT_LT(secondsSince(began), 1.0);
  worker->_selfLock->lock();
  EXPECT_EQ(worker->_inactivityTimeStamp, 0);
  worker->_selfLock->unlock();
  dog->removeTarget(worker);
  dog->stop();
  KSRelease(dog);
  KSRelease(worker);
}

}  // namespace
