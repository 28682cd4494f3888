// The default adaptor: its modes from the worker count, ports, registering
// and unregistering, the connection slots, the order of ready connections
// and the development registration in "Velora.conf". Suites that start
// engine threads carry "Thread" in their names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/os/tests/own_process.h"
#include "keelson/text/KSConstantString.h"
#include "velora/server/VLAdaptor.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLConnectionTable.h"
#include "velora/server/VLDefaultAdaptor.h"
#include "velora/server/VLSocket.h"
#include "velora/server/tests/engine_test_support.h"
#include "velora/server/tests/nginx_test_support.h"
#include "velora/server/tests/session_test_support.h"
#include "velora/server/tests/socket_test_support.h"
#include "velora/server/tests/velora_test_support.h"

namespace {

using vltest::EngineWorld;

struct ModeCase {
  const char* label;
  int count;
  bool absent;
  bool concurrent;
  long workers;
};

class VLDefaultAdaptorThreadModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(VLDefaultAdaptorThreadModes, WorkerCountChoosesTheModeAndServesARequest) {
  const ModeCase& c = GetParam();
  EngineWorld world;
  VLDefaultAdaptor* adaptor = vltest::makeAdaptor(vltest::arguments(0, c.count, c.absent));
  EXPECT_EQ(bool(adaptor->dispatchesRequestsConcurrently()), c.concurrent);
  EXPECT_EQ(bool(adaptor->doesBusyRunOnce()), c.concurrent);
  EXPECT_EQ(adaptor->_nmbOfWorkerThreads, c.workers);
  adaptor->registerForEvents();
  int client = vltest::connectTo(adaptor->port());
  ASSERT_GE(client, 0);
  std::string reply = vltest::exchange(adaptor, client, "GET /cgi-bin/Velora.exe/Shop.vla/wa/Apps/Shop HTTP/1.0\r\n\r\n", "body:");
  EXPECT_EQ(reply.rfind("HTTP/1.0 200 Brisen Velora\r\n", 0), 0u) << reply;
  if (c.concurrent) {
    EXPECT_EQ(adaptor->_nmbOfActiveThreads, c.workers + 1);
  }
  close(client);
  adaptor->unregisterForEvents();
  EXPECT_EQ(adaptor->_nmbOfActiveThreads, 0);
  KSRelease(adaptor);
}

INSTANTIATE_TEST_SUITE_P(Counts, VLDefaultAdaptorThreadModes,
                         ::testing::Values(ModeCase{"Absent", 0, true, true, 1}, ModeCase{"Zero", 0, false, false, 1},
                                           ModeCase{"MinusThree", -3, false, false, 1},
                                           ModeCase{"Forty", 40, false, true, 32}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(VLDefaultAdaptor, NoPortMeansTheSystemChoosesAndVeloraConfNamesIt) {
  EngineWorld world("Shop");
  VLDefaultAdaptor* adaptor = vltest::makeAdaptor(vltest::arguments(0, 0));
  EXPECT_EQ(adaptor->port(), -1);
  adaptor->registerForEvents();
  int port = adaptor->port();
  EXPECT_GT(port, 0);
  EXPECT_EQ(VLPortFromSocket(adaptor->_listen_sock), port);
  EXPECT_EQ(world.conf(), "\n\nShop:-1@localhost " + std::to_string(port));
  adaptor->unregisterForEvents();
  KSRelease(adaptor);
}

// A numbered instance is one of several the web server's configuration
// names: it writes no line of its own to Velora.conf, where each would
// replace the one before, and a number without a port is refused.
TEST(VLDefaultAdaptor, ANumberedInstanceLeavesVeloraConfAlone) {
  if (ostest::ranInOwnProcess()) return;
  vltest::SessionWorld world;
  world.app()->_setInstanceNumber(2);
  VLDefaultAdaptor* adaptor = vltest::makeAdaptor(vltest::arguments(vltest::freePort(), 0));
  adaptor->registerForEvents();
  EXPECT_EQ(world.conf(), "");
  adaptor->unregisterForEvents();
  KSRelease(adaptor);
  adaptor = vltest::makeAdaptor(vltest::arguments(0, 0));
  std::string raised = vltest::raised([&] { adaptor->registerForEvents(); });
  EXPECT_NE(raised.find("received application instance number (2), but no port number."), std::string::npos)
      << raised;
  KSRelease(adaptor);
  world.app()->_setInstanceNumber(-1);
}

TEST(VLDefaultAdaptor, RegisteringTwiceRaisesAndUnregisteringClosesOnceThenDoesNothing) {
  EngineWorld world;
  VLDefaultAdaptor* adaptor = vltest::makeAdaptor(vltest::arguments(0, 0));
  adaptor->registerForEvents();
  EXPECT_EQ(vltest::raised([&] { adaptor->registerForEvents(); }),
            "KSGenericException: VLDefaultAdaptor: already registered. Unregister first!");
  int idle = vltest::connectTo(adaptor->port());
  adaptor->runOnce();
  adaptor->unregisterForEvents();
  EXPECT_TRUE(vltest::closedByPeer(idle, 2000));  // nothing could serve it any more
  close(idle);
  EXPECT_EQ(vltest::raised([&] { adaptor->unregisterForEvents(); }), "");
  EXPECT_EQ(adaptor->_listen_sock, -1);
  KSRelease(adaptor);
}

TEST(VLDefaultAdaptorThread, RegisterUnregisterRegisterOnOneFixedPort) {
  EngineWorld world;
  int probe = VLCreateListenSocket(0, 1);
  int port = VLPortFromSocket(probe);
  VLCloseSocket(probe);
  VLDefaultAdaptor* adaptor = vltest::makeAdaptor(vltest::arguments(port, 2));
  for (int round = 0; round < 2; round++) {
    adaptor->registerForEvents();
    EXPECT_EQ(adaptor->port(), port);
    int client = vltest::connectTo(port);
    EXPECT_NE(vltest::exchange(adaptor, client, "GET /cgi-bin/Velora.exe/Shop.vla/wa/Apps/Shop HTTP/1.0\r\n\r\n", "body:").find("body:"),
              std::string::npos);
    close(client);
    adaptor->unregisterForEvents();
  }
  KSRelease(adaptor);
}

// Single-threaded adaptors are driven one listener pass at a time here.
void passes(VLDefaultAdaptor* adaptor, int n) {
  for (int i = 0; i < n; i++) adaptor->runOnce();
}

// Past the bound, a new connection takes the place of the oldest idle one
// while idle ones hold more than half the table; otherwise it is closed at
// once, and the connections held stay served.
TEST(VLDefaultAdaptor, PastTheBoundANewConnectionTakesTheOldestIdlePlaceOrIsClosed) {
  EngineWorld world;
  EXPECT_EQ(velora::maximumConnections(), 1024);
  vltest::setDefaults({{"VLMaximumConnections", KSNumber::class_()->numberWithInt(8)}});
  VLDefaultAdaptor* adaptor = vltest::makeAdaptor(vltest::arguments(0, 0));
  adaptor->registerForEvents();
  std::vector<int> clients;
  for (int i = 0; i < 8; i++) {
    clients.push_back(vltest::connectTo(adaptor->port()));
    passes(adaptor, 1);
  }
  EXPECT_EQ(adaptor->_connections->used(), 8);
  int extra = vltest::connectTo(adaptor->port());
  passes(adaptor, 1);
  EXPECT_TRUE(vltest::closedByPeer(clients[0], 2000));
  EXPECT_NE(vltest::exchange(adaptor, extra, "GET /cgi-bin/Velora.exe/Shop.vla/wa/Apps/Shop HTTP/1.0\r\n\r\n", "body:").find("body:"),
            std::string::npos);
  close(extra);
  // Five of the eight with a head under way, three idle: no room.
  for (int i = 1; i <= 5; i++) vltest::sendAll(clients[i], "GET /cgi-bin/Velora.exe/Shop.vla/wa/Apps/Shop HTTP/1.0\r\n");
  clients[0] = vltest::connectTo(adaptor->port());
  passes(adaptor, 3);
  EXPECT_EQ(adaptor->_connections->open(), 8);
  extra = vltest::connectTo(adaptor->port());
  passes(adaptor, 1);
  EXPECT_TRUE(vltest::closedByPeer(extra, 2000));
  // The connections held stay served.
  EXPECT_NE(vltest::exchange(adaptor, clients[1], "\r\n", "body:").find("body:"), std::string::npos);
  close(extra);
  for (int c : clients) close(c);
  adaptor->unregisterForEvents();
  KSRelease(adaptor);
}

TEST(VLDefaultAdaptor, AFreedSlotIsReusedFirst) {
  EngineWorld world;
  VLDefaultAdaptor* adaptor = vltest::makeAdaptor(vltest::arguments(0, 0));
  adaptor->registerForEvents();
  int a = vltest::connectTo(adaptor->port());
  passes(adaptor, 1);
  int b = vltest::connectTo(adaptor->port());
  passes(adaptor, 1);
  ASSERT_EQ(adaptor->_connections->used(), 2);
  close(a);  // the listener sees the end and closes the connection
  for (int i = 0; i < 20 && adaptor->_connections->socketAt(0) >= 0; i++) passes(adaptor, 1);
  EXPECT_EQ(adaptor->_connections->socketAt(0), -1);
  int c = vltest::connectTo(adaptor->port());
  passes(adaptor, 1);
  EXPECT_GE(adaptor->_connections->socketAt(0), 0);
  EXPECT_EQ(adaptor->_connections->used(), 2);
  close(b);
  close(c);
  adaptor->unregisterForEvents();
  KSRelease(adaptor);
}

TEST(VLDefaultAdaptor, ConnectionsReadyInOnePassAreServedInSlotOrder) {
  EngineWorld world;
  vltest::setDefaults({{"VLAdaptorDebugEnabled", ks::str<"YES">()}, {"VLAdaptorDebugLevel", ks::str<"2">()}});
  VLDefaultAdaptor* adaptor = vltest::makeAdaptor(vltest::arguments(0, 0));
  adaptor->registerForEvents();
  int first = vltest::connectTo(adaptor->port());
  passes(adaptor, 1);
  int second = vltest::connectTo(adaptor->port());
  passes(adaptor, 1);
  vltest::sendAll(second, "GET /cgi-bin/Velora.exe/Shop.vla/wa/Apps/Shop HTTP/1.0\r\n\r\n");
  vltest::sendAll(first, "GET /cgi-bin/Velora.exe/Shop.vla/wa/Apps/Shop HTTP/1.0\r\n\r\n");
  usleep(50000);
  // The single-threaded worker serves each at once, so their slots may be free after the pass.
  std::string inFirstSlot = "(" + std::to_string(adaptor->_connections->socketAt(0)) + ")";
  std::string inSecondSlot = "(" + std::to_string(adaptor->_connections->socketAt(1)) + ")";
  std::vector<std::string> pushed;
  {
    vltest::LogCapture capture;
    passes(adaptor, 1);
    for (const std::string& line : capture.captured)
      if (line.find("pushReadySocket (") != std::string::npos) pushed.push_back(line);
  }
  ASSERT_EQ(pushed.size(), 2u);
  EXPECT_NE(pushed[0].find(inFirstSlot), std::string::npos);
  EXPECT_NE(pushed[1].find(inSecondSlot), std::string::npos);
  close(first);
  close(second);
  adaptor->unregisterForEvents();
  KSRelease(adaptor);
}

TEST(VLDefaultAdaptor, ReadyQueueIsFirstInFirstOut) {
  EngineWorld world;
  VLDefaultAdaptor* adaptor = vltest::makeAdaptor(vltest::arguments(0, 0));
  for (int round = 0; round < 3; round++) {
    for (int i = 0; i < adaptor->_readyCapacity; i++) adaptor->pushReadySocket(i);
    EXPECT_NE(vltest::raised([&] { adaptor->pushReadySocket(1000); }), "");
    for (int i = 0; i < adaptor->_readyCapacity; i++) EXPECT_EQ(adaptor->popReadySocket(), i);
    EXPECT_EQ(adaptor->popReadySocket(), -1);
  }
  KSRelease(adaptor);
}

struct ConfCase {
  const char* label;
  const char* existing;
  const char* name;
  const char* expected;
};

class VLAdaptorRegistration : public ::testing::TestWithParam<ConfCase> {};

TEST_P(VLAdaptorRegistration, VeloraConfKeepsOneLinePerApplication) {
  const ConfCase& c = GetParam();
  EngineWorld world(c.name);
  if (c.existing) {
    FILE* f = fopen((world.directory + "/Velora.conf").c_str(), "w");
    fputs(c.existing, f);
    fclose(f);
  }
  VLAdaptor* adaptor = VLAdaptor::class_()->alloc()->initWithName_arguments(nil, nil);
  adaptor->registerPort_forApplicationNamed(8080, vltest::S(c.name));
  EXPECT_EQ(world.conf(), c.expected);
  KSRelease(adaptor);
}

INSTANTIATE_TEST_SUITE_P(
    Files, VLAdaptorRegistration,
    ::testing::Values(
        ConfCase{"Missing", nullptr, "Shop", "\n\nShop:-1@localhost 8080"},
        ConfCase{"ShopTwiceBankMyShop",
                 "Shop:-1@localhost 1\nBank:-1@localhost 2\nShop:-1@localhost 3\nMyShop:-1@localhost 4\n", "Shop",
                 "Shop:-1@localhost 8080\nBank:-1@localhost 2\nMyShop:-1@localhost 4\n"},
        ConfCase{"OnlyOthers", "MyShop:-1@localhost 4\nShopper:-1@localhost 5", "Shop",
                 "MyShop:-1@localhost 4\nShopper:-1@localhost 5\nShop:-1@localhost 8080"},
        ConfCase{"Backslashes", "", "Dev\\Apps\\Shop", "\n\nDev/Apps/Shop:-1@localhost 8080"}),
    [](const auto& info) { return std::string(info.param.label); });

// The warning names the real cause: a missing TEMP setting is not a file
// owned by another user, and only a file that cannot be written may be.
TEST(VLAdaptorRegistration, AWarningNamesWhyNothingWasWritten) {
  struct Case {
    bool withTemp;
    const char* cause;
    const char* notSaid;
  } cases[] = {
      {false, "application Shop was not written to Velora.conf: the configuration value TEMP", "owned"},
      {true, "application: Shop - the ", "TEMP"},
  };
  for (const Case& c : cases) {
    EngineWorld world("Shop", c.withTemp);
    // A directory where the file should be: no user can replace it.
    if (c.withTemp) {
      ASSERT_EQ(mkdir((world.directory + "/Velora.conf").c_str(), 0700), 0);
    }
    VLAdaptor* adaptor = VLAdaptor::class_()->alloc()->initWithName_arguments(nil, nil);
    vltest::LogCapture capture;
    adaptor->registerPort_forApplicationNamed(8080, vltest::S("Shop"));
    ASSERT_EQ(capture.captured.size(), 1u);
    EXPECT_NE(capture.captured[0].find(c.cause), std::string::npos) << capture.captured[0];
    EXPECT_EQ(capture.captured[0].find(c.notSaid), std::string::npos) << capture.captured[0];
    if (c.withTemp) {
      EXPECT_NE(capture.captured[0].find(world.directory + "/Velora.conf file may already be owned"),
                std::string::npos);
      rmdir((world.directory + "/Velora.conf").c_str());
    } else {
      EXPECT_EQ(velora::registrationPath(), "");
    }
    KSRelease(adaptor);
  }
}

// Only an application a web server's adaptor reaches needs Velora.conf: one
// reached directly says nothing of the missing TEMP setting.
TEST(VLAdaptorRegistration, AMissingTempIsReportedOnlyWhenTheFileIsWanted) {
  auto* meta = VLApplication::class_();
  BOOL saved = meta->isDirectConnectEnabled();
  for (BOOL direct : {NO, YES}) {
    SCOPED_TRACE(direct ? "direct connect" : "through a web server");
    EngineWorld world("Shop", false);
    meta->setDirectConnectEnabled(direct);
    VLAdaptor* adaptor = VLAdaptor::class_()->alloc()->initWithName_arguments(nil, nil);
    vltest::LogCapture capture;
    adaptor->registerPort_forApplicationNamed(8080, vltest::S("Shop"));
    size_t warned = 0;
    for (const std::string& line : capture.captured)
      if (line.find("was not written to Velora.conf") != std::string::npos) warned++;
    EXPECT_EQ(warned, direct ? 0u : 1u);
    KSRelease(adaptor);
  }
  meta->setDirectConnectEnabled(saved);
}

TEST(VLAdaptorRegistration, ConfigurationValuesComeFromTheRegistry) {
  EngineWorld world;
  char buffer[128];
  EXPECT_EQ(std::string(VLReadKeyFromConfiguration("TEMP", buffer, sizeof buffer)), world.directory);
  EXPECT_EQ(std::string(VLReadKeyFromConfiguration("NoSuchValue", buffer, sizeof buffer)), "");
  char small[4];
  EXPECT_EQ(std::string(VLReadKeyFromConfiguration("TEMP", small, sizeof small)), "");
}

}  // namespace
