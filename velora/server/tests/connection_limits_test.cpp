// Idle and slow clients against the default adaptor over loopback: a
// worker is taken only by a whole request head, and by a whole body, so
// stalled heads, bodies that never come and many idle connections leave a
// normal request served, and an announced length takes no room; an idle
// flood past the bound gives way to new connections, oldest first, and a
// cap per address holds; an unfinished head is answered 408 and an idle
// connection closed after their time-outs; the open-file limit follows the
// connection bound; the watchdog cuts a wait off soon after its time-out
// whatever the time-out it was made for.
// Suites that start engine threads carry "Thread" in their names.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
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
#include "velora/server/tests/memory_test_support.h"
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
void PrintTo(const HeadCase& c, std::ostream* out) { *out << c.label; }

class VLRequestHeadEnd : public ::testing::TestWithParam<HeadCase> {};

TEST_P(VLRequestHeadEnd, AnEmptyLineEndsTheHead) {
  const HeadCase& c = GetParam();
  EXPECT_EQ(velora::holdsWholeHead(c.bytes.data(), c.bytes.size()), c.whole);
  // Looked at again as more bytes come, from where the last look stopped.
  for (size_t split = 0; split < c.bytes.size(); split++) {
    size_t scanned = 0;
    if (velora::holdsWholeHead(c.bytes.data(), split, &scanned)) continue;
    EXPECT_EQ(velora::holdsWholeHead(c.bytes.data(), c.bytes.size(), &scanned), c.whole) << split;
  }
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
                      HeadCase{"OneEmptyLineIsSkipped", "\r\n", false},
                      HeadCase{"AfterAnEmptyLine", "\r\nGET / HTTP/1.0\r\n\r\n", true},
                      HeadCase{"AfterAnEmptyLineOfALineFeed", "\nGET / HTTP/1.0\n\n", true},
                      HeadCase{"TwoEmptyLines", "\r\n\r\n", true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(VLConnectionLimits, DefaultsABrowserNeverMeetsAndSettingsInSeconds) {
  vltest::EngineWorld world;
  EXPECT_EQ(velora::maximumConnections(), 1024);
  EXPECT_EQ(velora::maximumConnectionsPerAddress(), 0);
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

// Twice as many bodies as workers announce the largest length allowed, by
// a content-length and in one chunk, and never come: no worker waits for
// them, and no room is made for what they announced.
TEST_F(VLConnectionLimitsThread, BodiesThatNeverComeHoldNoWorkerAndTakeNoRoom) {
  start(2, {});
  const std::string heads[] = {
      "POST /cgi-bin/Velora.exe/Shop.vla/wa/stalled HTTP/1.0\r\nContent-Length: 33554432\r\n\r\n",
      "POST /cgi-bin/Velora.exe/Shop.vla/wa/stalled HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
      "2000000\r\nabc"};
  size_t before = vltest::allocatedBytes(), mappedBefore = vltest::mappedBytes();
  std::vector<int> stalled;
  for (int i = 0; i < 4; i++) {
    stalled.push_back(connect());
    vltest::sendAll(stalled.back(), heads[i % 2]);
  }
  usleep(200000);  // the heads have come and been read
  size_t held = vltest::allocatedAbove(before);
  size_t mapped = vltest::mappedBytes() > mappedBefore ? vltest::mappedBytes() - mappedBefore : 0;
  auto began = Clock::now();
  int c = connect();
  vltest::sendAll(c, kRequest);
  std::string reply = vltest::receive(c, "", 3000);
  double seconds = secondsSince(began);
  EXPECT_LT(seconds, 1.0);
  EXPECT_NE(reply.find("GET /cgi-bin/Velora.exe/Shop.vla/wa/normal"), std::string::npos) << reply;
  // The four announce 128 MiB.
  EXPECT_LT(held, size_t(2) << 20);
  EXPECT_LT(mapped, size_t(32) << 20);
  std::printf("stalled bodies: %zu bytes more allocated, %zu more mapped; a GET answered in %.3f s\n", held,
              mapped, seconds);
  close(c);
  for (int h : stalled) close(h);
}

// A body that comes in part takes room for the bytes that came, not for
// the length it announced.
TEST_F(VLConnectionLimitsThread, ABodyTakesRoomForTheBytesThatCame) {
  start(1, {});
  const size_t sent = size_t(2) << 20;
  std::string request =
      "POST /cgi-bin/Velora.exe/Shop.vla/wa/part HTTP/1.0\r\nContent-Length: 33554432\r\n\r\n" + std::string(sent, 'b');
  size_t before = vltest::allocatedBytes(), mappedBefore = vltest::mappedBytes();
  int c = connect();
  vltest::sendAll(c, request);
  usleep(300000);  // the bytes sent have come
  size_t held = vltest::allocatedAbove(before);
  size_t mapped = vltest::mappedBytes() > mappedBefore ? vltest::mappedBytes() - mappedBefore : 0;
  EXPECT_GE(held, sent);
  EXPECT_LT(held, 2 * sent + (size_t(1) << 20));
  EXPECT_LT(mapped, size_t(16) << 20);
  std::printf("a 32 MiB body of which 2 MiB came: %zu bytes more allocated, %zu more mapped\n", held, mapped);
  close(c);
}

// Idle connections half again the bound, each opened anew as soon as the
// server closes it, for a bounded time: requests on new connections are
// still answered, and the flood really went past the bound.
TEST_F(VLConnectionLimitsThread, ASustainedIdleFloodPastTheBoundLeavesNormalRequestsAnswered) {
  constexpr int kBound = 64, kFlood = 96, kRequests = 30;
  start(2, {{"VLMaximumConnections", number(kBound)}});
  std::atomic<bool> flooding{true};
  std::atomic<int> opened{0}, reopened{0};
  std::thread flood([&] {
    std::vector<int> held;
    for (int i = 0; i < kFlood; i++) held.push_back(connect());
    opened = kFlood;
    auto end = Clock::now() + std::chrono::seconds(10);
    while (flooding && Clock::now() < end) {
      for (int& h : held) {
        // An idle connection is readable only once the server closed it.
        pollfd p{h, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) continue;
        close(h);
        h = connect();
        reopened++;
      }
      usleep(2000);
    }
    for (int h : held) close(h);
  });
  while (opened < kFlood) usleep(1000);
  usleep(100000);
  int answered = 0;
  double slowest = 0;
  for (int i = 0; i < kRequests; i++) {
    auto began = Clock::now();
    int c = connect();
    vltest::sendAll(c, kRequest);
    if (vltest::receive(c, "", 2000).find("wa/normal") != std::string::npos) answered++;
    slowest = std::max(slowest, secondsSince(began));
    close(c);
  }
  flooding = false;
  flood.join();
  EXPECT_EQ(answered, kRequests);
  EXPECT_LT(slowest, 1.0);
  EXPECT_GE(reopened.load(), kFlood - kBound);
  std::printf("idle flood: %d of %d requests answered, the slowest in %.3f s; %d flood connections reopened\n",
              answered, kRequests, slowest, reopened.load());
}

// With a cap per address, a new connection from an address at the cap
// takes the place of that address's oldest idle one; when none of them is
// idle it is refused, while other addresses are served.
TEST_F(VLConnectionLimitsThread, ACapPerAddressClosesThatAddresssOldestIdleConnectionFirst) {
  start(1, {{"VLMaximumConnectionsPerAddress", number(3)}});
  auto from = [&](const char* address) { return vltest::connectTo(adaptor->port(), "127.0.0.1", address); };
  std::vector<int> idle;
  for (int i = 0; i < 3; i++) {
    idle.push_back(from("127.0.0.2"));
    usleep(30000);  // accepted one after the other
  }
  int c = from("127.0.0.2");
  vltest::sendAll(c, kRequest);
  EXPECT_NE(vltest::receive(c, "", 3000).find("wa/normal"), std::string::npos);
  close(c);
  EXPECT_TRUE(vltest::closedByPeer(idle[0], 1000));
  EXPECT_FALSE(vltest::closedByPeer(idle[1], 200));
  // Heads under way on all three: the next from that address is refused.
  idle[0] = from("127.0.0.2");
  for (int h : idle) vltest::sendAll(h, "GET /cgi-bin/Velora.exe/Shop.vla/wa/slow HTTP/1.0\r\nHo");
  usleep(100000);
  int refused = from("127.0.0.2");
  vltest::sendAll(refused, kRequest);
  EXPECT_EQ(vltest::receive(refused, "", 1000), "");
  EXPECT_TRUE(vltest::closedByPeer(refused, 500));
  close(refused);
  int other = from("127.0.0.3");
  vltest::sendAll(other, kRequest);
  EXPECT_NE(vltest::receive(other, "", 3000).find("wa/normal"), std::string::npos);
  close(other);
  for (int h : idle) close(h);
}

// A form of tiny parts, far more than the limit allows, within the body
// limit: answered 413 without a value made of each part, and the memory
// it took is given back; a form within the limits is served.
TEST_F(VLConnectionLimitsThread, AMultipartBombIsAnswered413AndLeavesNothingKept) {
  start(1, {});
  std::string bomb = "--B\r\n";
  while (bomb.size() < (size_t(2) << 20)) bomb += "h: v\r\n\r\nx\r\n--B\r\n";
  bomb += "h: v\r\n\r\nx\r\n--B--\r\n";
  auto post = [](const std::string& body) {
    return "POST /cgi-bin/Velora.exe/Shop.vla/wa/form HTTP/1.0\r\nContent-Type: multipart/form-data; boundary=B\r\n"
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  std::string request = post(bomb);
  size_t before = vltest::allocatedBytes();
  auto began = Clock::now();
  int c = connect();
  vltest::sendAll(c, request);
  std::string reply = vltest::receive(c, "", 20000);
  double seconds = secondsSince(began);
  close(c);
  usleep(100000);  // the worker's pool is emptied once the answer is out
  size_t kept = vltest::allocatedAbove(before);
  EXPECT_EQ(reply.rfind("HTTP/1.0 413 ", 0), 0u) << reply.substr(0, 200);
  EXPECT_LT(kept, size_t(512) << 10);
  std::printf("multipart bomb of %zu bytes: answered in %.3f s, %zu bytes more allocated after\n", bomb.size(),
              seconds, kept);
  c = connect();
  vltest::sendAll(c, post("--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--B--\r\n"));
  EXPECT_NE(vltest::receive(c, "", 3000).find("form values: 1\n"), std::string::npos);
  close(c);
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

// A head longer than one read of the listener is taken in several, and
// served once whole.
TEST_F(VLConnectionLimitsThread, AHeadLongerThanOneReadIsServed) {
  start(1, {});
  std::string head = "GET /cgi-bin/Velora.exe/Shop.vla/wa/long HTTP/1.0\r\n";
  for (int i = 0; head.size() <= size_t(48 * 1024); i++)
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
