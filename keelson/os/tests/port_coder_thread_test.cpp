// Port coders between threads: one thread's coder sends values, a port
// and a page of data to a port in another thread's run loop, whose coder,
// made by the coder class as the port's delegate, reads them back; and
// coders taken from and given back to the shared cache by two threads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>

#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/os/KSMemoryPages.h"
#include "keelson/os/KSPort.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/os/KSTime.h"
#include "keelson/os/tests/connection_stand_in.h"
#include "keelson/os/tests/port_coder_test_support.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/os/tests/run_loop_test_support.h"
#include "keelson/text/KSString.h"
#include "services/porthold/cthreads.h"

namespace port_coder_thread_test {

namespace {

using rltest::Worker;

struct Received {
  int32_t number = 0;
  double real = 0;
  std::string text;
  std::string data;
  int port = 0;
  bool portIsPort = false;
};

TEST(PortCoderThreads, ACoderSendsToAnotherThreadsRunLoop) {
  ks::AutoreleasePool pool;
  std::atomic<int> receivePort{0};
  std::atomic<bool> done{false};
  Received received;
  dotest::CoderWatch watch([&](KSConcretePortCoder* coder) {
    coder->decodeValueOfObrtType_at("i", &received.number);
    coder->decodeValueOfObrtType_at("d", &received.real);
    received.text = ks::as<KSString>(coder->decodeObject())->cString();
    KSData* data = ks::as<KSData>(coder->decodeObject());
    received.data.assign(static_cast<const char*>(data->bytes()), data->length());
    KSObject* port = ks::rootFace(coder->decodeObject());
    received.portIsPort = port->isKindOfClass(KSPort::class_());
    if (received.portIsPort) received.port = static_cast<KSPort*>(port)->machPort();
    done.store(true);
  });
  {
    Worker receiver([&] {
      ks::AutoreleasePool threadPool;
      KSRunLoop* loop = KSRunLoop::class_()->currentRunLoop();
      KSPort* port = KSPort::class_()->port();
      port->addConnection_toRunLoop_forMode(nil, loop, KSDefaultRunLoopMode);
      receivePort.store(port->machPort());
      double limit = _KSCurrentTime() + 20;
      while (!done.load() && _KSCurrentTime() < limit) {
        ks::AutoreleasePool each;
        loop->runMode_beforeDate(KSDefaultRunLoopMode, KSDate::class_()->dateWithTimeIntervalSinceNow(0.5));
      }
      port->removeConnection_fromRunLoop_forMode(nil, loop, KSDefaultRunLoopMode);
    });
    while (!receivePort.load()) usleep(1000);
    KSPort* destination = KSPort::class_()->portWithMachPort(receivePort.load());
    KSPort* carried = KSPort::class_()->port();
    KSConcretePortCoder* coder = dotest::newEncoder(0x0E1FFEED, destination);
    int32_t number = -123456;
    double real = 3.25;
    KSMutableData* page = KSMutableData::class_()->dataWithLength(static_cast<uint32_t>(KSPageSize()));
    memset(page->mutableBytes(), 'p', page->length());
    coder->encodeValueOfObrtType_at("i", &number);
    coder->encodeValueOfObrtType_at("d", &real);
    coder->encodeObject(ks::str<"across threads">());
    coder->encodeObject(page);
    coder->encodeObject(carried);
    coder->sendBeforeTime(_KSCurrentTime() + 10);
    coder->invalidate();
    coder->release();
    while (!done.load()) usleep(1000);
    EXPECT_EQ(received.number, number);
    EXPECT_EQ(received.real, real);
    EXPECT_EQ(received.text, "across threads");
    EXPECT_EQ(received.data, std::string(KSPageSize(), 'p'));
    EXPECT_TRUE(received.portIsPort);
    EXPECT_EQ(received.port, carried->machPort());
  }
}

TEST(PortCoderThreads, TwoThreadsShareTheCoderCache) {
  ks::AutoreleasePool pool;
  std::atomic<int> wrong{0};
  auto churn = [&] {
    ks::AutoreleasePool threadPool;
    for (int32_t i = 0; i < 300; i++) {
      ks::AutoreleasePool each;
      KSConcretePortCoder* coder = dotest::newEncoder();
      coder->encodeValueOfObrtType_at("i", &i);
      int32_t back = -1;
      dotest::decoderOver(dotest::payload(coder))->decodeValueOfObrtType_at("i", &back);
      if (back != i) wrong++;
      coder->release();
    }
  };
  {
    Worker a(churn), b(churn);
  }
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace

}  // namespace port_coder_thread_test
