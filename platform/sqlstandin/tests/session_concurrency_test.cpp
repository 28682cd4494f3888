// Sessions on two threads: a write waits while another session holds the
// database's write lock, and goes on once that session commits.
#include <chrono>
#include <thread>

#include "platform/sqlstandin/tests/StandinTestRoot.h"

using namespace sqlstandin;

class ConcurrentSessions : public StandinTestRoot {};

TEST_F(ConcurrentSessions, AWriteWaitsForTheLockHolderToCommit) {
  makeServer("srv", "10000");
  auto holder = session(Dialect::Oracle, DatabaseKind::Ansi);
  auto waiter = session(Dialect::Oracle, DatabaseKind::Ansi);
  run(*holder, "create table t (id number(4))");
  run(*holder, "commit");
  run(*holder, "insert into t values (1)");
  ASSERT_TRUE(holder->holdsWriteLock());

  SqlError error;
  bool written = false;
  auto started = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration waited{};
  std::thread other([&] {
    written = waiter->execute("insert into t values (2)", &error);
    waited = std::chrono::steady_clock::now() - started;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  run(*holder, "commit");
  other.join();
  EXPECT_TRUE(written) << error.message;
  EXPECT_GE(waited, std::chrono::milliseconds(250));
  run(*waiter, "commit");
  EXPECT_EQ(rows(*holder, "select count(*) from t"), std::vector<std::string>{"2"});
}
