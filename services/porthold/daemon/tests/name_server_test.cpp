// The bootstrap and network name servers: published ports found and reached
// by other processes through the service, and the requests' handlers fed
// directly in this process.
#include <gtest/gtest.h>

#include <functional>

#include "platform/netname/netname_server.h"
#include "services/porthold/daemon/bootstrap_server.h"
#include "services/porthold/daemon/tests/porthold_test_support.h"
#include "services/porthold/port_log.h"
#include "services/porthold/port_notices.h"
#include "services/porthold/tests/port_test_support.h"

using namespace portholdtest;

namespace {

// The number after the reply's word, as "<word> <a> <b>" gives it.
long field(const std::string& line, int index) {
  const char* p = line.c_str();
  for (int i = 0; i <= index; i++) {
    p = strchr(p, ' ');
    if (!p) return -999999;
    p++;
  }
  return strtol(p, nullptr, 10);
}

std::string hostName() {
  char name[256] = "";
  gethostname(name, sizeof name - 1);
  return name;
}

class NameServerThreads : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(service.serving()) << service.all(); }
  Service service;
};

}  // namespace

TEST_F(NameServerThreads, PublishedPortsAreFoundAndReached) {
  Peer a, b;
  ASSERT_NE(a.connect(), 0u);
  ASSERT_NE(b.connect(), 0u);
  std::string served = std::to_string(a.port().first);
  EXPECT_EQ(a.ask("register A " + served, "registered"), "registered 0");
  std::string found = b.ask("lookup A", "found");
  ASSERT_EQ(field(found, 0), 0) << found;
  std::string reached = std::to_string(field(found, 1));
  ASSERT_NE(reached, "0");
  b.send("rpc " + reached);
  EXPECT_EQ(a.ask("serve " + served, "served"), "served 500 11 22 out of line");
  EXPECT_EQ(b.waitFor("answer"), "answer 501 33");

  EXPECT_EQ(b.ask("lookup nobody", "found"), "found 1102 0");
  std::string longName(127, 'x');
  EXPECT_EQ(a.ask("register " + longName + " " + served, "registered"), "registered 0");
  EXPECT_EQ(field(b.ask("lookup " + longName, "found"), 0), 0);

  // Requests written byte by byte; the server answers each and goes on.
  struct Case {
    const char* what;
    int code;
    unsigned size;
    unsigned nameLength;
    unsigned answer;
    const char* logged;
  } cases[] = {
      {"an unknown code", 3, 164, 1, 5, "unknown bootstrap request code 3"},
      {"a name field without NUL", 2, 164, 128, 4, nullptr},
      {"a request shorter than its layout", 2, 24, 0, 5, "does not follow the layout"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string reply = b.ask("bootstrap-bytes " + std::to_string(c.code) + " " + std::to_string(c.size) + " " +
                                  std::to_string(c.nameLength),
                              "bytes");
    EXPECT_EQ(field(reply, 0), 0) << reply;
    EXPECT_EQ(field(reply, 1), static_cast<long>(c.answer)) << reply;
    if (c.logged) {
      EXPECT_FALSE(service.waitFor(c.logged).empty()) << service.all();
    }
    EXPECT_EQ(field(b.ask("lookup A", "found"), 0), 0);
  }
}

TEST_F(NameServerThreads, ANameBelongsToItsTaskWhileItsPortLives) {
  Peer first, second;
  ASSERT_NE(first.connect(), 0u);
  ASSERT_NE(second.connect(), 0u);
  std::string older = std::to_string(first.port().first), newer = std::to_string(first.port().first);
  std::string other = std::to_string(second.port().first);
  struct Step {
    const char* what;
    Peer* peer;
    std::string command;
    std::string reply;
  } steps[] = {
      {"the first registration", &first, "register svc " + older, "registered 0"},
      {"the same task again", &first, "register svc " + newer, "registered 0"},
      {"the newer port wins", &first, "lookup svc", "found 0 " + newer},
      {"another task while the port lives", &second, "register svc " + other, "registered 1101"},
      {"the name still the first task's", &first, "lookup svc", "found 0 " + newer},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(s.peer->ask(s.command, s.reply.substr(0, s.reply.find(' '))), s.reply);
  }
  // A port its owner destroyed is never answered.
  std::string destroyed = std::to_string(first.port().first);
  ASSERT_EQ(first.ask("register gone " + destroyed, "registered"), "registered 0");
  ASSERT_EQ(field(second.ask("lookup gone", "found"), 0), 0);
  first.ask("deallocate " + destroyed, "deallocated");
  EXPECT_TRUE(eventually([&] { return second.ask("lookup gone", "found") == "found 1102 0"; }));

  // Once the task is gone its name is gone, and anyone may take it.
  first.signal(SIGKILL);
  EXPECT_TRUE(eventually([&] { return second.ask("lookup svc", "found") == "found 1102 0"; }));
  EXPECT_EQ(second.ask("register svc " + other, "registered"), "registered 0");
  EXPECT_EQ(second.ask("lookup svc", "found"), "found 0 " + other);
}

TEST_F(NameServerThreads, NetworkNamesOfThisMachine) {
  Peer a, b;
  ASSERT_NE(a.connect(), 0u);
  ASSERT_NE(b.connect(), 0u);
  std::string signature = std::to_string(a.port().first), wrong = std::to_string(a.port().first);
  std::string port = std::to_string(a.port().first);
  // The first call with the default server finds it under "NetMessage" and keeps it.
  std::string known = a.ask("known", "known");
  EXPECT_NE(field(known, 0), -2) << known;
  EXPECT_EQ(field(known, 1), -2) << known;
  EXPECT_EQ(a.ask("checkin svc " + signature + " " + port, "checkedin"), "checkedin 0");
  known = a.ask("known", "known");
  EXPECT_NE(field(known, 1), -2) << known;
  EXPECT_NE(field(known, 1), 0) << known;
  struct Host {
    std::string host;
    long result;
  } hosts[] = {{"-", 0}, {hostName(), 0}, {"localhost", 0}, {"*", 0}, {"elsewhere", NETNAME_NO_SUCH_HOST}};
  for (const Host& h : hosts) {
    SCOPED_TRACE(h.host);
    std::string reply = b.ask("netlookup " + h.host + " svc", "netfound");
    EXPECT_EQ(field(reply, 0), h.result) << reply;
    EXPECT_EQ(field(reply, 1) != 0, h.result == 0) << reply;
  }
  std::string taken = std::to_string(b.port().first);
  EXPECT_EQ(b.ask("checkin svc " + taken + " " + taken, "checkedin"),
            "checkedin " + std::to_string(NETNAME_NAME_TAKEN));
  EXPECT_EQ(a.ask("checkout svc " + wrong, "checkedout"), "checkedout " + std::to_string(NETNAME_NOT_YOURS));
  EXPECT_EQ(a.ask("checkout svc " + signature, "checkedout"), "checkedout 0");
  EXPECT_EQ(b.ask("netlookup - svc", "netfound"), "netfound " + std::to_string(NETNAME_NOT_CHECKED_IN) + " 0");
  EXPECT_EQ(b.ask("version", "version"), std::string("version 0 ") + netname_server_version);
}

TEST_F(NameServerThreads, FourClientsAtOnce) {
  Peer peers[4];
  for (Peer& p : peers) ASSERT_NE(p.connect(), 0u);
  for (int i = 0; i < 4; i++) peers[i].send("churn p" + std::to_string(i) + "- 25");
  for (Peer& p : peers) EXPECT_EQ(p.waitFor("churned", 60s), "churned 0") << p.all();
  EXPECT_EQ(service.count("warning"), 0u) << service.all();
}

namespace {

// The handlers fed in this process: ports are this process's own, and the
// reply port only has to be named.
class NameServerRequests : public ::testing::Test {
 protected:
  static constexpr uint32_t task = 0x400000, otherTask = 0x600000;
  static constexpr port_t replyPort = 0x4242;
  void SetUp() override { __mach_set_log_target(__mach_log_none); }

  struct Request {
    alignas(8) uint8_t bytes[512] = {};
    msg_header_t* header() { return reinterpret_cast<msg_header_t*>(bytes); }
    uint32_t at(uint32_t offset) const {
      uint32_t w;
      memcpy(&w, bytes + offset, 4);
      return w;
    }
    Request& set(uint32_t offset, uint32_t w) {
      memcpy(bytes + offset, &w, 4);
      return *this;
    }
    Request& text(uint32_t offset, const std::string& s) {
      memcpy(bytes + offset, s.data(), s.size());
      return *this;
    }
  };
  static Request bootstrap(int32_t code, const std::string& name, port_t port) {
    Request r;
    r.header()->msg_size = 164;
    r.header()->msg_id = code;
    r.header()->msg_remote_port = replyPort;
    r.set(24, 0x1080080C).text(28, name).set(156, 0x10012006).set(160, port);
    return r;
  }
  // The result, or -1 when no reply would be sent.
  static int64_t bootstrapAnswer(Request r, uint32_t sender = task, port_t* found = nullptr) {
    if (!bootstrap_handle_request(r.header(), sender)) return -1;
    EXPECT_EQ(r.header()->msg_size, 164u);
    if (found) *found = r.at(160);
    return static_cast<int32_t>(r.at(20));
  }
  static Request netname(int32_t id, uint32_t size) {
    Request r;
    r.header()->msg_size = size;
    r.header()->msg_id = id;
    r.header()->msg_remote_port = replyPort;
    return r;
  }
  static Request& longText(Request& r, uint32_t offset, const std::string& s) {
    return r.set(offset, 0x30000000).set(offset + 4, 12 | 640u << 16).set(offset + 8, 1).text(offset + 12, s);
  }
  static Request checkIn(const std::string& name, port_t signature, port_t port) {
    Request r = netname(1040, 132);
    return longText(r, 24, name).set(116, 0x10012006).set(120, signature).set(124, 0x10012006).set(128, port);
  }
  static Request lookUp(const std::string& host, const std::string& name) {
    Request r = netname(1041, 208);
    longText(r, 24, host);
    return longText(r, 116, name);
  }
  // The result of a reply of the expected ID and size, or -1 for none.
  static int64_t netnameAnswer(Request r, port_t* found = nullptr) {
    int32_t id = r.header()->msg_id;
    uint32_t size = netname_handle_request(r.header(), task);
    if (!size) return -1;
    EXPECT_EQ(r.header()->msg_id, id + 100);
    EXPECT_EQ(r.at(24), 0x10012002u);
    int32_t result = static_cast<int32_t>(r.at(28));
    EXPECT_EQ(size, result ? 32u : id == 1041 ? 40u : id == 1043 ? 124u : 32u);
    if (found) *found = size == 40 ? r.at(36) : 0;
    return result;
  }
};

}  // namespace

TEST_F(NameServerRequests, BootstrapRequestsOutsideTheLayout) {
  port_t port = porttest::newPort();
  struct Case {
    const char* what;
    std::function<void(Request&)> change;
    int64_t answer;
  } cases[] = {
      {"as laid out", [](Request&) {}, 0},
      {"a longer size", [](Request& r) { r.header()->msg_size = 168; }, 5},
      {"a simple message", [](Request& r) { r.header()->msg_simple = 1; }, 5},
      {"a shorter string descriptor", [](Request& r) { r.set(24, 0x1040080C); }, 5},
      {"the port sent as an integer", [](Request& r) { r.set(156, 0x10012002); }, 5},
      {"the port with the deallocate bit", [](Request& r) { r.set(156, 0x50012006); }, 5},
      {"no port to register", [](Request& r) { r.set(160, 0); }, 5},
      {"no reply port", [](Request& r) { r.set(156, 0).header()->msg_remote_port = 0; }, -1},
      {"a name field without NUL", [](Request& r) { memset(r.bytes + 28, 'n', 128); }, 4},
      {"an unknown code", [](Request& r) { r.header()->msg_id = 7; }, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Request r = bootstrap(1, "layout", port);
    c.change(r);
    EXPECT_EQ(bootstrapAnswer(r), c.answer);
  }
  // Nothing but the well-formed registration entered the name.
  port_t found = 1;
  EXPECT_EQ(bootstrapAnswer(bootstrap(2, "layout", 0), task, &found), 0);
  EXPECT_EQ(found, port);
  EXPECT_EQ(bootstrapAnswer(bootstrap(2, std::string(128, 'n').substr(0, 127), 0)), BOOTSTRAP_UNKNOWN_SERVICE);
}

TEST_F(NameServerRequests, BootstrapNamesFollowTheirPortsAndOwners) {
  port_t owned = porttest::newPort(), taker = porttest::newPort();
  ASSERT_EQ(bootstrapAnswer(bootstrap(1, "owned", owned)), 0);
  EXPECT_EQ(bootstrapAnswer(bootstrap(1, "owned", taker), otherTask), BOOTSTRAP_NAME_IN_USE);
  EXPECT_EQ(bootstrapAnswer(bootstrap(1, "owned", taker), PORT_SENDER_UNKNOWN), 5);
  EXPECT_EQ(bootstrapAnswer(bootstrap(1, "fresh", taker), PORT_SENDER_UNKNOWN), 5);
  port_t found = 0;
  EXPECT_EQ(bootstrapAnswer(bootstrap(2, "owned", 0), otherTask, &found), 0);
  EXPECT_EQ(found, owned);

  // A dead port is never answered, and its name is free again, even once
  // the port's slot has been given to new ports.
  port_deallocate(0, owned);
  for (int i = 0; i < 300; i++) {
    port_t p = porttest::newPort();
    port_deallocate(0, p);
  }
  found = 1;
  EXPECT_EQ(bootstrapAnswer(bootstrap(2, "owned", 0), task, &found), BOOTSTRAP_UNKNOWN_SERVICE);
  EXPECT_EQ(found, 0u);
  EXPECT_EQ(bootstrapAnswer(bootstrap(1, "owned", taker), otherTask), 0);
  EXPECT_EQ(bootstrapAnswer(bootstrap(2, "owned", 0), task, &found), 0);
  EXPECT_EQ(found, taker);
}

TEST_F(NameServerRequests, NetworkNameRequestsOutsideTheLayout) {
  port_t signature = porttest::newPort(), port = porttest::newPort();
  struct Case {
    const char* what;
    std::function<Request()> make;
    int64_t answer;
  } cases[] = {
      {"a check-in as laid out", [&] { return checkIn("laid", signature, port); }, 0},
      {"a check-in one word longer",
       [&] {
         Request r = checkIn("long", signature, port);
         r.header()->msg_size = 136;
         return r;
       },
       5},
      {"a check-in whose port is an integer", [&] { return checkIn("int", signature, port).set(124, 0x10012002); }, 5},
      {"a check-in with a short form string",
       [&] { return checkIn("short", signature, port).set(24, 0x1080080C); }, 5},
      {"a check-in without a port", [&] { return checkIn("none", signature, 0); }, 5},
      {"a check-in without a signature", [&] { return checkIn("unsigned", 0, port); }, 5},
      {"a name field without NUL",
       [&] {
         Request r = checkIn("", signature, port);
         memset(r.bytes + 36, 'n', 80);
         return r;
       },
       4},
      {"a host field without NUL",
       [&] {
         Request r = lookUp("", "laid");
         memset(r.bytes + 36, 'h', 80);
         return r;
       },
       4},
      {"a look-up as laid out", [&] { return lookUp("", "laid"); }, 0},
      {"a look-up of a name refused above", [&] { return lookUp("", "int"); }, NETNAME_NOT_CHECKED_IN},
      {"a version request with a body", [&] { return netname(1043, 28); }, 5},
      {"an unknown request", [&] { return netname(1044, 24); }, 5},
      {"no reply port",
       [&] {
         Request r = netname(1042, 28);
         r.header()->msg_remote_port = 0;
         return r;
       },
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(netnameAnswer(c.make()), c.answer);
  }
}

TEST_F(NameServerRequests, NetworkNamesFollowTheirPorts) {
  port_t signature = porttest::newPort(), port = porttest::newPort(), other = porttest::newPort();
  ASSERT_EQ(netnameAnswer(checkIn("svc", signature, port)), 0);
  EXPECT_EQ(netnameAnswer(checkIn("svc", other, other)), NETNAME_NAME_TAKEN);
  EXPECT_EQ(netnameAnswer(checkIn("svc", signature, other)), 0);  // the same signature may
  port_t found = 0;
  EXPECT_EQ(netnameAnswer(lookUp("localhost", "svc"), &found), 0);
  EXPECT_EQ(found, other);
  port_deallocate(0, other);
  EXPECT_EQ(netnameAnswer(lookUp("", "svc")), NETNAME_NOT_CHECKED_IN);
  EXPECT_EQ(netnameAnswer(checkIn("svc", port, port)), 0);  // free again once its port died
}
