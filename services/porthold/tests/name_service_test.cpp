// The name-service calls once a service connects this process: a bootstrap
// server and a name server played by test threads on local ports.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "services/porthold/service_hooks.h"
#include "services/porthold/tests/log_capture.h"
#include "services/porthold/tests/port_test_support.h"

using namespace porttest;

namespace {

uint32_t bootstrapId = 0;

int connectToTestService(uint32_t* taskId, uint32_t* bootstrapGlobalId) {
  *taskId = 0;
  *bootstrapGlobalId = bootstrapId;
  return 0;
}

uint32_t globalIdOf(port_t port) {
  PortLibraryLocked lock;
  port_record* r = __portinfo_for_port(port);
  uint32_t id = __send_portinfo(r, MSG_TYPE_PORT);
  __portinfo_release(r);
  return id;
}

// A connected process for the test's length; unconnected again afterwards.
class ConnectedService : public ::testing::Test {
 protected:
  void SetUp() override {
    bootstrap_ = newPort();
    bootstrapId = globalIdOf(bootstrap_);
    hooks_ = *__porthold_hooks();
    hooks_.connect = connectToTestService;
    previous_ = __porthold_set_hooks(&hooks_);
  }
  void TearDown() override {
    __porthold_set_hooks(previous_);
    PortLibraryLocked lock;
    bootstrap_port = name_server_port = static_cast<port_t>(-2);
    portLibrary.connected = false;
  }
  port_t bootstrap_ = 0;
  porthold_hooks hooks_{};
  const porthold_hooks* previous_ = nullptr;
};

// Serves count bootstrap requests: register (1) and look up (2).
void serveBootstrap(port_t port, int count) {
  std::map<std::string, port_t> names;
  for (int i = 0; i < count; i++) {
    Buffer request(512, port);
    ASSERT_EQ(msg_receive(request.header(), 0, 0), RCV_SUCCESS);
    ASSERT_EQ(request.header()->msg_size, 164u);
    EXPECT_EQ(request.header()->msg_type, 256u);
    EXPECT_EQ(request.words[6], 0x1080080Cu);
    EXPECT_EQ(request.words[39], 0x10012006u);
    std::string name(reinterpret_cast<const char*>(&request.words[7]));
    uint32_t result = 0;
    if (request.header()->msg_id == 1) {
      names[name] = request.words[40];
    } else {
      request.words[40] = names.count(name) ? names[name] : 0;
      result = request.words[40] ? 0 : 1102;
    }
    request.words[5] = result;
    ASSERT_EQ(msg_send(request.header(), 0, 0), SEND_SUCCESS);  // back to the caller's reply port
  }
}

}  // namespace

TEST_F(ConnectedService, BootstrapRegisterAndLookUp) {
  port_t service = newPort(), newer = newPort();
  std::thread server(serveBootstrap, bootstrap_, 4);
  EXPECT_EQ(bootstrap_register(bootstrap_port, "svc", service), KERN_SUCCESS);
  EXPECT_EQ(bootstrap_port, bootstrap_);
  EXPECT_EQ(bootstrap_register(bootstrap_port, "svc", newer), KERN_SUCCESS);
  port_t found = 0;
  EXPECT_EQ(bootstrap_look_up(bootstrap_port, "svc", &found), KERN_SUCCESS);
  EXPECT_EQ(found, newer);  // the newer registration wins
  found = 1;
  EXPECT_EQ(bootstrap_look_up(bootstrap_port, "unknown", &found), 1102);
  EXPECT_EQ(found, 0u);
  server.join();
  EXPECT_EQ(bootstrap_look_up(bootstrap_port, std::string(128, 'n').c_str(), &found), KERN_INVALID_ARGUMENT);
  for (port_t p : {service, newer, bootstrap_}) port_deallocate(0, p);
}

TEST_F(ConnectedService, NetnameLookUpFindsTheNameServerThroughTheBootstrapServer) {
  port_t nameServer = newPort(), service = newPort();
  std::thread bootstrapServer(serveBootstrap, bootstrap_, 2);
  ASSERT_EQ(bootstrap_register(static_cast<port_t>(-2), "NetMessage", nameServer), KERN_SUCCESS);
  std::thread netServer([nameServer, service] {
    Buffer request(512, nameServer);
    ASSERT_EQ(msg_receive(request.header(), 0, 0), RCV_SUCCESS);
    EXPECT_EQ(request.header()->msg_id, 1041);
    ASSERT_EQ(request.header()->msg_size, 208u);
    EXPECT_EQ(request.words[6], 0x30000000u);
    EXPECT_EQ(request.words[7], 12u | 640u << 16);
    EXPECT_STREQ(reinterpret_cast<const char*>(&request.words[9]), "host");
    EXPECT_STREQ(reinterpret_cast<const char*>(&request.words[32]), std::string(79, 'x').c_str());  // cut to 80 with its NUL
    Message reply(request.header()->msg_remote_port, 0, 1141);
    reply.words.insert(reply.words.end(), {0x10012002u, 0u, 0x10012006u, service});
    reply.finish();
    EXPECT_EQ(msg_send(reply.header(), 0, 0), SEND_SUCCESS);
  });
  port_t found = 0;
  EXPECT_EQ(netname_look_up(static_cast<port_t>(-2), "host", std::string(100, 'x').c_str(), &found), KERN_SUCCESS);
  EXPECT_EQ(found, service);
  EXPECT_EQ(name_server_port, nameServer);
  netServer.join();
  bootstrapServer.join();

  // A reply with the wrong ID.
  std::thread wrong([nameServer] {
    Buffer request(512, nameServer);
    ASSERT_EQ(msg_receive(request.header(), 0, 0), RCV_SUCCESS);
    Message reply(request.header()->msg_remote_port, 0, 7);
    reply.words.insert(reply.words.end(), {0x10012002u, 0u});
    reply.finish();
    EXPECT_EQ(msg_send(reply.header(), 0, 0), SEND_SUCCESS);
  });
  EXPECT_EQ(netname_check_out(name_server_port, "svc", 0), -301);
  wrong.join();
  for (port_t p : {nameServer, service, bootstrap_}) port_deallocate(0, p);
}
