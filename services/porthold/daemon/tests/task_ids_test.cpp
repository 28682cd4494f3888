// Task IDs inside the service's library, without a service process.
#include <gtest/gtest.h>

#include "services/porthold/daemon/porthold_service.h"
#include "services/porthold/daemon/task_registry.h"
#include "services/porthold/daemon/tests/porthold_test_support.h"
#include "services/porthold/tests/log_capture.h"

using namespace portholdtest;
using namespace porthold;

TEST(TaskIds, TheWalkWrapsAndAFullRegistryRefusesWithStatusFive) {
  fastipctest::runtimeDirectory();
  taskid_reset();
  std::vector<uint32_t> ids;
  for (int i = 0; i < 2047; i++) ids.push_back(taskid_create("n", 0, 0, 0));
  EXPECT_EQ(ids.front(), 0x400000u);
  EXPECT_EQ(ids[2045], 0xFFE00000u);
  EXPECT_EQ(ids[2046], 0x200000u);  // after the last comes the first
  EXPECT_EQ(taskid_create("n", 0, 0, 0), 0u);
  taskid_remove(0x800000);
  EXPECT_EQ(taskid_create("n", 0, 0, 0), 0x800000u);

  __fastipc_cleanall();  // as the service does first: an earlier service may have left its endpoint
  ASSERT_NE(__porthold_connect(), 0u);
  Channel data("full"), control("cfull");
  LogCapture log;
  Packet request = RawTask::connectRequest("full", protocolVersion, getpid());
  __mach_handle_control_message(request.words.data(), request.size(), getpid(), getuid());
  Packet reply = control.next();
  EXPECT_EQ(reply.at(codeAt), noTaskId);
  EXPECT_EQ(reply.at(24), 0u);
  EXPECT_EQ(reply.at(28), 0u);
  EXPECT_EQ(log.taken(),
            std::vector<std::string>{"warning: too many tasks connected to Porthold; refusing new connection "
                                     "from task " +
                                     std::to_string(getpid())});
  EXPECT_FALSE(taskid_name_in_use("full"));
  taskid_reset();
}
