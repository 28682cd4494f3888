// Flattened messages: the round trip through the packet form, the checks
// that drop malformed packets, the cap on queued messages from other
// processes, and the service's notices 7 and 8.
#include <gtest/gtest.h>

#include <cstring>

#include "services/porthold/message_copy.h"
#include "services/porthold/port_notices.h"
#include "services/porthold/tests/log_capture.h"
#include "services/porthold/tests/port_test_support.h"

using namespace porttest;

namespace {

std::vector<uint8_t> flatten(Message& m) {
  mutex_lock(&portLibraryLock);
  port_record* destination = __portinfo_for_port(m.header()->msg_remote_port);
  uint8_t* packet = nullptr;
  uint32_t length = 0;
  int result = __serialize_mach_message(m.header(), destination, &packet, &length);
  __portinfo_release(destination);
  mutex_unlock(&portLibraryLock);
  EXPECT_EQ(result, 0);
  std::vector<uint8_t> out(packet, packet + length);
  free(packet);
  return out;
}

uint32_t wordAt(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t w;
  memcpy(&w, bytes.data() + offset, 4);
  return w;
}
void setWordAt(std::vector<uint8_t>& bytes, size_t offset, uint32_t w) { memcpy(bytes.data() + offset, &w, 4); }

std::vector<uint8_t> notice(uint32_t code, uint32_t subject) {
  std::vector<uint8_t> packet(28, 0);
  setWordAt(packet, 4, 28);
  setWordAt(packet, 20, code);
  setWordAt(packet, 24, subject);
  return packet;
}

int queuedOn(port_t port) {
  port_t set;
  int count = -1, backlog, owner, receiver;
  port_status(0, port, &set, &count, &backlog, &owner, &receiver);
  return count;
}

}  // namespace

TEST(Flattening, RoundTripGivesTheOriginalMessage) {
  port_t destination = newPort(), reply = newPort(), carried = newPort();
  char region[13] = "out-of-line!";
  uint32_t handle = msg_ool_register(region, sizeof region);
  Message m(destination, reply, 42);
  m.inlineWords({1, 2, 3}).outOfLine(handle, sizeof region, false).ports(MSG_TYPE_PORT, {carried, 0}).outOfLine(0, 0, false);
  std::vector<uint8_t> packet = flatten(m);

  uint32_t size = m.header()->msg_size;
  EXPECT_EQ(wordAt(packet, 4), size);
  EXPECT_EQ(packet.size(), size + 16u);  // one part of 13 bytes, rounded to 16
  EXPECT_EQ(memcmp(packet.data() + size, region, sizeof region), 0);
  uint32_t destinationId = wordAt(packet, 12);
  EXPECT_NE(destinationId, 0u);
  EXPECT_NE(wordAt(packet, 16), 0u);
  EXPECT_NE(wordAt(packet, 16), destinationId);

  ASSERT_EQ(__mach_deliver_packet(packet.data(), static_cast<uint32_t>(packet.size())), 0);
  Buffer b(1024, destination);
  ASSERT_EQ(msg_receive(b.header(), RCV_TIMEOUT, 0), RCV_SUCCESS);
  EXPECT_EQ(b.header()->msg_local_port, destination);
  EXPECT_EQ(b.header()->msg_remote_port, reply);
  EXPECT_EQ(b.header()->msg_id, 42);
  ASSERT_EQ(b.header()->msg_size, size);
  std::vector<uint32_t> got(b.words.begin(), b.words.begin() + m.words.size());
  uint32_t receivedHandle = got[13];
  got[13] = m.words[13] = 0;  // the region's handle is the receiver's own
  got[3] = m.words[3];
  got[4] = m.words[4];
  EXPECT_EQ(got, m.words);
  void* address;
  uint32_t length;
  ASSERT_EQ(msg_ool_region(receivedHandle, &address, &length), KERN_SUCCESS);
  EXPECT_EQ(length, sizeof region);
  EXPECT_EQ(memcmp(address, region, sizeof region), 0);
  EXPECT_NE(address, region);
  msg_ool_release(receivedHandle);
  msg_ool_release(handle);
  for (port_t p : {destination, reply, carried}) port_deallocate(0, p);
}

TEST(Flattening, MalformedPacketsAreDroppedWithAWarning) {
  port_t destination = newPort();
  char region[8] = "bytes";
  uint32_t handle = msg_ool_register(region, sizeof region);
  Message m(destination, 0, 1);
  m.inlineWords({7, 8}).outOfLine(handle, sizeof region, false);
  const std::vector<uint8_t> good = flatten(m);
  msg_ool_release(handle);
  const uint32_t size = m.header()->msg_size;  // 24 + 12 + 16

  const struct {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> spoil;
  } cases[] = {
      {"shorter than a header", [](std::vector<uint8_t>& p) { p.resize(20); }},
      {"size below the header", [](std::vector<uint8_t>& p) { setWordAt(p, 4, 16); }},
      {"size past the packet", [](std::vector<uint8_t>& p) { setWordAt(p, 4, static_cast<uint32_t>(p.size()) + 4); }},
      {"an inline count past the body", [](std::vector<uint8_t>& p) { setWordAt(p, 24, 2 | 32u << 8 | 0xFFFu << 16 | MSG_TYPE_INLINE); }},
      {"an out-of-line length past the packet", [size](std::vector<uint8_t>& p) { setWordAt(p, size - 4 - 4, 0x7FFFFFFF); }},
      {"an out-of-line part cut short", [](std::vector<uint8_t>& p) { p.resize(p.size() - 4); }},
      {"a long form cut by the end", [size](std::vector<uint8_t>& p) {
         setWordAt(p, 4, size + 4);
         p.insert(p.begin() + size, {0, 0, 0, 0x20});  // a long-form word with nothing after it
       }},
      {"a port item out of line", [](std::vector<uint8_t>& p) { setWordAt(p, 24, MSG_TYPE_PORT | 32u << 8 | 2u << 16); }},
  };
  LogCapture log;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> packet = good;
    c.spoil(packet);
    EXPECT_EQ(__mach_deliver_packet(packet.data(), static_cast<uint32_t>(packet.size())), SEND_INVALID_MEMORY);
    EXPECT_EQ(queuedOn(destination), 0);
    std::vector<std::string> lines = log.taken();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("warning: dropping a malformed message", 0), 0u) << lines[0];
  }
  std::vector<uint8_t> packet = good;
  EXPECT_EQ(__mach_deliver_packet(packet.data(), static_cast<uint32_t>(packet.size())), 0);
  EXPECT_EQ(queuedOn(destination), 1);
  port_deallocate(0, destination);  // the queued copy and its region go with it
}

