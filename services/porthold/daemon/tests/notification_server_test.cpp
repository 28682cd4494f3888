// The distributed notification messages and their server: messages built
// and read back, malformed ones refused, and the server's delivery rules
// fed directly in this process, then on its own thread and through the
// port service from another process.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/dnc/dnc_message.h"
#include "platform/dnc/dnc_server.h"
#include "services/porthold/daemon/tests/porthold_test_support.h"
#include "services/porthold/tests/log_capture.h"

namespace {

uint32_t padded(uint32_t n) { return (n + 3) & ~3u; }

std::string text(const uint8_t* p, uint32_t length) {
  return p ? std::string(reinterpret_cast<const char*>(p), length) : std::string("(absent)");
}

struct Built {
  msg_header_t* message;
  explicit Built(msg_header_t* m) : message(m) {}
  ~Built() { dnc_free_message(message); }
};

// A post as a client receives it.
struct Received {
  bool arrived = false;
  uint32_t status = 0;
  std::string name, object, data;
};

Received receiveOn(port_t port, msg_timeout_t wait) {
  std::vector<uint64_t> buffer(2048);
  msg_header_t* header = reinterpret_cast<msg_header_t*>(buffer.data());
  header->msg_size = 16384;
  header->msg_local_port = port;
  Received r;
  if (msg_receive(header, RCV_TIMEOUT, wait) != RCV_SUCCESS) return r;
  dnc_fields f;
  if (!dnc_parse_message(header, DNC_POST, &f)) return r;
  r.arrived = true;
  r.status = f.flags;
  r.name = text(f.name, f.nameLength);
  r.object = text(f.object, f.objectLength);
  r.data = text(f.data, f.dataLength);
  if (f.dataHandle) msg_ool_release(f.dataHandle);
  return r;
}

port_t newPort() {
  port_t port = 0;
  EXPECT_EQ(port_allocate(0, &port), KERN_SUCCESS);
  return port;
}

// Hands messages straight to the server's handler, as its thread would
// after a receive, and reads what it sent to the clients' ports.
class NotificationServer : public ::testing::Test {
 protected:
  void TearDown() override { dnc_forget_clients(); }

  void deliver(int32_t kind, port_t from, uint32_t flags, const char* name, const char* object,
               const std::string& data = "") {
    Built b(dnc_build_message(kind, flags, name, name ? static_cast<uint32_t>(strlen(name)) : 0, object,
                              object ? static_cast<uint32_t>(strlen(object)) : 0, data.data(),
                              static_cast<uint32_t>(data.size())));
    ASSERT_NE(b.message, nullptr);
    b.message->msg_remote_port = from;  // as the receive leaves it
    dnc_handle_message(b.message, 0x400000);
  }
  void registerFor(port_t client, const char* name, const char* object, uint32_t behaviour) {
    deliver(DNC_REGISTER, client, behaviour, name, object);
  }
  void post(port_t from, const char* name, const char* object, bool immediate = false, const std::string& data = "") {
    deliver(DNC_POST, from, immediate ? 0 : 1, name, object, data);
  }
  void suspend(port_t client, bool suspended) { deliver(DNC_SUSPEND, client, suspended ? 0 : 1, nullptr, nullptr); }
  // Everything queued on the port now, as "name/object/status" entries.
  std::vector<std::string> drain(port_t port) {
    std::vector<std::string> got;
    for (Received r = receiveOn(port, 0); r.arrived; r = receiveOn(port, 0))
      got.push_back(r.name + "/" + r.object + "/" + std::to_string(r.status));
    return got;
  }
};

using Strings = std::vector<std::string>;

}  // namespace

