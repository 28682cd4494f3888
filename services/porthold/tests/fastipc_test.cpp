// The transports' names, their runtime directory, what a reader accepts
// from a datagram, the bound on writes, clean-up of the files of ended
// processes, and what a launched program or another user can reach.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "services/porthold/tests/fastipc_test_support.h"
#include "services/porthold/tests/log_capture.h"

namespace fs = std::filesystem;
using fastipctest::Peer;
using fastipctest::readPacket;
using fastipctest::Watchdog;

namespace {

constexpr uid_t nobody = 65534;

class Fastipc : public ::testing::Test {
 protected:
  void SetUp() override { fastipctest::runtimeDirectory(); }
  static std::string pathOf(const std::string& name) { return fastipctest::runtimeDirectory() + "/" + name; }
  static sockaddr_un addressOf(const std::string& name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof address.sun_path, "%s", pathOf(name).c_str());
    return address;
  }
  const fastipc_transport* t_ = &__fastipc_datagram_transport;
  Watchdog watchdog_;
};

// The descriptors this process has open, by what they refer to.
std::multiset<std::string> openDescriptors() {
  std::multiset<std::string> found;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    fs::path target = fs::read_symlink(entry.path(), error);
    if (!error) found.insert(target.string());
  }
  return found;
}

}  // namespace

