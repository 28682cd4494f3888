// Tasks with real child processes: arguments that arrive byte for byte,
// pipes both ways, the environment and working directory, the end reported
// through the run loop with exit codes and signals, terminate and interrupt
// through the process descriptor, a freed task that reaps silently, and a
// child that inherits no descriptor, mask or ignored signal. Every wait is
// bounded; each task starts a waiter thread.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/files/KSFileSystemRepresentation.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/tests/objects_fixtures.h"
#include "keelson/os/KSConcreteTask.h"
#include "keelson/os/KSFileHandle.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSPipe.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/os/KSTask.h"
#include "keelson/os/KSThread.h"
#include "keelson/os/tests/os_test_support.h"
#include "keelson/os/tests/run_loop_test_support.h"
#include "keelson/text/KSString.h"

namespace task_test {

// Keeps every notification it observes.
struct KSTaskTestObserver : KSObject {
  KS_CLASS_FACE(KSTaskTestObserver)
  std::vector<KSNotification*>* seen;
};

namespace {

void observe(KSTaskTestObserver* self, SEL, KSNotification* n) { self->seen->push_back(n->retain()); }

}  // namespace

KS_CLASS_DEFINITION(KSTaskTestObserver, KSObject);
KS_REGISTER_CLASS(KSTaskTestObserver, {ks::method<observe>("observe:")});

namespace {

KSString* str(const std::string& bytes) { return ks::files::stringWithFileSystemForm(bytes); }

KSArray* strings(const std::vector<std::string>& list) {
  std::vector<id> objects;
  for (const std::string& s : list) objects.push_back(str(s));
  return KSArray::class_()->arrayWithObjects_count(objects.data(), uint32_t(objects.size()));
}

std::string bytes(KSData* data) { return std::string(static_cast<const char*>(data->bytes()), data->length()); }

// Whether pid is no longer a child of this process, zombie or not.
bool reaped(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0 && errno == ECHILD;
}

// Ends the test program when a test outlives its bound, so that a child or
// a read that never ends fails the test instead of stalling the run.
class Watchdog {
 public:
  explicit Watchdog(int seconds)
      : thread_([this, seconds] {
          std::unique_lock<std::mutex> held(lock_);
          if (!woken_.wait_for(held, std::chrono::seconds(seconds), [this] { return done_; })) {
            fprintf(stderr, "the test did not end within %d seconds\n", seconds);
            abort();
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> held(lock_);
      done_ = true;
    }
    woken_.notify_one();
    thread_.join();
  }

 private:
  std::mutex lock_;
  std::condition_variable woken_;
  bool done_ = false;
  std::thread thread_;
};

int becomeMultiThreaded() {
  _KSBecomeMultiThreaded();
  return 0;
}

class TaskThread : public ::testing::Test {
 protected:
  int threaded = becomeMultiThreaded();
  Watchdog watchdog{120};
  ks::AutoreleasePool pool;
  std::vector<KSNotification*> seen;
  KSTaskTestObserver* observer = nullptr;

  void SetUp() override {
    observer = KSTaskTestObserver::class_()->alloc()->init();
    observer->seen = &seen;
    KSNotificationCenter::class_()->defaultCenter()->addObserver_selector_name_object(
        observer, ks::sel<"observe:">(), KSTaskDidTerminateNotification, nil);
  }
  void TearDown() override {
    KSNotificationCenter::class_()->defaultCenter()->removeObserver(observer);
    observer->release();
    for (KSNotification* n : seen) n->release();
  }

  // Runs the loop in the default mode until done answers true or a few
  // seconds passed; answers done's last answer.
  static bool runUntil(const std::function<bool()>& done, double seconds = 10) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < end) {
      ks::AutoreleasePool inner;
      KSRunLoop::class_()->currentRunLoop()->runMode_beforeDate(KSDefaultRunLoopMode, rltest::in(0.05));
    }
    return done();
  }
  static bool ended(KSTask* task) {
    return runUntil([&] { return !task->isRunning(); });
  }

