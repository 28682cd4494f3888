// Packets between this process and a peer process on both transports, and
// the stream transport's own behaviour: its frames, its queue of waiting
// readers, and a close that releases them. Every test here may start
// threads (the stream endpoints' readers), so all run under ThreadSanitizer.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <future>
#include <thread>

#include "services/porthold/fastipc_frame.h"
#include "services/porthold/tests/fastipc_test_support.h"
#include "services/porthold/tests/log_capture.h"

using fastipctest::Peer;
using fastipctest::readPacket;
using fastipctest::Transport;
using fastipctest::Watchdog;

namespace {

class FastipcThreadExchange : public ::testing::TestWithParam<Transport> {
 protected:
  void SetUp() override { fastipctest::runtimeDirectory(); }
  const fastipc_transport* t() const { return GetParam().table; }
  std::vector<std::string> peerEnvironment() const {
    if (GetParam().stream) return {"_FORCE_WIN95_MACHEMUL=1"};
    return {};
  }
  std::string name(const char* stem) const { return std::string(stem) + GetParam().label; }
  Watchdog watchdog_;
};

// The socket type behind an endpoint's file, as a writer of either kind
// would meet it.
int socketTypeOf(const std::string& name) {
  std::string path = fastipctest::runtimeDirectory() + "/" + name;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  for (int type : {SOCK_STREAM, SOCK_DGRAM}) {
    int fd = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    int connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    close(fd);
    if (connected == 0) return type;
  }
  return -1;
}

}  // namespace

TEST_P(FastipcThreadExchange, PacketsOfEverySizeBothWaysWithTheSendersProcess) {
  std::string reply = name("reply"), echo = name("echo");
  fastipc_handle in = t()->create(reply.c_str());
  ASSERT_NE(in, 0u);
  Peer peer({"echo", echo, reply}, peerEnvironment());
  ASSERT_GT(peer.pid(), 0);
  ASSERT_EQ(readPacket(t(), in), "ready");
  EXPECT_EQ(socketTypeOf(echo), GetParam().stream ? SOCK_STREAM : SOCK_DGRAM);

  fastipc_handle out = t()->connect(echo.c_str());
  ASSERT_NE(out, 0u);
  void* buffer = malloc(512);
  uint32_t capacity = 512;
  for (uint32_t size : {1u, 64u << 10, 1u << 20}) {
    SCOPED_TRACE(size);
    std::string sent = fastipctest::pattern(size);
    ASSERT_EQ(t()->write(out, sent.data(), size), size);
    ASSERT_EQ(t()->read(in, &buffer, &capacity), size);
    EXPECT_EQ(capacity, std::max(size, 512u));
    EXPECT_EQ(std::string(static_cast<char*>(buffer), size), sent);
    int32_t sender = 0;
    uint32_t user = 1;
    ASSERT_EQ(__fastipc_sender(&sender, &user), 1);
    EXPECT_EQ(sender, peer.pid());
    EXPECT_EQ(user, geteuid());
  }
  free(buffer);
  ASSERT_EQ(t()->write(out, "quit", 4), 4u);
  EXPECT_EQ(peer.wait(), 0);  // 3 would mean the peer saw another sender than us
  t()->close(out);
  t()->close(in);
}

TEST_P(FastipcThreadExchange, ClosingAnEndpointReleasesItsWaitingReader) {
  std::string own = name("closing");
  fastipc_handle in = t()->create(own.c_str());
  ASSERT_NE(in, 0u);
  auto waiting = std::async(std::launch::async, [&] { return readPacket(t(), in); });
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  t()->close(in);
  EXPECT_EQ(waiting.get(), "");
  // The name is free again.
  fastipc_handle again = t()->create(own.c_str());
  EXPECT_NE(again, 0u);
  t()->close(again);
}

INSTANTIATE_TEST_SUITE_P(Transports, FastipcThreadExchange, ::testing::ValuesIn(fastipctest::transports),
                         [](const auto& info) { return std::string(info.param.label); });

