// Several processes (and threads) on one hive: concurrent writers lose
// nothing, and a writer killed at any moment leaves a hive that parses and
// holds either the old or the new state of its last change. Children are
// forked and leave with _exit so that nothing of the test program runs twice.
#include <csignal>
#include <thread>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/registry/HiveStore.h"
#include "platform/registry/Registry.h"
#include "platform/registry/tests/RegistryTestDirectory.h"

using namespace registry;

namespace {

class HiveProcessesTest : public RegistryTestDirectory {
 protected:
  // Runs body in n child processes at once; each child's exit code is
  // 0 when its body answered true.
  template <typename Body>
  void runChildren(int n, Body body) {
    std::vector<pid_t> children;
    for (int i = 0; i < n; i++) {
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) _exit(body(i) ? 0 : 1);
      children.push_back(pid);
    }
    for (pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << pid << " status " << status;
    }
  }
};

TEST_F(HiveProcessesTest, TwoWritersOfDistinctValuesLoseNone) {
  constexpr int kEach = 500;
  Key key = nullptr;
  ASSERT_EQ(createKey(HKEY_CURRENT_USER, "Shared", "", &key), success);
  runChildren(2, [&](int child) {
    for (int i = 0; i < kEach; i++) {
      std::string name = "p" + std::to_string(child) + "-" + std::to_string(i);
      if (setValue(key, name, REG_SZ, name.c_str(), static_cast<uint32_t>(name.size() + 1)) != success) return false;
    }
    return true;
  });
  closeKey(key);
  HiveKey root;
  ASSERT_EQ(readHive(Hive::currentUser, root), success);
  HiveKey* shared = root.findSubkey("Shared");
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->values.size(), 2u * kEach);
  for (int child = 0; child < 2; child++)
    for (int i = 0; i < kEach; i++) {
      std::string name = "p" + std::to_string(child) + "-" + std::to_string(i);
      HiveValue* value = shared->findValue(name);
      ASSERT_NE(value, nullptr) << name;
      EXPECT_EQ(value->data, name + '\0');
    }
}

// Each increment reads and writes the value inside one change of the hive,
// the read-modify-write that every operation of the store is.
bool incrementCounter(int times) {
  for (int i = 0; i < times; i++) {
    uint32_t status = updateHive(Hive::localMachine, [](HiveKey& root) -> uint32_t {
      HiveValue* value = root.findValue("Counter");
      uint64_t n = value ? std::stoull(value->data) : 0;
      root.setValue("Counter", REG_SZ, std::to_string(n + 1));
      return success;
    });
    if (status != success) return false;
  }
  return true;
}

std::string counterValue() {
  HiveKey root;
  EXPECT_EQ(readHive(Hive::localMachine, root), success);
  HiveValue* value = root.findValue("Counter");
  return value ? value->data : "none";
}

TEST_F(HiveProcessesTest, TwoIncrementingProcessesCountEveryIncrement) {
  constexpr int kEach = 300;
  runChildren(2, [&](int) { return incrementCounter(kEach); });
  EXPECT_EQ(counterValue(), std::to_string(2 * kEach));
}

// Threads of one process exclude each other too: each change opens the lock
// file anew, and flock locks belong to that opening, not to the process.
TEST_F(HiveProcessesTest, TwoIncrementingThreadsCountEveryIncrement) {
  constexpr int kEach = 200;
  bool ok[2] = {false, false};
  std::thread a([&] { ok[0] = incrementCounter(kEach); });
  std::thread b([&] { ok[1] = incrementCounter(kEach); });
  a.join();
  b.join();
  EXPECT_TRUE(ok[0] && ok[1]);
  EXPECT_EQ(counterValue(), std::to_string(2 * kEach));
}

// The writer replaces all values of a key with generation g, g+1, ... until
// it is killed. After each kill the hive must parse and every value must
// hold one and the same generation, never older than the last one seen.
// The writer reports its first whole generation through a pipe and is
// killed at a random moment after that, so that a slow machine still kills
// writers in the middle of their work rather than before they began.
TEST_F(HiveProcessesTest, AWriterKilledAtAnyMomentLeavesAWholeHive) {
  constexpr int kRounds = 25;
  constexpr int kValues = 16;
  auto generation = [](uint64_t g) {
    std::vector<Value> values;
    for (int i = 0; i < kValues; i++)
      values.push_back({"v" + std::to_string(i), REG_SZ, std::to_string(g) + std::string(200, '.')});
    return values;
  };
  Key key = nullptr;
  ASSERT_EQ(createKey(HKEY_CURRENT_USER, "Generations", "", &key), success);
  ASSERT_EQ(replaceValues(key, generation(0)), success);
  std::mt19937 random(std::random_device{}());
  uint64_t lastSeen = 0;
  for (int round = 0; round < kRounds; round++) {
    int started[2];
    ASSERT_EQ(pipe(started), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(started[0]);
      for (uint64_t g = lastSeen + 1;; g++) {
        if (replaceValues(key, generation(g)) != success) _exit(1);
        if (g == lastSeen + 1 && (write(started[1], "w", 1) != 1 || close(started[1]) != 0)) _exit(1);
      }
    }
    close(started[1]);
    char first = 0;
    ssize_t got = read(started[0], &first, 1);
    close(started[0]);
    ASSERT_EQ(got, 1) << "the writer stopped before its first generation in round " << round;
    usleep(std::uniform_int_distribution<useconds_t>(500, 20000)(random));
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself in round " << round;

    HiveKey root;
    ASSERT_EQ(readHive(Hive::currentUser, root), success) << "round " << round;
    HiveKey* stored = root.findSubkey("Generations");
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(stored->values.size(), static_cast<size_t>(kValues)) << "round " << round;
    uint64_t seen = std::stoull(stored->values[0].data);
    for (const auto& value : stored->values) EXPECT_EQ(std::stoull(value.data), seen) << value.name;
    EXPECT_GT(seen, lastSeen);
    lastSeen = seen;
  }
  closeKey(key);
  EXPECT_GT(lastSeen, 0u);
}

}  // namespace