  // A task (autoreleased, not launched) for program and arguments, its
  // output going into a new pipe.
  static KSTask* task(const std::string& program, const std::vector<std::string>& arguments, KSPipe** output) {
    KSTask* t = KSTask::class_()->alloc()->init()->autorelease();
    t->setLaunchPath(str(program));
    t->setArguments(strings(arguments));
    *output = KSPipe::class_()->pipe();
    t->setStandardOutput(*output);
    return t;
  }
  // Launches program and answers everything it wrote, once it has ended.
  static std::string outputOf(const std::string& program, const std::vector<std::string>& arguments,
                              const std::function<void(KSTask*)>& configure = nullptr) {
    KSPipe* output;
    KSTask* t = task(program, arguments, &output);
    if (configure) configure(t);
    t->launch();
    std::string text = bytes(output->fileHandleForReading()->readDataToEndOfFile());
    EXPECT_TRUE(ended(t));
    return text;
  }
  static std::string shellOutput(const std::string& script) { return outputOf("/bin/sh", {"-c", script}); }
};

TEST_F(TaskThread, EchoKeepsAnEmptyArgumentInItsPlace) {
  EXPECT_EQ(outputOf("/bin/echo", {"a", "", "b"}), "a  b\n");
}

// Each argument comes back followed by a zero byte, exactly as given.
TEST_F(TaskThread, ArgumentsReachTheChildByteForByte) {
  const std::vector<std::vector<std::string>> table = {
      {"a b"},
      {"c:\\dir x\\"},
      {"a\\\\\"b"},
      {"\\"},
      {""},
      {"", "x", ""},
      {"tab\there", "new\nline", "'single'", "$HOME", "*", "; rm -rf /"},
  };
  for (const auto& row : table) {
    std::string expected;
    for (const std::string& argument : row) expected += argument + std::string(1, '\0');
    std::vector<std::string> arguments{"%s\\0"};
    arguments.insert(arguments.end(), row.begin(), row.end());
    EXPECT_EQ(outputOf("/usr/bin/printf", arguments), expected) << row[0];
  }
}

TEST_F(TaskThread, ExitStatusArrivesWithTheNotificationThroughTheRunLoop) {
  KSTask* t = KSTask::class_()->launchedTaskWithLaunchPath_arguments(str("/bin/sh"), strings({"-c", "exit 3"}));
  EXPECT_TRUE(t->isRunning());
  EXPECT_GT(t->processIdentifier(), 0);
  // Nothing arrives while the loop does not run.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(t->isRunning());
  ASSERT_TRUE(runUntil([&] { return !seen.empty(); }));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]->object(), t);
  EXPECT_EQ(seen[0]->userInfo(), nil);
  EXPECT_FALSE(t->isRunning());
  EXPECT_EQ(t->terminationStatus(), 3);
  EXPECT_TRUE(t->taskExitedNormally());
  EXPECT_EQ(t->processIdentifier(), 0);
}

TEST_F(TaskThread, WaitUntilExitRunsTheLoopUntilTheEnd) {
  KSPipe* output;
  KSTask* t = task("/bin/sh", {"-c", "sleep 0.1; exit 5"}, &output);
  t->launch();
  t->waitUntilExit();
  EXPECT_FALSE(t->isRunning());
  EXPECT_EQ(t->terminationStatus(), 5);
  EXPECT_EQ(seen.size(), 1u);
}