namespace {

class FastipcStreamThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    fastipctest::runtimeDirectory();
    in_ = t_->create("stream");
    ASSERT_NE(in_, 0u);
  }
  void TearDown() override { t_->close(in_); }

  // A writer that speaks the frames itself.
  int rawWriter() {
    std::string path = fastipctest::runtimeDirectory() + "/stream";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
  }
  static std::string frame(uint32_t tag, uint32_t length, const std::string& body) {
    std::string bytes(8, '\0');
    for (int i = 0; i < 4; i++) {
      bytes[i] = static_cast<char>(tag >> (8 * i));
      bytes[4 + i] = static_cast<char>(length >> (8 * i));
    }
    return bytes + body;
  }
  // The writer's answer: 1 taken, 0 refused, -1 connection ended.
  static int answer(int fd) {
    uint8_t byte;
    return recv(fd, &byte, 1, 0) == 1 ? byte : -1;
  }

  const fastipc_transport* t_ = &__fastipc_stream_transport;
  fastipc_handle in_ = 0;
  Watchdog watchdog_;
};

}  // namespace

TEST_F(FastipcStreamThreads, FramesWithAnotherTagOrAboveTheMaximumAreRefused) {
  LogCapture log;
  int fd = rawWriter();
  std::string bad = frame(0xDEADBEEF, 3, "abc");
  ASSERT_EQ(send(fd, bad.data(), bad.size(), 0), static_cast<ssize_t>(bad.size()));
  EXPECT_EQ(answer(fd), 0);
  EXPECT_EQ(log.taken(), std::vector<std::string>{"warning: fastipc_window_proc: Discarding message with wrong magic number"});

  // The stream stays in step: the next frame on it is taken.
  std::string good = frame(FASTIPC_FRAME_TAG, 4, "good");
  ASSERT_EQ(send(fd, good.data(), good.size(), 0), static_cast<ssize_t>(good.size()));
  EXPECT_EQ(answer(fd), 1);
  EXPECT_EQ(readPacket(t_, in_), "good");

  std::string huge = frame(FASTIPC_FRAME_TAG, FASTIPC_PACKET_MAX + 1, "");
  ASSERT_EQ(send(fd, huge.data(), huge.size(), 0), static_cast<ssize_t>(huge.size()));
  EXPECT_EQ(answer(fd), 0);
  EXPECT_EQ(answer(fd), -1);
  close(fd);
}

TEST_F(FastipcStreamThreads, WaitingReadersAreServedInArrivalOrder) {
  auto first = std::async(std::launch::async, [&] { return readPacket(t_, in_); });
  EXPECT_EQ(first.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  auto second = std::async(std::launch::async, [&] { return readPacket(t_, in_); });
  EXPECT_EQ(second.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  fastipc_handle out = t_->connect("stream");
  ASSERT_NE(out, 0u);
  EXPECT_EQ(t_->write(out, "one", 3), 3u);
  EXPECT_EQ(t_->write(out, "two", 3), 3u);
  EXPECT_EQ(first.get(), "one");
  EXPECT_EQ(second.get(), "two");
  t_->close(out);
}

TEST_F(FastipcStreamThreads, AWriteToAClosedEndpointAnswersZero) {
  LogCapture log;
  fastipc_handle out = t_->connect("stream");
  ASSERT_NE(out, 0u);
  EXPECT_EQ(t_->write(out, "one", 3), 3u);
  t_->close(in_);
  in_ = 0;
  EXPECT_EQ(t_->write(out, "two", 3), 0u);
  std::vector<std::string> lines = log.taken();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("warning: Unable to send message to window", 0), 0u) << lines.back();
  t_->close(out);
}

TEST_F(FastipcStreamThreads, AWriterStoppedInsideAFrameHoldsUpNobody) {
  int stalled = rawWriter();
  std::string half = frame(FASTIPC_FRAME_TAG, 100, "only part of it");
  ASSERT_EQ(send(stalled, half.data(), half.size(), 0), static_cast<ssize_t>(half.size()));
  fastipc_handle out = t_->connect("stream");
  ASSERT_NE(out, 0u);
  EXPECT_EQ(t_->write(out, "meanwhile", 9), 9u);
  EXPECT_EQ(readPacket(t_, in_), "meanwhile");
  t_->close(out);
  close(stalled);
}
