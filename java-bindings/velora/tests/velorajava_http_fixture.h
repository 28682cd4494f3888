// The HTTP suites' fixture: the test application (VeloraJavaTestApplication)
// started on 127.0.0.1 at a free port with two workers from inside a copy
// of the wrapper VeloraJavaTest.vla, whose information file makes it start
// the Java machine; curl as the client, each call a process of its own;
// the application stopped by its process ID, a sanitizer's report in its
// output failing the test.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace velorajavahttp {

inline const char* const kCurl = "/usr/bin/curl";

inline std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Starts args[0] with its output (both streams) in output; -1 on failure.
inline pid_t spawn(const std::vector<std::string>& args, const std::string& output) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed ? -1 : pid;
}

// Waits up to milliseconds for pid to end: its exit status, or -1 (still running).
inline int waitFor(pid_t pid, int milliseconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  do {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < end);
  return -1;
}

inline int freePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

inline bool accepts(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

inline std::string lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

inline size_t occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

// The running application: its directory (output, cookie jars), port and process.
class JavaApplication : public ::testing::Test {
 protected:
  std::string directory;
  int port = 0;
  pid_t pid = -1;

  void SetUp() override {
    if (access(kCurl, X_OK) != 0) GTEST_SKIP() << "no curl";
    char pattern[] = "/tmp/vjappXXXXXX";
    directory = mkdtemp(pattern);
    port = freePort();
    ASSERT_GT(port, 0);
    // The bridge's user default separates its class path's entries by ";".
    std::string classPath = VJ_TEST_CLASS_PATH;
    for (char& c : classPath)
      if (c == ':') c = ';';
    // A deployed application: the program inside its wrapper, which is
    // then its main bundle.
    std::string wrapper = directory + "/VeloraJavaTestApplication.vla";
    std::filesystem::copy(VJ_TEST_WRAPPER, wrapper, std::filesystem::copy_options::recursive);
    std::string program = wrapper + "/VeloraJavaTestApplication";
    std::filesystem::copy_file(VJ_TEST_APPLICATION, program);
    pid = spawn({program, "-VLPort", std::to_string(port), "-VLWorkerThreadCount", "2",
                 "-VLCGIAdaptorURL", "http://127.0.0.1/cgi-bin/Velora.exe", "-KSJavaClassPath", classPath},
                directory + "/app.out");
    ASSERT_GT(pid, 0);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!accepts(port) && std::chrono::steady_clock::now() < end) {
      ASSERT_EQ(waitFor(pid, 50), -1) << "the application ended:\n" << fileText(directory + "/app.out");
    }
    ASSERT_TRUE(accepts(port)) << fileText(directory + "/app.out");
  }

  void TearDown() override {
    if (pid > 0) {
      kill(pid, SIGTERM);
      if (waitFor(pid, 10000) == -1) {
        kill(pid, SIGKILL);
        waitFor(pid, 5000);
      }
      // A sanitizer's report in the application fails the test.
      std::string all = output();
      EXPECT_EQ(all.find("Sanitizer"), std::string::npos) << all;
      EXPECT_EQ(all.find("runtime error"), std::string::npos) << all;
    }
    if (!directory.empty()) std::filesystem::remove_all(directory);
  }

  std::string output() { return fileText(directory + "/app.out"); }

  // What curl answers for path (headers first, then the body), keeping
  // cookies in the jar of that name; a failed transfer fails the test.
  std::string curl(const std::string& path, const std::vector<std::string>& more = {},
                   const std::string& jar = "jar") {
    static std::atomic<int> calls{0};
    std::string out = directory + "/curl" + std::to_string(calls++);
    std::vector<std::string> args = {kCurl, "-s", "-S", "-i", "--max-time", "30", "--noproxy", "*",
                                     "-c", directory + "/" + jar, "-b", directory + "/" + jar};
    args.insert(args.end(), more.begin(), more.end());
    args.push_back(path.rfind("http", 0) == 0 ? path : "http://127.0.0.1:" + std::to_string(port) + path);
    pid_t client = spawn(args, out);
    EXPECT_GT(client, 0);
    int status = client > 0 ? waitFor(client, 40000) : -1;
    EXPECT_EQ(status, 0) << fileText(out);
    return fileText(out);
  }

  // The action URL of the page's form (tags and names in either case).
  static std::string formAction(const std::string& page) {
    std::string lower = lowered(page);
    size_t form = lower.find("<form");
    size_t at = form == std::string::npos ? form : lower.find("action=\"", form);
    if (at == std::string::npos) return "";
    at += 8;
    return page.substr(at, page.find('"', at) - at);
  }
};

}  // namespace velorajavahttp