TEST_F(TaskThread, PipesCarryDataBothWays) {
  KSPipe* input = KSPipe::class_()->pipe();
  KSPipe* output;
  KSTask* t = task("/bin/cat", {}, &output);
  t->setStandardInput(input);
  t->launch();
  std::string text(100000, 'x');
  for (size_t i = 0; i < text.size(); i++) text[i] = char('a' + i % 26);
  // Written from another thread: the pipe holds less than the whole text.
  std::thread writer([&] {
    ks::AutoreleasePool inner;
    input->fileHandleForWriting()->writeData(KSData::class_()->dataWithBytes_length(text.data(), uint32_t(text.size())));
    input->fileHandleForWriting()->closeFile();
  });
  std::string back = bytes(output->fileHandleForReading()->readDataToEndOfFile());
  writer.join();
  EXPECT_EQ(back, text);
  ASSERT_TRUE(ended(t));
  EXPECT_EQ(t->terminationStatus(), 0);
}

TEST_F(TaskThread, OutputAndErrorShareOnePipe) {
  std::string text = outputOf("/bin/sh", {"-c", "echo out; echo err >&2"}, [](KSTask* t) {
    t->setStandardError(t->standardOutput());
  });
  EXPECT_EQ(text, "out\nerr\n");
}

TEST_F(TaskThread, MissingOrClosedStreamsGiveTheNullDevice) {
  // No input at all: cat reads the null device and ends at once.
  EXPECT_EQ(outputOf("/bin/cat", {}, [](KSTask* t) { t->setStandardInput(nil); }), "");
  EXPECT_EQ(outputOf("/bin/cat", {},
                     [](KSTask* t) { t->setStandardInput(KSFileHandle::class_()->fileHandleWithNullDevice()); }),
            "");
  // A closed handle's old number is not handed on, whatever it names now.
  ostest::ScratchDirectory scratch;
  ostest::writeFile(scratch / "secret", "secret");
  KSFileHandle* closed = KSFileHandle::class_()->fileHandleForReadingAtPath(str(scratch / "secret"));
  int number = closed->fileDescriptor();
  closed->closeFile();
  int reused = open((scratch / "secret").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(reused, number);
  EXPECT_EQ(outputOf("/bin/cat", {}, [&](KSTask* t) { t->setStandardInput(closed); }), "");
  close(reused);
}

TEST_F(TaskThread, EnvironmentIsExactlyTheDictionary) {
  KSMutableDictionary* environment = KSMutableDictionary::class_()->dictionary();
  environment->setObject_forKey(str("1"), str("A"));
  environment->setObject_forKey(str("2"), str("B"));
  std::string expected;
  KSEnumerator* keys = environment->keyEnumerator();
  while (id key = keys->nextObject())
    expected += std::string(ks::as<KSString>(key)->UTF8String()) + "=" +
                ks::as<KSString>(environment->objectForKey(key))->UTF8String() + "\n";
  EXPECT_EQ(outputOf("/usr/bin/env", {}, [&](KSTask* t) { t->setEnvironment(environment); }), expected);
  // Without one the child inherits this process's.
  setenv("KS_TASK_TEST_INHERITED", "yes", 1);
  EXPECT_EQ(shellOutput("echo $KS_TASK_TEST_INHERITED"), "yes\n");
  unsetenv("KS_TASK_TEST_INHERITED");
}

// A name holding "=" would set another variable than the one named, and a
// zero byte would cut the entry short: both raise before anything starts.
// An "=" in a value is the value's own.
TEST_F(TaskThread, EnvironmentNamesHoldingEqualsOrZeroRaise) {
  auto text = [](const std::u16string& characters) {
    return KSString::class_()->stringWithCharacters_length(reinterpret_cast<const unichar*>(characters.data()),
                                                           static_cast<uint32_t>(characters.size()));
  };
  struct Case {
    std::u16string name, value;
    const char* what;
  } cases[] = {
      {u"PATH=/evil:/usr/bin", u"x", "environment name"},
      {u"=", u"x", "environment name"},
      {std::u16string(u"A\0B", 3), u"x", "environment name"},
      {u"A", std::u16string(u"x\0y", 3), "environment entry"},
  };
  for (const Case& c : cases) {
    KSMutableDictionary* environment = KSMutableDictionary::class_()->dictionary();
    environment->setObject_forKey(text(c.value), text(c.name));
    KSTask* t = KSTask::class_()->alloc()->init()->autorelease();
    t->setLaunchPath(str("/usr/bin/env"));
    t->setEnvironment(environment);
    Raised raised = raisedBy([&] { t->launch(); });
    EXPECT_EQ(raised.name, "KSInvalidArgumentException") << c.what;
    EXPECT_NE(raised.reason.find(std::string("launchWithDictionary:]: ") + c.what + " "), std::string::npos)
        << raised.reason;
    EXPECT_FALSE(t->isRunning());
  }
  KSMutableDictionary* environment = KSMutableDictionary::class_()->dictionary();
  environment->setObject_forKey(str("x=y"), str("A"));
  EXPECT_EQ(outputOf("/usr/bin/env", {}, [&](KSTask* t) { t->setEnvironment(environment); }), "A=x=y\n");
}

TEST_F(TaskThread, WorkingDirectoryAndRelativeLaunchPath) {
  ostest::ScratchDirectory scratch;
  std::string real = std::filesystem::canonical(scratch.path);
  EXPECT_EQ(outputOf("/bin/pwd", {"-P"}, [&](KSTask* t) { t->setCurrentDirectoryPath(str(scratch.path)); }),
            real + "\n");
  // A relative program is found from this process's directory, not the child's.
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir("/bin"), 0);
  std::string text = outputOf("./echo", {"found"}, [&](KSTask* t) { t->setCurrentDirectoryPath(str(scratch.path)); });
  ASSERT_EQ(chdir(here), 0);
  EXPECT_EQ(text, "found\n");
}

