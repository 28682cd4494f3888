#include "platform/javavm/tests/JavaMachineFixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/javavm/JavaMachine.h"

extern char** environ;

namespace javavmtest {

namespace {

std::atomic<int> warnings{0};

jint JNICALL watch(FILE*, const char* format, va_list arguments) {
  char line[512];
  std::vsnprintf(line, sizeof line, format, arguments);
  if (std::strstr(line, "WARNING in native method")) warnings++;
  return 0;
}

}  // namespace

void watchJNIWarnings() {
  static std::once_flag once;
  std::call_once(once, [] {
    javavm::addStartOption("-Xcheck:jni");
    javavm::setProgramMessageHook(&watch);
  });
}

JavaVM* sharedMachine() {
  static std::once_flag once;
  static JavaVM* vm = nullptr;
  std::call_once(once, [] {
    watchJNIWarnings();
    javavm::StartRecord record;
    javavm::GetDefaultStartRecord(&record);
    record.classPath = std::string(JAVAVM_TEST_JAR) + ":" + TRESTLE_JAR;
    record.enableClassGC = false;
    JNIEnv* env = nullptr;
    if (javavm::CreateMachine(&vm, &env, record) != JNI_OK) vm = nullptr;
  });
  return vm;
}

int jniWarnings() { return warnings.load(); }

void MachineTest::SetUp() {
  JavaVM* vm = sharedMachine();
  ASSERT_NE(vm, nullptr) << "the shared machine did not start";
  env = javavm::EE();
  ASSERT_NE(env, nullptr);
  ASSERT_EQ(env->PushLocalFrame(64), JNI_OK);
  warningsBefore = jniWarnings();
}

void MachineTest::TearDown() {
  if (!env) return;
  std::string left = takeException();
  EXPECT_EQ(left, "") << "the test left a Java exception pending";
  env->PopLocalFrame(nullptr);
  EXPECT_EQ(jniWarnings(), warningsBefore) << "the JNI checker warned during the test";
}

jclass MachineTest::findClass(const char* slashedName) {
  jclass cls = env->FindClass(slashedName);
  if (!cls) {
    ADD_FAILURE() << "no class " << slashedName << ": " << takeException();
  }
  return cls;
}

std::string MachineTest::takeException() {
  jthrowable thrown = env->ExceptionOccurred();
  if (!thrown) return "";
  env->ExceptionClear();
  jclass throwable = env->FindClass("java/lang/Throwable");
  jclass classClass = env->FindClass("java/lang/Class");
  jmethodID message = env->GetMethodID(throwable, "getMessage", "()Ljava/lang/String;");
  jmethodID name = env->GetMethodID(classClass, "getName", "()Ljava/lang/String;");
  jclass cls = env->GetObjectClass(thrown);
  auto call = [&](jobject target, jmethodID id) {
    jobject result = env->CallObjectMethod(target, id);
    if (!env->ExceptionCheck()) return result;
    env->ExceptionClear();
    return jobject{nullptr};
  };
  auto text = [&](jobject string) {
    if (!string) return std::string("null");
    const char* chars = env->GetStringUTFChars(static_cast<jstring>(string), nullptr);
    std::string copy = chars ? chars : "";
    env->ReleaseStringUTFChars(static_cast<jstring>(string), chars);
    env->DeleteLocalRef(string);
    return copy;
  };
  std::string described = text(call(cls, name)) + ": " + text(call(thrown, message));
  env->ExceptionClear();
  env->DeleteLocalRef(cls);
  env->DeleteLocalRef(classClass);
  env->DeleteLocalRef(throwable);
  env->DeleteLocalRef(thrown);
  return described;
}

bool inChild() { return std::getenv("JAVAVM_CHILD") != nullptr; }

bool runChild(const std::string& filter, std::vector<std::string> variables, std::string* output) {
  char* self = realpath("/proc/self/exe", nullptr);
  if (!self) return false;
  std::string program = self;
  free(self);
  char outPath[] = "/tmp/javavm-child.XXXXXX";
  int out = mkstemp(outPath);
  if (out < 0) return false;
  variables.push_back("GTEST_FILTER=" + filter);
  variables.push_back("JAVAVM_CHILD=1");
  for (char** entry = environ; *entry; ++entry)
    if (std::strncmp(*entry, "GTEST_FILTER=", 13) != 0 && std::strncmp(*entry, "JAVAVM_CHILD=", 13) != 0)
      variables.emplace_back(*entry);
  std::vector<char*> envp;
  for (std::string& entry : variables) envp.push_back(entry.data());
  envp.push_back(nullptr);
  char* argv[] = {program.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_adddup2(&actions, out, 2);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out);
  int status = 0;
  bool exited = spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  std::ifstream file(outPath);
  std::stringstream text;
  text << file.rdbuf();
  unlink(outPath);
  if (output) *output = text.str();
  // Ran and passed, not skipped or filtered away?
  return exited && text.str().find("[  PASSED  ] 1 test.") != std::string::npos &&
         text.str().find("[  SKIPPED ]") == std::string::npos;
}

}  // namespace javavmtest
