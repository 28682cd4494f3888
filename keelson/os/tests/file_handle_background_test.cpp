// File handles working in the background: one thread per activity, one
// notification per completion on the starting thread's run loop, one kind
// of activity at a time, accepted connections that own their sockets, and
// threads that neither block nor touch a reused number once their handle
// is closed or freed. Sockets are on 127.0.0.1 only.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/tests/objects_fixtures.h"
#include "keelson/os/KSConcreteFileHandle.h"
#include "keelson/os/KSFileHandle.h"
#include "keelson/os/KSFileMapper.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSPipe.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/os/tests/run_loop_test_support.h"
#include "keelson/text/KSString.h"
#include "services/porthold/cthreads.h"

namespace file_handle_background_test {

// Keeps every notification it observes.
struct KSHandleTestObserver : KSObject {
  KS_CLASS_FACE(KSHandleTestObserver)
  std::vector<KSNotification*>* seen;
};

namespace {

void observe(KSHandleTestObserver* self, SEL, KSNotification* n) { self->seen->push_back(n->retain()); }

}  // namespace

KS_CLASS_DEFINITION(KSHandleTestObserver, KSObject);
KS_REGISTER_CLASS(KSHandleTestObserver, {ks::method<observe>("observe:")});

namespace {

class FileHandleBackgroundThread : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
  std::vector<KSNotification*> seen;
  KSHandleTestObserver* observer = nullptr;

  void SetUp() override {
    observer = KSHandleTestObserver::class_()->alloc()->init();
    observer->seen = &seen;
  }
  void TearDown() override {
    KSNotificationCenter::class_()->defaultCenter()->removeObserver(observer);
    observer->release();
    for (KSNotification* n : seen) n->release();
  }

  void observeName(KSString* name, id object) {
    KSNotificationCenter::class_()->defaultCenter()->addObserver_selector_name_object(observer, ks::sel<"observe:">(),
                                                                                      name, object);
  }
  // Runs the loop in the default mode until count notifications arrived or
  // a few seconds passed; answers whether they did.
  bool runUntilSeen(size_t count, double seconds = 5) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (seen.size() < count && std::chrono::steady_clock::now() < end) {
      ks::AutoreleasePool inner;
      KSRunLoop::class_()->currentRunLoop()->runMode_beforeDate(KSDefaultRunLoopMode, rltest::in(0.05));
    }
    return seen.size() >= count;
  }
  void runFor(double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      ks::AutoreleasePool inner;
      KSRunLoop::class_()->currentRunLoop()->runMode_beforeDate(KSDefaultRunLoopMode, rltest::in(0.02));
    }
  }

  static KSFileHandle* owning(int descriptor) {
    return KSFileHandle::class_()->alloc()->initWithFileDescriptor_closeOnDealloc(descriptor, YES)->autorelease();
  }
  static KSData* data(const std::string& bytes) {
    return KSData::class_()->dataWithBytes_length(bytes.data(), uint32_t(bytes.size()));
  }
  static std::string bytes(KSData* data) {
    return std::string(static_cast<const char*>(data->bytes()), data->length());
  }
  static id item(KSNotification* n, KSString* key) { return n->userInfo()->objectForKey(key); }

  // This thread's wake-up semaphore is made on its first wait, by the run
  // loop or here: made before counting, it is not counted as left open.
  static void waitOnce() {
    mutex_t m = mutex_alloc();
    condition_t c = condition_alloc();
    mutex_lock(m);
    condition_wait_timeout(c, m, 0.001);
    mutex_unlock(m);
    condition_free(c);
    mutex_free(m);
  }
  static int openDescriptors() {
    ks::releaseKeptMemoryFiles();  // memory kept for reuse is no descriptor left open
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') count++;
    closedir(dir);
    return count - 1;  // the listing's own
  }
  // Waits (yielding) until the process holds count descriptors.
  static bool settlesAt(int count) {
    for (int i = 0; i < 500 && openDescriptors() != count; i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return openDescriptors() == count;
  }

  // A socket listening on 127.0.0.1 at a port of the system's choice.
  static int listening(uint16_t* port) {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(s, 128) != 0) {
      close(s);
      return -1;
    }
    socklen_t length = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    *port = ntohs(address.sin_port);
    return s;
  }
  static sockaddr_in loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
  }
  static int connected(uint16_t port) {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(port);
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(s);
      return -1;
    }
    return s;
  }
};

}  // namespace

