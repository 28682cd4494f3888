// Logons on several threads at once: the tables of live logons and cursors
// and the control interface are shared by every thread.
#include <thread>

#include "platform/oraclecall/tests/OracleCallFixture.h"

namespace {

class OracleLogonConcurrency : public OracleCallTest {};

TEST_F(OracleLogonConcurrency, ThreadsLogOnAndFetchAtOnce) {
  constexpr int threads = 3;
  constexpr int rounds = 5;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([t] {
      for (int round = 0; round < rounds; ++round) {
        Connection connection;
        ASSERT_EQ(logon(connection, "scott/tiger"), 0);
        std::string value = std::to_string(t * 100 + round);
        EXPECT_EQ(column(connection, "select " + value + " from dual"), std::vector<std::string>{value});
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(sqlstandin::Control::instance().calls("orlon"), static_cast<uint64_t>(threads * rounds));
}

}  // namespace