TEST_F(TaskThread, ChildInheritsNoDescriptorMaskOrIgnoredSignal) {
  int leaked = open("/dev/null", O_RDONLY);  // no close-on-exec
  ASSERT_GE(leaked, 3);
  struct sigaction ignore {}, savedPipe{}, savedInt{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &savedPipe);
  sigaction(SIGINT, &ignore, &savedInt);
  sigset_t usr1, savedMask;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &usr1, &savedMask);
  std::string descriptors = shellOutput("ls /proc/$$/fd");
  // The program's own status: a shell blocks signals for moments of its own.
  std::string text = outputOf("/bin/grep", {"-E", "^Sig(Blk|Ign)", "/proc/self/status"});
  pthread_sigmask(SIG_SETMASK, &savedMask, nullptr);
  sigaction(SIGPIPE, &savedPipe, nullptr);
  sigaction(SIGINT, &savedInt, nullptr);
  close(leaked);
  unsigned long long blocked = 1, ignored = 1;
  EXPECT_EQ(descriptors, "0\n1\n2\n");
  ASSERT_EQ(sscanf(text.c_str(), "SigBlk:\t%llx\nSigIgn:\t%llx\n", &blocked, &ignored), 2) << text;
  EXPECT_EQ(blocked, 0u);
  // Of the signals above 31 the C library keeps two for itself, ignored in the child.
  EXPECT_EQ(ignored & 0x7FFFFFFF, 0u) << text;
}

TEST_F(TaskThread, ChildStartsInAProcessGroupOfItsOwnUnlessTheFlagsSayNot) {
  KSPipe* output;
  KSTask* t = task("/bin/sh", {"-c", "cut -d' ' -f5 /proc/$$/stat"}, &output);
  t->launch();
  int pid = t->processIdentifier();
  EXPECT_EQ(bytes(output->fileHandleForReading()->readDataToEndOfFile()), std::to_string(pid) + "\n");
  ASSERT_TRUE(ended(t));

  t = task("/bin/sh", {"-c", "cut -d' ' -f5 /proc/$$/stat"}, &output);
  t->_launchWithCreationFlags(0);
  EXPECT_EQ(bytes(output->fileHandleForReading()->readDataToEndOfFile()), std::to_string(getpgrp()) + "\n");
  ASSERT_TRUE(ended(t));
}