TEST_F(FileHandleBackgroundThread, EachActivityPostsItsNotificationWithItsItem) {
  KSPipe* pipe = KSPipe::class_()->pipe();
  KSFileHandle* reader = pipe->fileHandleForReading();
  KSFileHandle* writer = pipe->fileHandleForWriting();
  observeName(KSFileHandleDataAvailableNotification, reader);
  observeName(KSFileHandleReadCompletionNotification, reader);
  observeName(KSFileHandleReadToEndOfFileCompletionNotification, reader);

  reader->waitForDataInBackgroundAndNotify();
  writer->writeData(data("first"));
  ASSERT_TRUE(runUntilSeen(1));
  EXPECT_TRUE(seen[0]->name()->isEqualToString(KSFileHandleDataAvailableNotification));
  EXPECT_EQ(seen[0]->object(), reader);
  EXPECT_EQ(seen[0]->userInfo()->count(), 0u);

  reader->readInBackgroundAndNotify();
  ASSERT_TRUE(runUntilSeen(2));
  EXPECT_TRUE(seen[1]->name()->isEqualToString(KSFileHandleReadCompletionNotification));
  EXPECT_EQ(bytes(ks::as<KSData>(item(seen[1], KSFileHandleNotificationDataItem))), "first");

  std::string rest(20000, 'r');
  reader->readToEndOfFileInBackgroundAndNotify();
  writer->writeData(data(rest));
  writer->closeFile();
  ASSERT_TRUE(runUntilSeen(3));
  EXPECT_TRUE(seen[2]->name()->isEqualToString(KSFileHandleReadToEndOfFileCompletionNotification));
  EXPECT_EQ(bytes(ks::as<KSData>(item(seen[2], KSFileHandleNotificationDataItem))), rest);

  // At the end of the data a single read has nothing to give.
  reader->readInBackgroundAndNotify();
  ASSERT_TRUE(runUntilSeen(4));
  EXPECT_TRUE(seen[3]->name()->isEqualToString(KSFileHandleReadCompletionNotification));
  EXPECT_EQ(item(seen[3], KSFileHandleNotificationDataItem), nil);
}

TEST_F(FileHandleBackgroundThread, ReadStartedTwiceRunsOneThreadAndPostsOnce) {
  KSPipe* pipe = KSPipe::class_()->pipe();
  KSFileHandle* reader = pipe->fileHandleForReading();
  observeName(KSFileHandleReadCompletionNotification, reader);
  uint32_t threads = _cthread_count();
  reader->readInBackgroundAndNotify();
  reader->readInBackgroundAndNotify();
  EXPECT_EQ(_cthread_count(), threads + 1);
  pipe->fileHandleForWriting()->writeData(data("once"));
  ASSERT_TRUE(runUntilSeen(1));
  runFor(0.2);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(bytes(ks::as<KSData>(item(seen[0], KSFileHandleNotificationDataItem))), "once");
}