TEST(NotificationMessages, BuildAndParseRoundTrip) {
  std::string page(dnc_page_size(), 'p');
  struct Case {
    const char* what;
    int32_t kind;
    uint32_t flags;
    const char* name;
    const char* object;
    std::string data;
    uint32_t size;
    uint8_t simple;
  } cases[] = {
      {"suspend", DNC_SUSPEND, 1, nullptr, nullptr, "", 32, 1},
      {"register with name and object", DNC_REGISTER, 4, "N", "obj", "", 40 + 4 + 4, 1},
      {"register for any name and object", DNC_REGISTER, 2, nullptr, nullptr, "", 40, 1},
      {"register with an empty name", DNC_REGISTER, 3, "", nullptr, "", 40 + 4, 1},
      {"name of four bytes pads to eight", DNC_REGISTER, 1, "abcd", nullptr, "", 40 + 8, 1},
      {"post without data", DNC_POST, 1, "Name", nullptr, "", 40 + 8 + 12, 1},
      {"post with inline data", DNC_POST, 0, "N", "o", "archive", 40 + 4 + 4 + 12 + 7, 1},
      {"post with data just under a page", DNC_POST, 1, "N", nullptr, page.substr(1), 40 + 4 + 12 + padded(0) +
                                                                                           uint32_t(page.size() - 1),
       1},
      {"post with a page of data goes out of line", DNC_POST, 1, "N", "o", page, 40 + 4 + 4 + 12 + 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Built b(dnc_build_message(c.kind, c.flags, c.name, c.name ? uint32_t(strlen(c.name)) : 0, c.object,
                              c.object ? uint32_t(strlen(c.object)) : 0, c.data.data(), uint32_t(c.data.size())));
    ASSERT_NE(b.message, nullptr);
    EXPECT_EQ(b.message->msg_size, c.size);
    EXPECT_EQ(b.message->msg_simple, c.simple);
    EXPECT_EQ(b.message->msg_id, c.kind);
    b.message->msg_remote_port = 0x1234;
    dnc_fields f;
    ASSERT_TRUE(dnc_parse_message(b.message, c.kind, &f));
    EXPECT_EQ(f.remotePort, 0x1234u);
    EXPECT_EQ(f.flags, c.flags);
    if (c.kind == DNC_SUSPEND) continue;
    EXPECT_EQ(text(f.name, f.nameLength), c.name ? c.name : "(absent)");
    EXPECT_EQ(text(f.object, f.objectLength), c.object ? c.object : "(absent)");
    if (c.kind == DNC_POST) {
      EXPECT_EQ(text(f.data, f.dataLength), c.data.empty() ? "(absent)" : c.data);
    }
    EXPECT_EQ(f.dataHandle != 0, c.simple == 0);
    // Other kinds refuse it: the id names the kind.
    EXPECT_FALSE(dnc_parse_message(b.message, c.kind == DNC_POST ? DNC_REGISTER : DNC_POST, &f));
  }
}

TEST(NotificationMessages, LongNamesAndObjectsAreRefusedBeforeTheirCountWraps) {
  struct Case {
    uint32_t nameLength, objectLength;
    bool built;
  } cases[] = {{4094, 4094, true}, {4095, 1, false}, {1, 4095, false}, {70000, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.nameLength) + " " + std::to_string(c.objectLength));
    std::string name(c.nameLength, 'n'), object(c.objectLength, 'o');
    for (int32_t kind : {DNC_REGISTER, DNC_POST}) {
      Built b(dnc_build_message(kind, 1, name.data(), c.nameLength, object.data(), c.objectLength, nullptr, 0));
      ASSERT_EQ(b.message != nullptr, c.built);
      if (!b.message) continue;
      dnc_fields f;
      ASSERT_TRUE(dnc_parse_message(b.message, kind, &f));
      EXPECT_EQ(text(f.name, f.nameLength), name);
      EXPECT_EQ(text(f.object, f.objectLength), object);
    }
  }
}

