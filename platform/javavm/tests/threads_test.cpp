// Native threads attached to the shared machine: each has no environment
// before it attaches, calls Java with its own, and none after it detaches.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/javavm/JavaCalls.h"
#include "platform/javavm/JavaMachine.h"
#include "platform/javavm/JavaStrings.h"
#include "platform/javavm/tests/JavaMachineFixture.h"

namespace {

class JavaVMThreads : public javavmtest::MachineTest {};

struct Seen {
  bool noEnvBefore = false;
  bool ownEnv = false;
  long long sum = 0;
  std::string name;
  bool noEnvAfter = false;
};

TEST_F(JavaVMThreads, AThreadAttachesCallsJavaAndDetaches) {
  JavaVM* vm = javavm::machine();
  ASSERT_NE(vm, nullptr);
  JNIEnv* mainEnv = env;
  constexpr int count = 4;
  std::vector<Seen> seen(count);
  // The threads' results are handed over under a lock and read after join:
  // orders ThreadSanitizer can see, unlike the machine's own.
  std::mutex lock;
  std::vector<std::thread> threads;
  for (int i = 0; i < count; i++) {
    threads.emplace_back([&, i] {
      Seen mine;
      mine.noEnvBefore = javavm::EE() == nullptr;
      std::string name = "javavm worker " + std::to_string(i);
      JavaVMAttachArgs arguments{JNI_VERSION_10, name.data(), nullptr};
      JNIEnv* threadEnv = nullptr;
      if (vm->AttachCurrentThread(reinterpret_cast<void**>(&threadEnv), &arguments) == JNI_OK) {
        mine.ownEnv = javavm::EE() == threadEnv && threadEnv != mainEnv;
        if (threadEnv->PushLocalFrame(16) == JNI_OK) {
          jclass worker = javavm::FindClass(threadEnv, "javavmtest/Worker", true);
          if (worker) {
            mine.sum = static_cast<long long>(
                javavm::execute_java_static_method(threadEnv, worker, "sumTo", "(I)J", 1000 * (i + 1)));
            char buffer[64];
            mine.name = javavm::javaString2CString(reinterpret_cast<jstring>(javavm::execute_java_static_method(
                                                       threadEnv, worker, "threadName", "()Ljava/lang/String;")),
                                                   buffer, sizeof buffer);
          }
          if (threadEnv->ExceptionCheck()) threadEnv->ExceptionClear();
          threadEnv->PopLocalFrame(nullptr);
        }
        vm->DetachCurrentThread();
      }
      mine.noEnvAfter = javavm::EE() == nullptr;
      std::lock_guard<std::mutex> hold(lock);
      seen[i] = mine;
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::lock_guard<std::mutex> hold(lock);
  for (int i = 0; i < count; i++) {
    long long n = 1000 * (i + 1);
    EXPECT_TRUE(seen[i].noEnvBefore) << i;
    EXPECT_TRUE(seen[i].ownEnv) << i;
    EXPECT_EQ(seen[i].sum, n * (n + 1) / 2) << i;
    EXPECT_EQ(seen[i].name, "javavm worker " + std::to_string(i));
    EXPECT_TRUE(seen[i].noEnvAfter) << i;
  }
  EXPECT_EQ(javavm::EE(), mainEnv);
}

}  // namespace