TEST(Flattening, MessagesFromOtherProcessesStopAtTheQueueLimitButNoticesDoNot) {
  port_t notify = newPort();
  ASSERT_EQ(task_set_notify_port(0, notify), KERN_SUCCESS);
  Message m(notify, 0, 1);
  m.padTo(32);
  std::vector<uint8_t> packet = flatten(m);
  const int limit = 5 + PORT_REMOTE_QUEUE_LIMIT;  // the backlog and the cap
  for (int i = 0; i < limit; i++) ASSERT_EQ(__mach_deliver_packet(packet.data(), 32), 0);
  LogCapture log;
  EXPECT_EQ(__mach_deliver_packet(packet.data(), 32), KERN_RESOURCE_SHORTAGE);
  EXPECT_EQ(log.taken().size(), 1u);
  EXPECT_EQ(queuedOn(notify), limit);

  // Death notices still reach the full notify port.
  for (uint32_t i = 1; i <= 3; i++) foreignPort(0x400000 | i);
  std::vector<uint8_t> died = notice(8, 0x400000);
  ASSERT_EQ(__mach_deliver_packet(died.data(), 28), 0);
  EXPECT_EQ(queuedOn(notify), limit + 3);
  EXPECT_TRUE(log.taken().empty());
  port_deallocate(0, notify);
}

TEST(Notices, PortAndTaskDeathQueueOneNoticePerPort) {
  port_t notify = newPort();
  ASSERT_EQ(task_set_notify_port(0, notify), KERN_SUCCESS);
  port_t a1 = foreignPort(0x600001), a2 = foreignPort(0x600002), b1 = foreignPort(0x800001);
  port_t mine = newPort();

  std::vector<uint8_t> taskDied = notice(8, 0x600000);
  ASSERT_EQ(__mach_deliver_packet(taskDied.data(), 28), 0);
  std::vector<port_t> dead;
  for (int i = 0; i < 2; i++) {
    Buffer b(64, notify);
    ASSERT_EQ(msg_receive(b.header(), RCV_TIMEOUT, 0), RCV_SUCCESS);
    EXPECT_EQ(b.header()->msg_size, 32u);
    EXPECT_EQ(b.header()->msg_id, 0x41);
    EXPECT_EQ(b.header()->msg_local_port, notify);
    EXPECT_EQ(b.header()->msg_remote_port, 0u);
    EXPECT_EQ(b.words[6], 0x1001200Fu);
    dead.push_back(b.words[7]);
  }
  std::sort(dead.begin(), dead.end());
  EXPECT_EQ(dead, (std::vector<port_t>{std::min(a1, a2), std::max(a1, a2)}));
  int kind;
  EXPECT_EQ(port_type(0, a1, &kind), KERN_INVALID_NAME);
  EXPECT_EQ(port_type(0, b1, &kind), KERN_SUCCESS);
  EXPECT_EQ(port_type(0, mine, &kind), KERN_SUCCESS);
  EXPECT_EQ(queuedOn(notify), 0);

  std::vector<uint8_t> portDied = notice(7, 0x800001);
  ASSERT_EQ(__mach_deliver_packet(portDied.data(), 28), 0);
  Buffer b(64, notify);
  ASSERT_EQ(msg_receive(b.header(), RCV_TIMEOUT, 0), RCV_SUCCESS);
  EXPECT_EQ(b.words[7], b1);
  EXPECT_EQ(port_type(0, b1, &kind), KERN_INVALID_NAME);

  // A notice 7 naming a port of this task is ignored.
  uint32_t mineId = 0;
  {
    PortLibraryLocked lock;
    port_record* r = __portinfo_for_port(mine);
    mineId = __send_portinfo(r, MSG_TYPE_PORT);
    __portinfo_release(r);
  }
  std::vector<uint8_t> forged = notice(7, mineId);
  ASSERT_EQ(__mach_deliver_packet(forged.data(), 28), 0);
  EXPECT_EQ(port_type(0, mine, &kind), KERN_SUCCESS);
  EXPECT_EQ(queuedOn(notify), 0);

  // The task's own ID (0 while unconnected): a loop, and nothing else.
  LogCapture log;
  std::vector<uint8_t> ownDeath = notice(8, 0);
  ASSERT_EQ(__mach_deliver_packet(ownDeath.data(), 28), 0);
  EXPECT_EQ(log.taken(), std::vector<std::string>{"warning: machemul portdeath loop detected."});
  EXPECT_EQ(queuedOn(notify), 0);
  EXPECT_EQ(port_type(0, mine, &kind), KERN_SUCCESS);
  port_deallocate(0, mine);
  port_deallocate(0, notify);
}
