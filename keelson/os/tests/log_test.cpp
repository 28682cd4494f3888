// Log lines: their exact format, the system-log copy, the replaceable
// writer, the minimal writer, and a real program writing one line.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/os/KSLock.h"
#include "keelson/os/KSLog.h"
#include "keelson/os/KSLogLine.h"
#include "keelson/os/KSProcess.h"
#include "os_test_support.h"

extern char** environ;

namespace log_test {

namespace {

std::vector<std::string> systemLogCopies;
std::string systemLogName;

void captureSystemLog(const char* processName, const char* text) {
  systemLogName = processName;
  systemLogCopies.push_back(text);
}

// Keeps the system log clean and shows what would have reached it.
struct LogTest : testing::Test {
  ks::SystemLogSink saved = nullptr;
  void SetUp() override {
    systemLogCopies.clear();
    saved = ks::setSystemLogSink(captureSystemLog);
  }
  void TearDown() override { ks::setSystemLogSink(saved); }
};

std::tm localTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_wday = 0;
  return t;
}

// A banner line without its line feed, as a regular expression.
std::string bannerPattern(const std::string& name, int pid, const std::string& message) {
  return "[A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} " + name + "\\[" + std::to_string(pid) + "\\] " + message;
}

}  // namespace

TEST(LogLine, Format) {
  std::tm december13 = localTime(2023, 12, 13, 20, 37, 4);
  std::tm march3 = localTime(2024, 3, 3, 7, 5, 9);
  EXPECT_EQ(ks::logDateText(december13), "Dec 13 20:37:04");
  EXPECT_EQ(ks::logDateText(march3), "Mar 03 07:05:09");
  EXPECT_EQ(ks::nestedLogDateText(march3), "Mar  3 07:05:09");

  struct Case {
    const char* date;
    const char* message;
    const char* line;
  } cases[] = {
      {"Dec 13 20:37:04", "x", "Dec 13 20:37:04 Tool[12] x\n"},
      {"Dec 13 20:37:04", "x\n", "Dec 13 20:37:04 Tool[12] x\n"},
      {"Dec 13 20:37:04", "", "Dec 13 20:37:04 Tool[12] \n"},
      {"Dec 13 20:37:04", "two\nlines", "Dec 13 20:37:04 Tool[12] two\nlines\n"},
      {nullptr, "x", "x\n"},
      {nullptr, "x\n", "x\n"},
      {nullptr, "", "\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(ks::logLine(c.date, "Tool", 12, c.message), c.line) << c.message;
}

TEST(LogLine, SystemLogCopyIsCutBeyondTheLimit) {
  const std::string notice(ks::systemLogTooLongNotice);
  EXPECT_EQ(notice, "[KSLog log message too long; remainder deleted]");
  struct Case {
    size_t lineLength;  // line feed included
    size_t copyLength;
    bool cut;
  } cases[] = {
      {1, 0, false},
      {32300, 32299, false},
      {32301, 32201 + notice.size(), true},
      {40000, 32201 + notice.size(), true},
  };
  for (const Case& c : cases) {
    std::string line(c.lineLength - 1, 'a');
    line.push_back('\n');
    std::string copy = ks::systemLogText(line);
    EXPECT_EQ(copy.size(), c.copyLength) << c.lineLength;
    if (c.cut) {
      EXPECT_EQ(copy.substr(0, 32201), line.substr(0, 32201));
      EXPECT_EQ(copy.substr(32201), notice);
    } else {
      EXPECT_EQ(copy + "\n", line);
    }
  }
}

TEST_F(LogTest, DefaultWriterWritesOneBannerLineToStandardErrorAndTheSystemLog) {
  if (_KSIsDebuggerPresent()) GTEST_SKIP() << "a debugger keeps lines out of the system log";
  ostest::StderrCapture capture;
  _KSDefaultLogCString("hello x", 7, YES);
  _KSDefaultLogCString("ends with newline\n", 18, YES);
  _KSDefaultLogCString("", 0, NO);
  std::string text = capture.text();

  std::string name = _KSProcessName();
  std::regex expected(bannerPattern(name, getpid(), "hello x") + "\n" +
                      bannerPattern(name, getpid(), "ends with newline") + "\n\n");
  EXPECT_TRUE(std::regex_match(text, expected)) << text;
  ASSERT_EQ(systemLogCopies.size(), 3u);
  EXPECT_EQ(systemLogName, name);
  EXPECT_TRUE(std::regex_match(systemLogCopies[0], std::regex(bannerPattern(name, getpid(), "hello x"))))
      << systemLogCopies[0];
  EXPECT_TRUE(std::regex_match(systemLogCopies[1], std::regex(bannerPattern(name, getpid(), "ends with newline"))))
      << systemLogCopies[1];
  EXPECT_EQ(systemLogCopies[2], "");
}

TEST_F(LogTest, DefaultWriterRefusesNullTextAndAbsurdLengths) {
  ostest::StderrCapture capture;
  _KSDefaultLogCString(nullptr, 0, YES);
  _KSDefaultLogCString("too long", 0x40000000u, YES);
  EXPECT_EQ(capture.text(), "");
  EXPECT_TRUE(systemLogCopies.empty());
}

TEST_F(LogTest, LongLineReachesStandardErrorWholeAndTheSystemLogCut) {
  if (_KSIsDebuggerPresent()) GTEST_SKIP() << "a debugger keeps lines out of the system log";
  std::string message(40000, 'm');
  ostest::StderrCapture capture;
  _KSDefaultLogCString(message.c_str(), static_cast<uint32_t>(message.size()), NO);
  EXPECT_EQ(capture.text(), message + "\n");
  ASSERT_EQ(systemLogCopies.size(), 1u);
  EXPECT_EQ(systemLogCopies[0], message.substr(0, 32201) + "[KSLog log message too long; remainder deleted]");
}

// Lines longer than one 30000-byte piece reach standard error in several
// writes; the log lock must keep the pieces of one line together.
TEST_F(LogTest, LinesOfConcurrentThreadsNeverInterleave) {
  constexpr int threads = 8, linesEach = 12;
  auto body = [](int t) { return std::string(30000 + 1000 * t, static_cast<char>('a' + t)); };
  ostest::StderrCapture capture;
  // Runtime threads: starting the first makes the log's lock.
  onThreads(threads, [&body](int t) {
    std::string message = "thread " + std::to_string(t) + " " + body(t);
    for (int i = 0; i < linesEach; ++i) {
      _KSDefaultLogCString(message.c_str(), static_cast<uint32_t>(message.size()), YES);
    }
  });
  std::istringstream lines(capture.text());
  std::regex head(bannerPattern(_KSProcessName(), getpid(), "thread ([0-7]) "));
  int count = 0;
  for (std::string text; std::getline(lines, text); ++count) {
    size_t split = text.find("] thread ");
    ASSERT_NE(split, std::string::npos) << text.substr(0, 80);
    std::smatch parts;
    std::string start = text.substr(0, split + 11);
    ASSERT_TRUE(std::regex_match(start, parts, head)) << start;
    int t = std::stoi(parts[1]);
    ASSERT_TRUE(text.substr(split + 11) == body(t)) << "line " << count << " of thread " << t << " is broken";
  }
  EXPECT_EQ(count, threads * linesEach);
}

TEST_F(LogTest, AThreadHoldingTheLogLockHoldsBackOtherThreadsLines) {
  onThreads(1, [](int) {});  // the process is multithreaded: the lock exists
  auto* lock = ks::as<KSRecursiveLock>(_KSLogLock);
  ASSERT_NE(lock, nullptr);
  ASSERT_STREQ(_KSLogLock->isa->name, "KSRecursiveLock");
  ostest::StderrCapture capture;
  std::atomic<bool> written{false};
  lock->lock();
  onThreads(
      1,
      [&](int) {
        _KSDefaultLogCString("held back", 9, NO);
        written.store(true);
      },
      [&] {
        usleep(200000);
        EXPECT_FALSE(written.load()) << "the line was written while the lock was held";
        lock->unlock();
      });
  EXPECT_TRUE(written.load());
  EXPECT_EQ(capture.text(), "held back\n");
}

namespace {
std::vector<std::string> received;
void ownWriter(const char* text, uint32_t length, BOOL banner) {
  received.push_back(std::string(text, length) + (banner ? " +banner" : " -banner"));
}
}  // namespace

TEST_F(LogTest, ReplacedWriterReceivesTheMessagesUntilTheDefaultIsBack) {
  received.clear();
  EXPECT_EQ(_KSLogCStringFunction(), &_KSDefaultLogCString);
  _KSSetLogCStringFunction(ownWriter);
  {
    ostest::StderrCapture capture;
    _KSLogCStringFunction()("first", 5, YES);
    _KSLogCStringFunction()("second", 6, NO);
    EXPECT_EQ(capture.text(), "");  // the default writer saw nothing
  }
  _KSSetLogCStringFunction(nullptr);
  EXPECT_EQ(_KSLogCStringFunction(), &_KSDefaultLogCString);
  EXPECT_EQ(received, (std::vector<std::string>{"first +banner", "second -banner"}));
}

TEST(BasicStdErrLog, PrefixesNameAndIDAndStaysWithinItsBuffer) {
  std::string prefix = std::string(_KSProcessName()) + "[" + std::to_string(getpid()) + "] ";
  {
    ostest::StderrCapture capture;
    _KSBasicStdErrLog("code %d: %s\n", 7, "done");
    EXPECT_EQ(capture.text(), prefix + "code 7: done\n");
  }
  std::string huge(5000, 'h');
  ostest::StderrCapture capture;
  _KSBasicStdErrLog("%s", huge.c_str());
  std::string text = capture.text();
  EXPECT_EQ(text.size(), 1023u);
  EXPECT_EQ(text, prefix + huge.substr(0, 1023 - prefix.size()));
}

// A traced process writes only to standard error. The child asks to be
// traced by this process, then logs with a counting system-log sink.
TEST(LogDebugger, ATracedProcessKeepsLinesOutOfTheSystemLog) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(2);
    static int copies = 0;
    ks::setSystemLogSink([](const char*, const char*) { ++copies; });
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, STDERR_FILENO);
    _KSDefaultLogCString("traced", 6, YES);
    _exit(_KSIsDebuggerPresent() && copies == 0 ? 0 : 1);
  }
  int status = 0;
  for (;;) {
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (!WIFSTOPPED(status)) break;
    // A traced child stops at each signal; pass it on.
    ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(WSTOPSIG(status))));
  }
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "tracing is not permitted here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The example program "logline" is built into the same directory as this
// test program; it writes its argument as one banner line.
TEST(LogLineProgram, WritesOneBannerLineOnStandardError) {
  std::filesystem::path program = std::filesystem::canonical("/proc/self/exe").parent_path() / "logline";
  if (!std::filesystem::exists(program)) GTEST_SKIP() << program << " is not built";
  struct Case {
    const char* processPath;  // KSProcessPath, or null to leave it unset
    const char* name;
  } cases[] = {{nullptr, "logline"}, {"/opt/tools/Tool.EXE", "Tool"}};
  for (const Case& c : cases) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      if (strncmp(*e, "KSProcessPath=", 14) != 0) env.push_back(*e);
    }
    if (c.processPath) env.push_back(std::string("KSProcessPath=") + c.processPath);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::string programPath = program.string();
    char* argv[] = {programPath.data(), const_cast<char*>("hello from logline"), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, programPath.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(std::regex_match(text, std::regex(bannerPattern(c.name, pid, "hello from logline") + "\n"))) << text;
  }
}

}  // namespace log_test