// A shell that reports the signals it traps; it says "ready" once the traps stand.
KSTask* trapping(KSPipe** output, const char* onTerm) {
  KSTask* t = KSTask::class_()->alloc()->init()->autorelease();
  t->setLaunchPath(str("/bin/sh"));
  std::string script = std::string("trap '") + onTerm +
                       "' TERM; trap 'echo INT; exit 8' INT; echo ready; while :; do sleep 0.02; done";
  t->setArguments(strings({"-c", script}));
  *output = KSPipe::class_()->pipe();
  t->setStandardOutput(*output);
  t->launch();
  EXPECT_EQ(bytes((*output)->fileHandleForReading()->readDataOfLength(6)), "ready\n");
  return t;
}

TEST_F(TaskThread, TerminateAndInterruptReachAChildThatTrapsThem) {
  KSPipe* output;
  KSTask* t = trapping(&output, "echo TERM; exit 7");
  t->terminate();
  EXPECT_EQ(bytes(output->fileHandleForReading()->readDataToEndOfFile()), "TERM\n");
  ASSERT_TRUE(ended(t));
  EXPECT_EQ(t->terminationStatus(), 7);
  EXPECT_TRUE(t->taskExitedNormally());

  t = trapping(&output, "echo TERM; exit 7");
  t->interrupt();
  EXPECT_EQ(bytes(output->fileHandleForReading()->readDataToEndOfFile()), "INT\n");
  ASSERT_TRUE(ended(t));
  EXPECT_EQ(t->terminationStatus(), 8);
}

// The signal's number is the status, and the child did not exit normally.
TEST_F(TaskThread, SecondTerminateKillsAChildThatOutlivesTheFirst) {
  KSPipe* output;
  KSTask* t = trapping(&output, "echo TERM");
  t->terminate();
  EXPECT_EQ(bytes(output->fileHandleForReading()->readDataOfLength(5)), "TERM\n");
  EXPECT_TRUE(t->isRunning());
  t->terminate();
  ASSERT_TRUE(ended(t));
  EXPECT_EQ(t->terminationStatus(), SIGKILL);
  EXPECT_FALSE(t->taskExitedNormally());

  KSTask* killed = KSTask::class_()->launchedTaskWithPath_arguments(str("/bin/sh"), strings({"-c", "kill -USR2 $$"}));
  ASSERT_TRUE(ended(killed));
  EXPECT_EQ(killed->terminationStatus(), SIGUSR2);
  EXPECT_FALSE(killed->taskExitedNormally());
}