// A read on a listening socket fails once a connection is pending; the
// accept that was refused meanwhile then takes that connection.
TEST_F(FileHandleBackgroundThread, AnotherKindWaitsForTheRunningActivitysNotification) {
  uint16_t port = 0;
  int s = listening(&port);
  ASSERT_GE(s, 0);
  KSFileHandle* server = owning(s);
  observeName(KSFileHandleReadCompletionNotification, server);
  observeName(KSFileHandleConnectionAcceptedNotification, server);
  server->readInBackgroundAndNotify();
  Raised raised = raisedBy([&] { server->acceptConnectionInBackgroundAndNotify(); });
  EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
  EXPECT_NE(raised.reason.find("a different activity is already in progress"), std::string::npos) << raised.reason;

  int client = connected(port);
  ASSERT_GE(client, 0);
  ASSERT_TRUE(runUntilSeen(1));
  EXPECT_TRUE(seen[0]->name()->isEqualToString(KSFileHandleReadCompletionNotification));
  EXPECT_EQ(item(seen[0], KSFileHandleNotificationDataItem), nil) << "a listening socket cannot be read";

  server->acceptConnectionInBackgroundAndNotify();
  ASSERT_TRUE(runUntilSeen(2));
  auto* connection = ks::as<KSFileHandle>(item(seen[1], KSFileHandleNotificationFileHandleItem));
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(fcntl(connection->fileDescriptor(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  ASSERT_EQ(write(client, "hi", 2), 2);
  EXPECT_EQ(bytes(connection->readDataOfLength(2)), "hi");
  close(client);
}

TEST_F(FileHandleBackgroundThread, AcceptedConnectionsLeaveNoDescriptorOnceTheirHandlesGo) {
  uint16_t port = 0;
  int s = listening(&port);
  ASSERT_GE(s, 0);
  waitOnce();
  int before = openDescriptors();
  {
    ks::AutoreleasePool inner;
    KSFileHandle* server = owning(s);
    observeName(KSFileHandleConnectionAcceptedNotification, server);
    for (size_t i = 0; i < 100; i++) {
      ks::AutoreleasePool each;
      server->acceptConnectionInBackgroundAndNotify();
      int client = connected(port);
      ASSERT_GE(client, 0);
      ASSERT_TRUE(runUntilSeen(i + 1)) << i;
      close(client);
      ASSERT_NE(item(seen[i], KSFileHandleNotificationFileHandleItem), nil) << i;
    }
    for (KSNotification* n : seen) n->release();
    seen.clear();
  }
  EXPECT_TRUE(settlesAt(before - 1)) << openDescriptors() << " open, " << before - 1 << " expected";
}

// The thread works on its own duplicate: the number given back at once to
// a new pipe is never read by it, and the thread ends without its handle.
TEST_F(FileHandleBackgroundThread, FreeingAHandleWhoseReadBlocksIsCleanAlsoWhenTheNumberIsReused) {
  waitOnce();
  int before = openDescriptors();
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  observeName(KSFileHandleReadCompletionNotification, nil);
  {
    ks::AutoreleasePool inner;
    owning(ends[0])->readInBackgroundAndNotify();
  }
  int reused[2];
  ASSERT_EQ(pipe2(reused, O_CLOEXEC), 0);
  EXPECT_EQ(reused[0], ends[0]);
  ASSERT_EQ(write(reused[1], "fresh", 5), 5);
  EXPECT_TRUE(settlesAt(before + 3)) << "the thread's duplicate and cancel descriptor are closed";
  runFor(0.1);
  EXPECT_TRUE(seen.empty()) << "a freed handle posts nothing";
  char got[8] = {};
  EXPECT_EQ(read(reused[0], got, sizeof got), 5);
  EXPECT_STREQ(got, "fresh");
  close(reused[0]);
  close(reused[1]);
  close(ends[1]);
}

// Closing a listening handle whose accept waits unbinds the address at
// once: the thread is woken and gives up its duplicate without the loop.
TEST_F(FileHandleBackgroundThread, ClosingAListeningHandleEndsItsAcceptAndFreesTheAddress) {
  uint16_t port = 0;
  int s = listening(&port);
  ASSERT_GE(s, 0);
  KSFileHandle* server = owning(s);
  observeName(KSFileHandleConnectionAcceptedNotification, server);
  server->acceptConnectionInBackgroundAndNotify();
  server->closeFile();
  int again = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopback(port);
  bool bound = false;
  for (int i = 0; i < 500 && !bound; i++) {
    bound = bind(again, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (!bound) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(bound);
  close(again);
  ASSERT_TRUE(runUntilSeen(1));
  EXPECT_EQ(seen[0]->userInfo()->count(), 0u) << "no connection";
}

namespace {
std::atomic<int> interruptions{0};
void countInterruption(int) { interruptions++; }

std::set<long> threadIds() {
  std::set<long> ids;
  DIR* tasks = opendir("/proc/self/task");
  while (dirent* entry = readdir(tasks))
    if (long tid = atol(entry->d_name); tid > 0) ids.insert(tid);
  closedir(tasks);
  return ids;
}
}  // namespace

// Signals that interrupt the thread's wait do not end the read.
TEST_F(FileHandleBackgroundThread, AReadInterruptedBySignalsGoesOn) {
  struct sigaction action {}, saved{};
  action.sa_handler = countInterruption;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &action, &saved), 0);
  KSPipe* pipe = KSPipe::class_()->pipe();
  KSFileHandle* reader = pipe->fileHandleForReading();
  observeName(KSFileHandleReadCompletionNotification, reader);
  std::thread([] {}).join();  // a sanitizer starts its own thread with the first
  std::set<long> others = threadIds();
  reader->readInBackgroundAndNotify();
  std::set<long> started = threadIds();
  for (long tid : others) started.erase(tid);
  ASSERT_EQ(started.size(), 1u);
  for (int round = 0; round < 5; round++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    syscall(SYS_tgkill, getpid(), *started.begin(), SIGUSR1);
  }
  pipe->fileHandleForWriting()->writeData(data("after"));
  bool arrived = runUntilSeen(1);
  sigaction(SIGUSR1, &saved, nullptr);
  ASSERT_TRUE(arrived);
  EXPECT_GT(interruptions.load(), 0);
  EXPECT_EQ(bytes(ks::as<KSData>(item(seen[0], KSFileHandleNotificationDataItem))), "after");
}

// The completion waits for a pass in one of the activity's modes, and the
// port leaves the loop with it.
TEST_F(FileHandleBackgroundThread, AnActivityCompletesOnlyInItsModes) {
  KSString* mode = KSString::class_()->stringWithUTF8String("handle test mode");
  KSPipe* pipe = KSPipe::class_()->pipe();
  auto* reader = ks::as<KSConcreteFileHandle>(pipe->fileHandleForReading());
  observeName(KSFileHandleDataAvailableNotification, reader);
  reader->waitForDataInBackgroundAndNotifyForModes(KSArray::class_()->arrayWithObject(mode));
  pipe->fileHandleForWriting()->writeData(data("x"));
  KSRunLoop* loop = KSRunLoop::class_()->currentRunLoop();
  EXPECT_TRUE(loop->containsPort_forMode(reader->port(), mode));
  runFor(0.2);
  EXPECT_TRUE(seen.empty()) << "not in the default mode";
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (seen.empty() && std::chrono::steady_clock::now() < end) {
    ks::AutoreleasePool inner;
    loop->runMode_beforeDate(mode, rltest::in(0.05));
  }
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FALSE(loop->containsPort_forMode(reader->port(), mode));
}

}  // namespace file_handle_background_test
