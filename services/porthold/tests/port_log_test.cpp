// The log: prefixes and cutting of the shared line, the per-thread error
// text, the system-log socket and the private fallback file.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "services/porthold/system_calls.h"
#include "services/porthold/tests/log_capture.h"

namespace fs = std::filesystem;

namespace {

// A private state directory and an unreachable system log for each test.
class SystemLog : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/portlog-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    setenv("XDG_STATE_HOME", dir_.c_str(), 1);
    __system_set_log_socket((dir_ + "/missing.sock").c_str());
    previous_ = __mach_set_log_target(__mach_log_system);
  }
  void TearDown() override {
    __mach_set_log_target(previous_);
    __system_set_log_socket(nullptr);
    fs::remove_all(dir_);
  }
  std::string logFile() const { return dir_ + "/porthold/machlog.txt"; }
  static std::string read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static std::string pidTag() {
    char tag[32];
    snprintf(tag, sizeof tag, "[0x%08x]: ", static_cast<unsigned>(getpid()));
    return tag;
  }

  std::string dir_;
  mach_log_target previous_;
};

}  // namespace

TEST(PortLog, PrefixesAndTheCutOfALongMessage) {
  LogCapture log;
  message("plain %d", 1);
  __mach_warning("careful");
  errno = ENOENT;
  __mach_system_error("opening %s", "x");
  mach_error("port_allocate", 6);
  std::vector<std::string> lines = log.taken();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "plain 1");
  EXPECT_EQ(lines[1], "warning: careful");
  EXPECT_EQ(lines[2], "system error 2 (No such file or directory): opening x");
  EXPECT_EQ(lines[3], "mach error 6: port_allocate");

  std::string huge(5000, 'y');
  __mach_warning("%s", huge.c_str());
  lines = log.taken();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), 1023u);  // the shared buffer's size with its NUL
  EXPECT_EQ(lines[0].substr(0, 10), "warning: y");
}

TEST(PortLog, ErrorStringsBelongToTheCallingThread) {
  const char* mine = mach_error_string(-102);
  const char* theirs = nullptr;
  std::string theirText;
  std::thread other([&] {
    theirs = mach_error_string(4);
    theirText = theirs;
  });
  other.join();
  EXPECT_NE(mine, theirs);
  EXPECT_STREQ(mine, "mach error -102");
  EXPECT_EQ(theirText, "mach error 4");
}

TEST(PortLog, FatalErrorsAbort) {
  EXPECT_DEATH(
      {
        __mach_set_log_target(__mach_log_stderr);
        __mach_fatal("gone %d", 3);
      },
      "FATAL ERROR: gone 3");
}

TEST_F(SystemLog, UnreachableSocketSendsTheLineToThePrivateFallbackFile) {
  message("first line");
  __mach_warning("second");
  std::string text = read(logFile());
  std::string tag = pidTag();
  EXPECT_NE(text.find(tag + "first line\n"), std::string::npos) << text;
  EXPECT_NE(text.find(tag + "warning: second\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("portemul_tests" + tag), 0u) << text;  // the program's file name as ident

  struct stat info;
  ASSERT_EQ(stat(logFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((dir_ + "/porthold").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  __system_log_message(std::string(3000, 'z').c_str());
  std::string last = read(logFile());
  last = last.substr(last.rfind('\n', last.size() - 2) + 1);
  EXPECT_EQ(last.size(), 1026u);  // 1025 characters and the newline
}

TEST_F(SystemLog, APlantedSymbolicLinkIsNotFollowed) {
  fs::create_directories(dir_ + "/porthold");
  fs::permissions(dir_ + "/porthold", fs::perms::owner_all, fs::perm_options::replace);
  std::string victim = dir_ + "/victim";
  std::ofstream(victim) << "keep\n";
  fs::create_symlink(victim, logFile());
  message("must not land");
  EXPECT_EQ(read(victim), "keep\n");
  EXPECT_TRUE(fs::is_symlink(logFile()));
}

TEST_F(SystemLog, ADirectoryOthersMayEnterIsNotUsed) {
  fs::create_directories(dir_ + "/porthold");
  fs::permissions(dir_ + "/porthold", fs::perms::owner_all | fs::perms::others_all, fs::perm_options::replace);
  message("must not land");
  EXPECT_FALSE(fs::exists(logFile()));
}

TEST_F(SystemLog, AReachableSocketGetsOneErrorLevelDatagram) {
  std::string path = dir_ + "/log.sock";
  int server = socket(AF_UNIX, SOCK_DGRAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  __system_set_log_socket(path.c_str());
  __mach_warning("to the daemon");
  char datagram[2048] = {};
  ssize_t n = recv(server, datagram, sizeof datagram - 1, MSG_DONTWAIT);
  ASSERT_GT(n, 0);
  std::string text(datagram, static_cast<size_t>(n));
  EXPECT_EQ(text.substr(0, 4), "<11>");
  std::string tail = "portemul_tests[" + std::to_string(getpid()) + "]: warning: to the daemon";
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_FALSE(fs::exists(logFile()));

  // The daemon goes away: the next line falls back to the file.
  close(server);
  unlink(path.c_str());
  message("after the daemon");
  EXPECT_NE(read(logFile()).find("after the daemon"), std::string::npos);
}