TEST_F(Fastipc, NamesAreCheckedBeforeAnythingIsMade) {
  std::string longest(FASTIPC_NAME_MAX, 'n');
  std::string tooLong = longest + "n";
  struct Case {
    const fastipc_transport* table;
    bool create;
    std::string name;
    const char* warning;  // null: accepted
  } cases[] = {
      {&__fastipc_datagram_transport, true, tooLong, "warning: fastipc_create: name %s too long"},
      {&__fastipc_datagram_transport, false, tooLong, "warning: fastipc_connect: name %s too long"},
      {&__fastipc_stream_transport, true, tooLong, "warning: fastipc_makename: name %s too long"},
      {&__fastipc_stream_transport, false, tooLong, "warning: fastipc_makename: name %s too long"},
      {&__fastipc_datagram_transport, true, "", "warning: fastipc_create: name %s not allowed"},
      {&__fastipc_datagram_transport, true, ".", "warning: fastipc_create: name %s not allowed"},
      {&__fastipc_datagram_transport, false, "..", "warning: fastipc_connect: name %s not allowed"},
      {&__fastipc_stream_transport, true, "a/b", "warning: fastipc_makename: name %s not allowed"},
      {&__fastipc_datagram_transport, true, longest, nullptr},
      {&__fastipc_datagram_transport, true, "Tarvo Mach Emulation Daemon v2.0", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    fastipc_handle h = c.create ? c.table->create(c.name.c_str()) : c.table->connect(c.name.c_str());
    if (!c.warning) {
      EXPECT_NE(h, 0u);
      EXPECT_TRUE(fs::is_socket(pathOf(c.name)));
      t_->close(h);
      EXPECT_FALSE(fs::exists(pathOf(c.name)));
      continue;
    }
    EXPECT_EQ(h, 0u);
    char expected[256];
    snprintf(expected, sizeof expected, c.warning, c.name.c_str());
    EXPECT_EQ(log.taken(), std::vector<std::string>{expected});
  }
}

TEST_F(Fastipc, TheRuntimeDirectoryIsPrivateOrRefused) {
  std::string base = pathOf("directories");
  fs::remove_all(base);
  ASSERT_EQ(mkdir(base.c_str(), 0700), 0);
  std::string fresh = base + "/fresh";
  int fd = fastipc::openDirectory(fresh.c_str());
  ASSERT_GE(fd, 0);
  close(fd);
  struct stat info;
  ASSERT_EQ(lstat(fresh.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  fd = fastipc::openDirectory(fresh.c_str());  // existing and private: used
  EXPECT_GE(fd, 0);
  close(fd);

  std::string open = base + "/open", link = base + "/link", foreign = base + "/foreign";
  ASSERT_EQ(mkdir(open.c_str(), 0700), 0);
  ASSERT_EQ(chmod(open.c_str(), 0755), 0);
  ASSERT_EQ(symlink(fresh.c_str(), link.c_str()), 0);
  std::vector<std::string> refused = {open, link};
  if (geteuid() == 0) {
    ASSERT_EQ(mkdir(foreign.c_str(), 0700), 0);
    ASSERT_EQ(chown(foreign.c_str(), nobody, nobody), 0);
    refused.push_back(foreign);
  }
  for (const std::string& path : refused) {
    SCOPED_TRACE(path);
    LogCapture log;
    EXPECT_EQ(fastipc::openDirectory(path.c_str()), -1);
    EXPECT_EQ(log.taken(),
              std::vector<std::string>{"warning: fastipc: " + path + " is not a directory of this user closed to others"});
  }

  // A process whose directory is refused can make no endpoint.
  Peer peer({"hold", "anything", "reply"}, {"TARVO_PORT_DIRECTORY=" + open});
  EXPECT_EQ(peer.wait(), 2);
  fs::remove_all(base);
}

TEST_F(Fastipc, APacketThatBringsDescriptorsLeavesNoneOpen) {
  fastipc_handle in = t_->create("notes");
  ASSERT_NE(in, 0u);
  sockaddr_un address = addressOf("notes");
  int writer = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(writer, 0);
  std::string big = fastipctest::pattern(FASTIPC_DATAGRAM_INLINE_MAX + 10);
  std::multiset<std::string> before = openDescriptors();

  auto sealed = [&](const std::string& bytes, unsigned seals) {
    int memory = memfd_create("test", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    EXPECT_EQ(write(memory, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    if (seals) {
      EXPECT_EQ(fcntl(memory, F_ADD_SEALS, seals), 0);
    }
    return memory;
  };
  auto pipeEnd = [] {
    int ends[2];
    EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
    close(ends[1]);
    return ends[0];
  };
  constexpr unsigned all = F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK;
  auto sparse = [&](off_t size) {
    int memory = memfd_create("test", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    EXPECT_EQ(ftruncate(memory, size), 0);
    EXPECT_EQ(fcntl(memory, F_ADD_SEALS, all), 0);
    return memory;
  };
  struct Case {
    const char* what;
    int memory;
    uint64_t announced;
    size_t bodySize;  // the datagram's bytes: 8 for a note
    int extra;        // further descriptors sent along
    bool delivered;
  } cases[] = {
      {"a sealed note with 15 more descriptors", sealed(big, all), big.size(), 8, 15, true},
      {"a note of another size", sealed(big, all), big.size() - 1, 8, 0, false},
      {"an unsealed note", sealed(big, 0), big.size(), 8, 0, false},
      {"a note missing the shrink seal", sealed(big, F_SEAL_WRITE | F_SEAL_GROW), big.size(), 8, 0, false},
      {"a pipe for a note", pipeEnd(), 16, 8, 0, false},
      {"a note above the maximum", sparse(FASTIPC_PACKET_MAX + 1), FASTIPC_PACKET_MAX + 1, 8, 0, false},
      {"plain bytes with descriptors", sealed(big, all), big.size(), 12, 3, false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int> fds = {c.memory};
    for (int i = 0; i < c.extra; i++) fds.push_back(eventfd(0, EFD_CLOEXEC));
    std::string body(c.bodySize, '\0');
    memcpy(body.data(), &c.announced, sizeof c.announced);
    iovec part = {body.data(), body.size()};
    std::vector<unsigned char> control(CMSG_SPACE(fds.size() * sizeof(int)));
    msghdr message{};
    message.msg_name = &address;
    message.msg_namelen = sizeof address;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(fds.size() * sizeof(int));
    memcpy(CMSG_DATA(header), fds.data(), fds.size() * sizeof(int));
    ASSERT_EQ(sendmsg(writer, &message, 0), static_cast<ssize_t>(body.size()));
    for (int fd : fds) close(fd);
    ASSERT_EQ(sendto(writer, "next", 4, 0, reinterpret_cast<sockaddr*>(&address), sizeof address), 4);

    LogCapture log;
    if (c.delivered) {
      EXPECT_EQ(readPacket(t_, in), big);
    }
    EXPECT_EQ(readPacket(t_, in), "next");
    EXPECT_EQ(log.taken().size(), c.delivered ? 0u : 1u);
  }
  // The cases' own descriptors are closed by now, so whatever is open was
  // open before (endpoints of earlier tests may have gone meanwhile).
  std::multiset<std::string> after = openDescriptors();
  EXPECT_TRUE(std::includes(before.begin(), before.end(), after.begin(), after.end()))
      << ::testing::PrintToString(after);
  close(writer);
  t_->close(in);
}

TEST_F(Fastipc, APacketAboveTheMaximumIsNotWritten) {
  std::vector<char> huge(FASTIPC_PACKET_MAX + 1, 'h');
  fastipc_handle in = t_->create("huge");
  fastipc_handle out = t_->connect("huge");
  ASSERT_NE(out, 0u);
  // The size is refused before the handle is looked at, on either transport.
  for (const fastipc_transport* t : {&__fastipc_datagram_transport, &__fastipc_stream_transport}) {
    LogCapture log;
    EXPECT_EQ(t->write(out, huge.data(), FASTIPC_PACKET_MAX + 1), 0u);
    char expected[128];
    snprintf(expected, sizeof expected, "warning: fastipc_write(): a packet of %u bytes is above the maximum of %u",
             FASTIPC_PACKET_MAX + 1, FASTIPC_PACKET_MAX);
    EXPECT_EQ(log.taken(), std::vector<std::string>{expected});
  }
  t_->close(out);
  t_->close(in);
}

TEST_F(Fastipc, AWriteToAFullQueueGivesUpWithinTheBoundAndThenGoesOn) {
  uint32_t previous = __fastipc_set_write_timeout(200);
  fastipc_handle in = t_->create("full");
  fastipc_handle out = t_->connect("full");
  ASSERT_NE(in, 0u);
  ASSERT_NE(out, 0u);
  LogCapture log;
  uint32_t written = 0;
  auto start = std::chrono::steady_clock::now();
  while (written < 1000 && t_->write(out, "p", 1) == 1) {
    written++;
    start = std::chrono::steady_clock::now();
  }
  auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_LT(written, 1000u);
  EXPECT_GE(waited, std::chrono::milliseconds(200));
  EXPECT_LT(waited, std::chrono::milliseconds(2000));
  char expected[128];
  snprintf(expected, sizeof expected, "system error %d (%s): WriteFile(%u, 1)", EAGAIN, strerror(EAGAIN), out);
  EXPECT_EQ(log.taken(), std::vector<std::string>{expected});

  for (uint32_t i = 0; i < written; i++) ASSERT_EQ(readPacket(t_, in), "p");
  EXPECT_EQ(t_->write(out, "again", 5), 5u);
  EXPECT_EQ(readPacket(t_, in), "again");
  t_->close(out);
  t_->close(in);
  __fastipc_set_write_timeout(previous);
}

TEST_F(Fastipc, AStreamWriteToAHungReceiverGivesUpWithinTheBound) {
  uint32_t previous = __fastipc_set_write_timeout(200);
  // A listener that accepts nobody and so never answers.
  int hung = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address = addressOf("hung");
  ASSERT_EQ(bind(hung, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(hung, 4), 0);
  const fastipc_transport* stream = &__fastipc_stream_transport;
  fastipc_handle out = stream->connect("hung");
  ASSERT_NE(out, 0u);
  LogCapture log;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(stream->write(out, "hello", 5), 0u);
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(200));
  EXPECT_LT(waited, std::chrono::milliseconds(2000));
  std::vector<std::string> lines = log.taken();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("warning: Unable to send message to window", 0), 0u) << lines[0];
  stream->close(out);
  close(hung);
  unlink(pathOf("hung").c_str());
  __fastipc_set_write_timeout(previous);
}

TEST_F(Fastipc, CleanAllRemovesTheSocketsOfEndedProcessesOnly) {
  fastipc_handle reply = t_->create("cleanreply");
  ASSERT_NE(reply, 0u);
  Peer peer({"hold", "victim", "cleanreply"});
  ASSERT_EQ(readPacket(t_, reply), "ready");
  peer.kill9();
  EXPECT_EQ(peer.wait(), 128 + SIGKILL);
  ASSERT_TRUE(fs::is_socket(pathOf("victim")));

  fastipc_handle alive = t_->create("alive");
  ASSERT_NE(alive, 0u);
  fs::remove(pathOf("link"));
  { std::ofstream(pathOf("plain")) << "not a socket"; }
  fs::create_symlink(pathOf("victim"), pathOf("link"));
  __fastipc_cleanup("alive");
  EXPECT_TRUE(fs::is_socket(pathOf("alive")));
  __fastipc_cleanall();
  EXPECT_FALSE(fs::exists(fs::symlink_status(pathOf("victim"))));
  EXPECT_TRUE(fs::is_socket(pathOf("alive")));
  EXPECT_TRUE(fs::is_regular_file(pathOf("plain")));
  EXPECT_TRUE(fs::is_symlink(pathOf("link")));

  fastipc_handle out = t_->connect("alive");
  EXPECT_EQ(t_->write(out, "still", 5), 5u);
  EXPECT_EQ(readPacket(t_, alive), "still");
  t_->close(out);
  t_->close(alive);
  t_->close(reply);
  fs::remove(pathOf("plain"));
  fs::remove(pathOf("link"));
}

TEST_F(Fastipc, ALaunchedProgramInheritsNoEndpointNorReaderThreadDescriptor) {
  std::multiset<std::string> mine = openDescriptors();
  const fastipc_transport* stream = &__fastipc_stream_transport;
  fastipc_handle in = t_->create("inherit");
  fastipc_handle out = t_->connect("inherit");
  fastipc_handle streamIn = stream->create("inheritstream");
  fastipc_handle streamOut = stream->connect("inheritstream");
  ASSERT_NE(in, 0u);
  ASSERT_NE(out, 0u);
  ASSERT_NE(streamIn, 0u);
  ASSERT_NE(streamOut, 0u);
  Peer peer({"descriptors"}, {}, true);
  std::string listing = peer.output();
  EXPECT_EQ(peer.wait(), 0);
  std::istringstream lines(listing);
  for (std::string fd, target; lines >> fd >> target;) {
    bool made = target.rfind("socket:", 0) == 0 || target == "anon_inode:[eventfd]";
    EXPECT_FALSE(made && !mine.count(target)) << target;
    EXPECT_NE(target, fastipctest::runtimeDirectory());
  }
  stream->close(streamOut);
  stream->close(streamIn);
  t_->close(out);
  t_->close(in);
}

TEST_F(Fastipc, AnotherUserCannotReachAnEndpoint) {
  if (geteuid() != 0) GTEST_SKIP() << "switching to another user needs root";
  fastipc_handle in = t_->create("private");
  ASSERT_NE(in, 0u);
  Peer peer({"as-nobody", pathOf("private")});
  EXPECT_EQ(peer.wait(), EACCES);
  t_->close(in);
}

TEST_F(Fastipc, PacketsOfAnotherUsersThreadAreDropped) {
  if (geteuid() != 0) GTEST_SKIP() << "sending as another user needs root";
  fastipc_handle in = t_->create("dropping");
  fastipc_handle out = t_->connect("dropping");
  ASSERT_NE(in, 0u);
  ASSERT_NE(out, 0u);
  LogCapture log;
  // Credentials are a thread's own: only this thread's real user changes,
  // and the kernel stamps it on the packet.
  std::thread([&] {
    ASSERT_EQ(syscall(SYS_setresuid, nobody, -1, -1), 0);
    EXPECT_EQ(t_->write(out, "forged", 6), 6u);
    ASSERT_EQ(syscall(SYS_setresuid, 0, -1, -1), 0);
  }).join();
  EXPECT_EQ(t_->write(out, "genuine", 7), 7u);
  EXPECT_EQ(readPacket(t_, in), "genuine");
  EXPECT_EQ(log.taken(), std::vector<std::string>{"warning: fastipc_read(): dropping a packet of user 65534"});
  t_->close(out);
  t_->close(in);
}