// Between the waiter's reaping and the message being handled the task still
// counts as running; a signal then must not reach whoever got the number.
TEST_F(TaskThread, SignalsAfterTheReapNeverReachAProcessThatReusesTheNumber) {
  KSTask* t = KSTask::class_()->launchedTaskWithLaunchPath_arguments(str("/bin/true"), strings({}));
  pid_t pid = t->processIdentifier();
  for (int i = 0; i < 500 && !reaped(pid); i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(reaped(pid));
  EXPECT_TRUE(t->isRunning());
  // Hand the number to a new process of our own where the kernel lets us.
  pid_t victim = -1;
  for (int attempt = 0; attempt < 50 && victim != pid; attempt++) {
    if (victim > 0) {
      kill(victim, SIGKILL);
      waitpid(victim, nullptr, 0);
    }
    FILE* last = fopen("/proc/sys/kernel/ns_last_pid", "w");
    if (!last) break;
    fprintf(last, "%d", pid - 1);
    bool written = fclose(last) == 0;
    victim = written ? fork() : -1;
    if (victim == 0) {
      setpgid(0, 0);  // also the group number the task would signal
      pause();
      _exit(0);
    }
    if (victim < 0) break;
  }
  bool reused = victim == pid;
  t->interrupt();
  t->terminate();
  t->terminate();
  if (victim > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(reaped(victim));
    siginfo_t info{};
    EXPECT_EQ(waitid(P_PID, id_t(victim), &info, WEXITED | WNOHANG), 0);
    EXPECT_EQ(info.si_pid, 0) << "the process reusing the number was signalled";
    kill(victim, SIGKILL);
    waitpid(victim, nullptr, 0);
  }
  ASSERT_TRUE(ended(t));
  EXPECT_EQ(t->terminationStatus(), 0);
  EXPECT_TRUE(t->taskExitedNormally());
  if (!reused) GTEST_SKIP() << "the process number could not be handed to a new process here";
}

TEST_F(TaskThread, FreedTaskReapsItsChildAndPostsNothing) {
  pid_t pid;
  {
    ks::AutoreleasePool inner;
    KSTask* t = KSTask::class_()->alloc()->init();
    t->setLaunchPath(str("/bin/sh"));
    t->setArguments(strings({"-c", "sleep 1"}));
    t->launch();
    pid = t->processIdentifier();
    t->release();
  }
  EXPECT_FALSE(reaped(pid));
  runUntil([&] { return reaped(pid); });
  EXPECT_TRUE(reaped(pid));
  runUntil([] { return false; }, 0.2);
  EXPECT_TRUE(seen.empty());
}

TEST_F(TaskThread, NeverLaunchedTaskAnswersAndRefuses) {
  KSTask* t = KSTask::class_()->alloc()->init()->autorelease();
  EXPECT_FALSE(t->isRunning());
  t->waitUntilExit();  // at once
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* reason;
  } cases[] = {
      {"terminationStatus", [&] { t->terminationStatus(); }, "task not launched"},
      {"taskExitedNormally", [&] { t->taskExitedNormally(); }, "task not launched"},
      {"interrupt", [&] { t->interrupt(); }, "task not launched"},
      {"terminate", [&] { t->terminate(); }, "task not launched"},
      {"launch", [&] { t->launch(); }, "need a dictionary"},
  };
  for (const Case& c : cases) {
    Raised raised = raisedBy(c.call);
    EXPECT_EQ(raised.name, "KSInvalidArgumentException") << c.name;
    EXPECT_NE(raised.reason.find(c.reason), std::string::npos) << c.name << ": " << raised.reason;
  }
  std::string reason = raisedBy([&] { t->terminationStatus(); }).reason;
  EXPECT_NE(reason.find("-[KSConcreteTask terminationStatus]: task not launched"), std::string::npos) << reason;
}

TEST_F(TaskThread, LaunchedTaskRefusesSettingsAndASecondLaunch) {
  KSPipe* output;
  KSTask* t = task("/bin/sh", {"-c", "read x"}, &output);
  KSPipe* input = KSPipe::class_()->pipe();
  t->setStandardInput(input);
  t->launch();
  EXPECT_EQ(ks::as<KSString>(t->taskDictionary()->objectForKey(ks::task::HasBeenLaunchedKey))->UTF8String(),
            std::string("YES"));
  EXPECT_NE(raisedBy([&] { t->terminationStatus(); }).reason.find("task still running"), std::string::npos);
  std::function<void()> refused[] = {
      [&] { t->setLaunchPath(str("/bin/true")); },
      [&] { t->setArguments(strings({})); },
      [&] { t->setCurrentDirectoryPath(str("/")); },
      [&] { t->setEnvironment(KSDictionary::class_()->dictionary()); },
      [&] { t->setStandardInput(nil); },
      [&] { t->setStandardOutput(nil); },
      [&] { t->setStandardError(nil); },
      [&] { t->setTaskDictionary(KSDictionary::class_()->dictionary()); },
      [&] { t->launch(); },
  };
  for (auto& call : refused) {
    Raised raised = raisedBy(call);
    EXPECT_EQ(raised.name, "KSInvalidArgumentException");
    EXPECT_EQ(raised.reason, "task already launched");
  }
  // The copy handed out is not the task's own.
  t->taskDictionary()->removeObjectForKey(ks::task::ExecutablePathKey);
  EXPECT_NE(t->launchPath(), nil);
  input->fileHandleForWriting()->writeData(KSData::class_()->dataWithBytes_length("\n", 1));
  ASSERT_TRUE(ended(t));
}