TEST(NotificationMessages, MalformedMessagesAreRefused) {
  Built post(dnc_build_message(DNC_POST, 1, "Name", 4, "o", 1, "abc", 3));
  ASSERT_NE(post.message, nullptr);
  const uint32_t size = post.message->msg_size;  // 40 + 8 + 4 + 12 + 3
  struct Case {
    const char* what;
    uint32_t offset;  // a word to change, or 0
    uint32_t word;
    uint32_t sizeSeen;
  } cases[] = {
      {"shorter than the flags", 0, 0, 28},
      {"cut inside the name", 0, 0, 40},
      {"cut inside the data", 0, 0, size - 1},
      {"longer than its parts", 0, 0, size + 4},
      {"a flags descriptor of another type", 24, 2 | 16u << 8 | 1u << 16 | MSG_TYPE_INLINE, size},
      {"a name count beyond the message", 32, 9 | 8u << 8 | 4000u << 16 | MSG_TYPE_INLINE, size},
      {"a name item of another type", 32, 8 | 8u << 8 | 5u << 16 | MSG_TYPE_INLINE, size},
      {"a data length beyond the message", 60, 4000, size},
      {"data said to be out of line in an inline message", 52, MSG_TYPE_LONGFORM, size},
  };
  std::vector<uint8_t> original(reinterpret_cast<uint8_t*>(post.message),
                                reinterpret_cast<uint8_t*>(post.message) + size);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint64_t> words(size / 8 + 2, 0);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(words.data());
    memcpy(bytes, original.data(), size);
    if (c.offset) memcpy(bytes + c.offset, &c.word, 4);
    msg_header_t* m = reinterpret_cast<msg_header_t*>(bytes);
    m->msg_size = c.sizeSeen;
    dnc_fields f;
    EXPECT_FALSE(dnc_parse_message(m, DNC_POST, &f));
  }
}

TEST_F(NotificationServer, PostsReachEveryMatchingClientThePosterIncluded) {
  port_t poster = newPort(), named = newPort(), anyName = newPort(), other = newPort(), otherObject = newPort();
  registerFor(poster, "N", nullptr, 2);
  registerFor(named, "N", "o", 2);
  registerFor(anyName, nullptr, nullptr, 1);
  registerFor(other, "M", nullptr, 4);
  registerFor(otherObject, "N", "p", 2);
  post(poster, "N", "o", false, "user info");
  Received got = receiveOn(named, 0);
  ASSERT_TRUE(got.arrived);
  EXPECT_EQ(got.name, "N");
  EXPECT_EQ(got.object, "o");
  EXPECT_EQ(got.data, "user info");
  EXPECT_EQ(got.status, 2u);
  EXPECT_EQ(drain(poster), Strings{"N/o/2"});
  EXPECT_EQ(drain(anyName), Strings{"N/o/2"});
  EXPECT_EQ(drain(other), Strings{});
  EXPECT_EQ(drain(otherObject), Strings{});

  // Without object: registrations for any object only, and it arrives without one.
  post(other, "N", nullptr);
  EXPECT_EQ(drain(poster), Strings{"N/(absent)/2"});
  EXPECT_EQ(drain(named), Strings{});
  EXPECT_EQ(drain(otherObject), Strings{});

  // User information of a page or more travels out of line both ways.
  std::string page(dnc_page_size() + 5, 'u');
  post(other, "N", "o", false, page);
  got = receiveOn(named, 0);
  EXPECT_EQ(got.data, page);
  EXPECT_EQ(drain(poster), Strings{"N/o/2"});

  // A registration with behaviour 0 ends the interest.
  registerFor(named, "N", "o", 0);
  post(poster, "N", "o");
  EXPECT_EQ(drain(named), Strings{});
  EXPECT_EQ(drain(poster), Strings{"N/o/2"});
}

