// The start record's translation into the machine's options, the records
// the layer refuses, and starts that fail, each in a child run of its own
// (a process that tried to start a machine cannot start another).
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/javavm/JavaMachine.h"
#include "platform/javavm/tests/JavaMachineFixture.h"

namespace {

using javavm::StartRecord;

struct Translation {
  const char* what;
  void (*change)(StartRecord&);
  std::vector<std::string> options;
};

TEST(JavaVMStart, TheRecordBecomesTheMachinesOptions) {
  const Translation cases[] = {
      {"defaults", [](StartRecord&) {}, {"-Xrs"}},
      {"class path", [](StartRecord& r) { r.classPath = "/a.jar:/b"; }, {"-Xrs", "-Djava.class.path=/a.jar:/b"}},
      {"heaps", [](StartRecord& r) { r.minHeapSize = 8 << 20; r.maxHeapSize = 64 << 20; },
       {"-Xrs", "-Xms8388608", "-Xmx67108864"}},
      {"the larger stack, native", [](StartRecord& r) { r.nativeStackSize = 1 << 20; r.javaStackSize = 512 << 10; },
       {"-Xrs", "-Xss1048576"}},
      {"the larger stack, Java", [](StartRecord& r) { r.nativeStackSize = 256 << 10; r.javaStackSize = 2 << 20; },
       {"-Xrs", "-Xss2097152"}},
      {"verbose", [](StartRecord& r) { r.verbose = true; }, {"-Xrs", "-verbose:class"}},
      {"verbose collection", [](StartRecord& r) { r.enableVerboseGC = true; }, {"-Xrs", "-verbose:gc"}},
      {"class collection off", [](StartRecord& r) { r.enableClassGC = false; }, {"-Xrs", "-Xnoclassgc"}},
      {"verify mode 0 set on purpose", [](StartRecord& r) { r.verifyMode = 0; }, {"-Xrs", "-Xverify:none"}},
      {"verify mode 1", [](StartRecord& r) { r.verifyMode = 1; }, {"-Xrs", "-Xverify:remote"}},
      {"verify mode 2", [](StartRecord& r) { r.verifyMode = 2; }, {"-Xrs", "-Xverify:all"}},
      {"a debug port", [](StartRecord& r) { r.debugging = true; r.debugPort = 8000; },
       {"-Xrs", "-agentlib:jdwp=transport=dt_socket,server=y,suspend=n,address=127.0.0.1:8000"}},
      {"a port the system chooses", [](StartRecord& r) { r.debugging = true; },
       {"-Xrs", "-agentlib:jdwp=transport=dt_socket,server=y,suspend=n,address=127.0.0.1:0"}},
      {"a port without debugging", [](StartRecord& r) { r.debugPort = 8000; }, {"-Xrs"}},
      {"unused fields", [](StartRecord& r) { r.checkSource = true; r.disableAsyncGC = true; }, {"-Xrs"}},
      {"a negative heap goes to the machine", [](StartRecord& r) { r.minHeapSize = -1; }, {"-Xrs", "-Xms-1"}},
  };
  for (const Translation& one : cases) {
    StartRecord record;
    javavm::GetDefaultStartRecord(&record);
    one.change(record);
    EXPECT_EQ(javavm::startOptions(record), one.options) << one.what;
    EXPECT_EQ(javavm::startRecordRefusal(record), "") << one.what;
  }
}

TEST(JavaVMStart, RecordsTheMachineWouldDieOfAreRefused) {
  const struct {
    void (*change)(StartRecord&);
    const char* reason;
  } cases[] = {
      {[](StartRecord& r) { r.minHeapSize = 64 << 20; r.maxHeapSize = 16 << 20; },
       "the minimum heap size 67108864 is above the maximum heap size 16777216"},
      {[](StartRecord& r) { r.minHeapSize = (1 << 20) - 1; }, "the minimum heap size 1048575 is below 1048576"},
      {[](StartRecord& r) { r.maxHeapSize = 2 << 20; }, "the maximum heap size 2097152 is below 4194304"},
      {[](StartRecord& r) { r.verifyMode = 3; }, "the verify mode 3 is none of 0, 1 and 2"},
      {[](StartRecord& r) { r.verifyMode = -1; }, "the verify mode -1 is none of 0, 1 and 2"},
      {[](StartRecord& r) { r.debugging = true; r.debugPort = 70000; }, "the debug port 70000 is no port number"},
  };
  for (const auto& one : cases) {
    StartRecord record;
    one.change(record);
    EXPECT_EQ(javavm::startRecordRefusal(record), one.reason);
  }
  // Equal heaps, or the least ones, pass.
  StartRecord equal;
  equal.minHeapSize = equal.maxHeapSize = 32 << 20;
  EXPECT_EQ(javavm::startRecordRefusal(equal), "");
  StartRecord least;
  least.minHeapSize = 1 << 20;
  least.maxHeapSize = 4 << 20;
  EXPECT_EQ(javavm::startRecordRefusal(least), "");

}

// The lines a failed start logged through its record's hook.
std::string logged;

jint JNICALL keep(FILE*, const char* format, va_list arguments) {
  char line[512];
  int n = std::vsnprintf(line, sizeof line, format, arguments);
  logged += line;
  return n;
}

// The children: each tries one start and checks what it got.
TEST(JavaVMStart, ChildANegativeHeapGivesNoMachine) {
  if (!javavmtest::inChild()) GTEST_SKIP() << "run by JavaVMStart.FailedStartsLeaveTheProcessRunning";
  StartRecord record;
  record.minHeapSize = -1;
  record.vfprintf = &keep;
  JavaVM* vm = reinterpret_cast<JavaVM*>(1);
  JNIEnv* env = reinterpret_cast<JNIEnv*>(1);
  EXPECT_NE(javavm::CreateMachine(&vm, &env, record), JNI_OK);
  EXPECT_EQ(vm, nullptr);
  EXPECT_EQ(env, nullptr);
  EXPECT_EQ(javavm::machine(), nullptr);
  EXPECT_EQ(javavm::EE(), nullptr);
  EXPECT_NE(logged.find("Invalid initial heap size: -Xms-1"), std::string::npos) << logged;
}

// A message hook that fails in C++: the machine called it, so the failure
// must stop in the layer instead of unwinding through the machine's start.
jint JNICALL keepAndThrow(FILE* stream, const char* format, va_list arguments) {
  keep(stream, format, arguments);
  throw std::runtime_error("the hook failed");
}

TEST(JavaVMStart, ChildAHookThatThrowsDoesNotUnwindIntoTheMachine) {
  if (!javavmtest::inChild()) GTEST_SKIP() << "run by JavaVMStart.FailedStartsLeaveTheProcessRunning";
  StartRecord record;
  record.minHeapSize = -1;
  record.vfprintf = &keepAndThrow;
  JavaVM* vm = nullptr;
  JNIEnv* env = nullptr;
  EXPECT_NE(javavm::CreateMachine(&vm, &env, record), JNI_OK);
  EXPECT_EQ(vm, nullptr);
  EXPECT_NE(logged.find("Invalid initial heap size: -Xms-1"), std::string::npos) << logged;
}

TEST(JavaVMStart, ChildAMinimumHeapAboveTheMaximumIsRefused) {
  if (!javavmtest::inChild()) GTEST_SKIP() << "run by JavaVMStart.FailedStartsLeaveTheProcessRunning";
  StartRecord record;
  record.minHeapSize = 64 << 20;
  record.maxHeapSize = 16 << 20;
  record.vfprintf = &keep;
  JavaVM* vm = nullptr;
  JNIEnv* env = nullptr;
  EXPECT_EQ(javavm::CreateMachine(&vm, &env, record), JNI_EINVAL);
  EXPECT_EQ(vm, nullptr);
  EXPECT_EQ(logged,
            "the Java virtual machine is not started: the minimum heap size 67108864 is above the maximum heap size "
            "16777216\n");
}

TEST(JavaVMStart, ChildTheLeastHeapsStartAndCallJava) {
  if (!javavmtest::inChild()) GTEST_SKIP() << "run by JavaVMStart.FailedStartsLeaveTheProcessRunning";
  StartRecord record;
  record.minHeapSize = 1 << 20;
  record.maxHeapSize = 4 << 20;
  record.classPath = std::string(JAVAVM_TEST_JAR) + ":" + TRESTLE_JAR;
  JavaVM* vm = nullptr;
  JNIEnv* env = nullptr;
  ASSERT_EQ(javavm::CreateMachine(&vm, &env, record), JNI_OK);
  jclass calls = env->FindClass("javavmtest/Calls");
  ASSERT_NE(calls, nullptr);
  jmethodID add = env->GetStaticMethodID(calls, "addInts", "(II)I");
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(env->CallStaticIntMethod(calls, add, 2, 3), 5);
}

TEST(JavaVMStart, ChildTheDebugListenerTakesAPortTheSystemChose) {
  if (!javavmtest::inChild()) GTEST_SKIP() << "run by JavaVMStart.TheDebugListenerIsOnLoopbackWithTheChosenPortLogged";
  StartRecord record;
  record.debugging = true;
  JavaVM* vm = nullptr;
  JNIEnv* env = nullptr;
  ASSERT_EQ(javavm::CreateMachine(&vm, &env, record), JNI_OK);
  EXPECT_NE(vm, nullptr);
  EXPECT_EQ(javavm::EE(), env);
  // This process's listening sockets (state 0A in /proc/net/tcp, found by
  // the inodes of its descriptors) are all on 127.0.0.1, and there is one.
  std::set<std::string> inodes;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (target.rfind("socket:[", 0) == 0) inodes.insert(target.substr(8, target.size() - 9));
  }
  std::ifstream tcp("/proc/net/tcp");
  std::string line;
  std::getline(tcp, line);
  int listening = 0;
  while (std::getline(tcp, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
    if (state != "0A" || !inodes.count(inode)) continue;
    listening++;
    EXPECT_EQ(local.substr(0, 8), "0100007F") << line;
  }
  EXPECT_EQ(listening, 1);
}

TEST(JavaVMStart, FailedStartsLeaveTheProcessRunning) {
  if (javavmtest::inChild()) GTEST_SKIP();
  for (const char* child : {"JavaVMStart.ChildANegativeHeapGivesNoMachine",
                            "JavaVMStart.ChildAMinimumHeapAboveTheMaximumIsRefused",
                            "JavaVMStart.ChildTheLeastHeapsStartAndCallJava",
                            "JavaVMStart.ChildAHookThatThrowsDoesNotUnwindIntoTheMachine"}) {
    std::string output;
    EXPECT_TRUE(javavmtest::runChild(child, {}, &output)) << child << ":\n" << output;
  }
}

TEST(JavaVMStart, TheDebugListenerIsOnLoopbackWithTheChosenPortLogged) {
  if (javavmtest::inChild()) GTEST_SKIP();
  std::string output;
  ASSERT_TRUE(javavmtest::runChild("JavaVMStart.ChildTheDebugListenerTakesAPortTheSystemChose", {}, &output))
      << output;
  const char* said = "Listening for transport dt_socket at address: ";
  size_t at = output.find(said);
  ASSERT_NE(at, std::string::npos) << output;
  int port = std::atoi(output.c_str() + at + std::strlen(said));
  EXPECT_GT(port, 0);
  EXPECT_LE(port, 65535);
}

// -Xrs: the machine leaves the process's own signals alone.
class JavaVMSignals : public javavmtest::MachineTest {};

TEST_F(JavaVMSignals, TheProcesssSignalsStayItsOwn) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction action {};
    ASSERT_EQ(sigaction(signal, nullptr, &action), 0);
    EXPECT_EQ(action.sa_handler, SIG_DFL) << strsignal(signal);
  }
}

}  // namespace