TEST_F(TaskThread, FailedLaunchLeavesTheTaskToBeConfiguredAgain) {
  ostest::ScratchDirectory scratch;
  ostest::writeFile(scratch / "plain", "not a program");
  KSPipe* output;
  KSTask* t = task("/no/such/program", {}, &output);
  Raised raised = raisedBy([&] { t->launch(); });
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
  EXPECT_EQ(raised.reason, "launch path not accessible");
  t->setLaunchPath(str(scratch / "plain"));
  EXPECT_EQ(raisedBy([&] { t->launch(); }).reason, "launch path not accessible");
  t->setLaunchPath(str("/bin/echo"));
  t->setArguments(strings({"again"}));
  t->setCurrentDirectoryPath(str(scratch / "missing"));
  raised = raisedBy([&] { t->launch(); });
  EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
  EXPECT_EQ(raised.reason, "CreateProcess " + std::to_string(ENOENT));
  EXPECT_FALSE(t->isRunning());
  t->setCurrentDirectoryPath(str(scratch.path));
  t->launch();
  EXPECT_EQ(bytes(output->fileHandleForReading()->readDataToEndOfFile()), "again\n");
  ASSERT_TRUE(ended(t));
}

TEST_F(TaskThread, DefaultsAndClassSideLaunchers) {
  KSMutableDictionary* defaults = KSTask::class_()->currentTaskDictionary();
  EXPECT_EQ(defaults->objectForKey(ks::task::InputFileHandleKey), KSFileHandle::class_()->fileHandleWithStandardInput());
  EXPECT_EQ(defaults->objectForKey(ks::task::OutputFileHandleKey),
            KSFileHandle::class_()->fileHandleWithStandardOutput());
  EXPECT_EQ(defaults->objectForKey(ks::task::DiagnosticFileHandleKey),
            KSFileHandle::class_()->fileHandleWithStandardError());
  EXPECT_NE(defaults->objectForKey(ks::task::DirectoryPathKey), nil);
  EXPECT_EQ(defaults->objectForKey(ks::task::ExecutablePathKey), nil);

  // Made on first use from the defaults, then the task's own until the launch.
  KSTask* fresh = KSTask::class_()->alloc()->init()->autorelease();
  KSMutableDictionary* own = fresh->taskDictionary();
  EXPECT_EQ(fresh->taskDictionary(), own);
  EXPECT_TRUE(own->isEqualToDictionary(defaults));
  KSMutableDictionary* given = KSMutableDictionary::class_()->dictionary();
  given->setObject_forKey(str("/bin/true"), ks::task::ExecutablePathKey);
  fresh->setTaskDictionary(given);
  given->setObject_forKey(str("/bin/false"), ks::task::ExecutablePathKey);
  EXPECT_STREQ(fresh->launchPath()->UTF8String(), "/bin/true");

  KSPipe* output = KSPipe::class_()->pipe();
  defaults->setObject_forKey(str("/bin/echo"), ks::task::ExecutablePathKey);
  defaults->setObject_forKey(strings({"from", "dictionary"}), ks::task::ArgumentArrayKey);
  defaults->setObject_forKey(output, ks::task::OutputFileHandleKey);
  KSTask* t = KSTask::class_()->launchedTaskWithDictionary(defaults);
  EXPECT_EQ(bytes(output->fileHandleForReading()->readDataToEndOfFile()), "from dictionary\n");
  ASSERT_TRUE(ended(t));
  EXPECT_TRUE(ks::rootFace(t)->isKindOfClass(KSConcreteTask::class_()));
}

}  // namespace

}  // namespace task_test