TEST_F(NotificationServer, SuspendedClientsGetPostsByTheirBehaviour) {
  struct Case {
    uint32_t behaviour;
    bool immediate;
    Strings whileSuspended, onResume;
  } cases[] = {
      {1, false, {}, {}},
      {2, false, {}, {"N/a/1", "N/b/1"}},
      {3, false, {}, {"N/a/0", "N/b/0", "N/a/0"}},
      {4, false, {"N/a/2", "N/b/2", "N/a/2"}, {}},
      {1, true, {"N/a/2", "N/b/2", "N/a/2"}, {}},
      {2, true, {"N/a/2", "N/b/2", "N/a/2"}, {}},
  };
  port_t poster = newPort();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.behaviour) + (c.immediate ? " immediate" : ""));
    port_t client = newPort();
    registerFor(client, "N", nullptr, c.behaviour);
    suspend(client, true);
    post(poster, "N", "a", c.immediate, "first");
    post(poster, "N", "b", c.immediate);
    post(poster, "N", "a", c.immediate, "last");
    EXPECT_EQ(drain(client), c.whileSuspended);
    suspend(client, false);
    EXPECT_EQ(drain(client), c.onResume);
    // Coalescing keeps the latest post's data.
    post(poster, "N", "a", c.immediate);
    EXPECT_EQ(drain(client), Strings{"N/a/2"});
    port_deallocate(0, client);
  }
  port_t coalesced = newPort();
  registerFor(coalesced, "N", nullptr, 2);
  suspend(coalesced, true);
  post(poster, "N", "a", false, "first");
  post(poster, "N", "a", false, "last");
  suspend(coalesced, false);
  Received got = receiveOn(coalesced, 0);
  EXPECT_EQ(got.data, "last");
  EXPECT_FALSE(receiveOn(coalesced, 0).arrived);
}

TEST_F(NotificationServer, DeadClientsAreForgottenAndFullOnesLosePosts) {
  port_t dying = newPort(), full = newPort(), reader = newPort();
  registerFor(dying, "N", nullptr, 2);
  registerFor(full, "N", nullptr, 2);
  registerFor(reader, "N", nullptr, 2);
  ASSERT_EQ(port_set_backlog(0, full, 1), KERN_SUCCESS);
  ASSERT_EQ(port_deallocate(0, dying), KERN_SUCCESS);
  EXPECT_EQ(dnc_client_count(), 3u);
  for (int i = 0; i < 3; i++) post(reader, "N", nullptr);
  EXPECT_EQ(dnc_client_count(), 2u);
  EXPECT_EQ(drain(reader).size(), 3u);
  EXPECT_EQ(drain(full).size(), 1u);  // the first filled its queue; the server never waited
  // The full client is still known: once read, it receives again.
  post(reader, "N", nullptr);
  EXPECT_EQ(drain(full), Strings{"N/(absent)/2"});
  EXPECT_EQ(drain(reader), Strings{"N/(absent)/2"});
}

TEST_F(NotificationServer, MalformedMessagesAreLoggedAndDropped) {
  LogCapture log;
  port_t client = newPort();
  registerFor(client, "N", nullptr, 2);
  Built bad(dnc_build_message(DNC_POST, 1, "N", 1, nullptr, 0, "abc", 3));
  const uint32_t cut = --bad.message->msg_size;
  dnc_handle_message(bad.message, 0x400000);
  Built unknown(dnc_build_message(DNC_SUSPEND, 0, nullptr, 0, nullptr, 0, nullptr, 0));
  unknown.message->msg_id = 7;
  dnc_handle_message(unknown.message, 0x400000);
  // A malformed message's out-of-line region is released all the same.
  std::string page(dnc_page_size(), 'p');
  Built outOfLine(dnc_build_message(DNC_POST, 1, "N", 1, nullptr, 0, page.data(), uint32_t(page.size())));
  uint32_t handle = 0;
  memcpy(&handle, reinterpret_cast<uint8_t*>(outOfLine.message) + outOfLine.message->msg_size - 4, 4);
  uint32_t region = msg_ool_register(page.data(), uint32_t(page.size()));
  ASSERT_NE(region, 0u);
  memcpy(reinterpret_cast<uint8_t*>(outOfLine.message) + outOfLine.message->msg_size - 4, &region, 4);
  outOfLine.message->msg_id = DNC_REGISTER;
  dnc_handle_message(outOfLine.message, 0x400000);
  memcpy(reinterpret_cast<uint8_t*>(outOfLine.message) + outOfLine.message->msg_size - 4, &handle, 4);
  void* address = nullptr;
  uint32_t length = 0;
  EXPECT_EQ(msg_ool_region(region, &address, &length), KERN_INVALID_NAME);
  std::vector<std::string> lines = log.taken();
  ASSERT_EQ(lines.size(), 3u);
  std::string expected =
      "distributed notification message 1 of " + std::to_string(cut) + " bytes from task 0x400000 is malformed";
  EXPECT_NE(lines[0].find(expected), std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find("message 7 of 32 bytes"), std::string::npos) << lines[1];
  EXPECT_EQ(drain(client), Strings{});
  post(client, "N", nullptr);
  EXPECT_EQ(drain(client), Strings{"N/(absent)/2"});
}

TEST_F(NotificationServer, RegistrationsPerClientAreBounded) {
  LogCapture log;
  port_t client = newPort();
  for (uint32_t i = 0; i <= DNC_MAX_REGISTRATIONS; i++) registerFor(client, std::to_string(i).c_str(), nullptr, 2);
  std::vector<std::string> lines = log.taken();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("registrations already; one more refused"), std::string::npos) << lines[0];
  post(client, std::to_string(DNC_MAX_REGISTRATIONS).c_str(), nullptr);
  post(client, "0", nullptr);
  EXPECT_EQ(drain(client), Strings{"0/(absent)/2"});
}

TEST_F(NotificationServer, HeldPostsPerClientAreBoundedOldestFirst) {
  LogCapture log;
  port_t poster = newPort(), client = newPort();
  ASSERT_EQ(port_set_backlog(0, client, 16), KERN_SUCCESS);  // the most a port of this process queues
  registerFor(client, "N", nullptr, 3);
  suspend(client, true);
  for (uint32_t i = 0; i < DNC_MAX_HELD_POSTS + 2; i++) post(poster, "N", std::to_string(i).c_str());
  std::vector<std::string> lines = log.taken();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(std::to_string(DNC_MAX_HELD_POSTS) + " posts held for client"), std::string::npos)
      << lines[0];
  suspend(client, false);
  // The two oldest went; the rest go out in order, as many as the queue takes.
  Strings got = drain(client);
  ASSERT_EQ(got.size(), 16u);
  for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(got[i], "N/" + std::to_string(i + 2) + "/0");
}

namespace {

// Messages sent to the server's port; the sender waits while the port's
// queue is full, as a burst from one process would overrun it.
void sendTo(port_t server, int32_t kind, port_t from, uint32_t flags, const char* name) {
  Built b(dnc_build_message(kind, flags, name, name ? uint32_t(strlen(name)) : 0, nullptr, 0, nullptr, 0));
  ASSERT_NE(b.message, nullptr);
  b.message->msg_local_port = from;
  b.message->msg_remote_port = server;
  ASSERT_EQ(msg_send(b.message, 0, 0), SEND_SUCCESS);
}

}  // namespace

TEST(NotificationServerThreads, AClientThatNeverReadsDelaysNoOther) {
  port_t server = newPort();
  std::thread serving(dnc_server_serve, server);
  port_t stalled = newPort(), reader = newPort();
  ASSERT_EQ(port_set_backlog(0, stalled, 1), KERN_SUCCESS);
  sendTo(server, DNC_REGISTER, stalled, 2, "N");
  sendTo(server, DNC_REGISTER, reader, 2, "N");
  constexpr int posts = 20;
  for (int i = 0; i < posts; i++) {
    sendTo(server, DNC_POST, reader, 1, "N");
    Received got = receiveOn(reader, 5000);
    ASSERT_TRUE(got.arrived) << "post " << i;
    EXPECT_EQ(got.name, "N");
  }
  EXPECT_TRUE(receiveOn(stalled, 0).arrived);
  EXPECT_FALSE(receiveOn(stalled, 0).arrived);
  port_deallocate(0, server);
  serving.join();
}

TEST(NotificationServerThreads, TheServiceEntersTheServerUnderItsName) {
  portholdtest::Service service;
  ASSERT_TRUE(service.serving()) << service.all();
  portholdtest::Peer peer;
  ASSERT_NE(peer.connect(), 0u);
  std::string found = peer.ask(std::string("lookup ") + dnc_server_name, "found");
  EXPECT_EQ(found.rfind("found 0 ", 0), 0u) << found;
  EXPECT_NE(found, "found 0 0");
}
