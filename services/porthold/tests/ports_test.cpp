// Ports, port sets and messages within one process: result codes, delivery,
// rights, out-of-line regions, set membership and the special ports.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "services/porthold/fastipc.h"
#include "services/porthold/port_log.h"
#include "services/porthold/tests/log_capture.h"
#include "services/porthold/tests/port_test_support.h"

using namespace porttest;
using Clock = std::chrono::steady_clock;

namespace {

// No service runs in the tests' runtime directory: the first need of one
// says so, once per process. Which test needs it first depends on which
// tests share the process, so the tests below set the line aside, and
// TheFirstNeedOfTheServiceSaysItIsMissingOnce checks it in a fresh process.
const std::string noService = "warning: no port service is running; ports stay within this process";

std::vector<std::string> apartFromNoService(std::vector<std::string> lines) {
  lines.erase(std::remove(lines.begin(), lines.end(), noService), lines.end());
  return lines;
}

// Each case sets up its own ports and answers the call's result, checking
// what else the case promises on the way.
struct ResultCase {
  const char* name;
  int expected;
  std::function<int()> run;
};

int receiveNow(port_t port, uint32_t bufferBytes = 1024, msg_option_t extra = 0) {
  Buffer b(bufferBytes, port);
  return msg_receive(b.header(), RCV_TIMEOUT | extra, 0);
}

const ResultCase resultCases[] = {
    {"a freed slot's name after one reuse", KERN_INVALID_NAME,
     [] {
       port_t old = newPort();
       port_deallocate(0, old);
       port_t reused = newPort();  // the same slot, the next generation
       EXPECT_EQ(reused >> 8, old >> 8);
       EXPECT_NE(reused, old);
       int kind = 0;
       EXPECT_EQ(port_type(0, reused, &kind), KERN_SUCCESS);
       port_deallocate(0, reused);
       return port_type(0, old, &kind);
     }},
    {"a full backlog for the whole send time-out", SEND_TIMED_OUT,
     [] {
       port_t p = newPort();
       EXPECT_EQ(port_set_backlog(0, p, 1), KERN_SUCCESS);
       EXPECT_EQ(sendSimple(p), SEND_SUCCESS);
       Message m(p, 0, 2);
       m.padTo(32);
       auto start = Clock::now();
       int result = msg_send(m.header(), SEND_TIMEOUT, 10);
       EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(10));
       port_deallocate(0, p);
       return result;
     }},
    {"a small buffer with RCV_LARGE keeps the message", RCV_TOO_LARGE,
     [] {
       port_t p = newPort();
       sendSimple(p, 40);
       Buffer small(24, p);
       int result = msg_receive(small.header(), RCV_LARGE | RCV_TIMEOUT, 0);
       EXPECT_EQ(small.header()->msg_size, 40u);
       Buffer large(64, p);
       EXPECT_EQ(msg_receive(large.header(), RCV_TIMEOUT, 0), RCV_SUCCESS);
       EXPECT_EQ(large.header()->msg_size, 40u);
       port_deallocate(0, p);
       return result;
     }},
    {"a small buffer without RCV_LARGE loses the message", RCV_TOO_LARGE,
     [] {
       port_t p = newPort();
       sendSimple(p, 40);
       int result = receiveNow(p, 24);
       EXPECT_EQ(receiveNow(p), RCV_TIMED_OUT);
       port_deallocate(0, p);
       return result;
     }},
    {"receiving on a port that is in a set", RCV_INVALID_PORT,
     [] {
       port_t p = newPort(), s = 0;
       port_set_allocate(0, &s);
       port_set_add(0, s, p);
       int result = receiveNow(p);
       port_deallocate(0, p);
       port_set_deallocate(0, s);
       return result;
     }},
    {"a backlog of 17", KERN_INVALID_ARGUMENT,
     [] {
       port_t p = newPort();
       int result = port_set_backlog(0, p, 17);
       port_deallocate(0, p);
       return result;
     }},
    {"a port added to a set while a thread waits on it", RCV_PORT_CHANGE,
     [] {
       port_t p = newPort(), s = 0;
       port_set_allocate(0, &s);
       std::atomic<int> result{1};
       std::thread waiter([&] {
         Buffer b(1024, p);
         result = msg_receive(b.header(), RCV_TIMEOUT, 5000);
       });
       // Wait until the receiver sleeps on the port.
       for (;;) {
         mutex_lock(&portLibraryLock);
         port_record* r = __portinfo_for_port(p);
         bool waiting = r->users > 0;
         __portinfo_release(r);
         mutex_unlock(&portLibraryLock);
         if (waiting) break;
         std::this_thread::sleep_for(std::chrono::milliseconds(1));
       }
       port_set_add(0, s, p);
       waiter.join();
       port_deallocate(0, p);
       port_set_deallocate(0, s);
       return result.load();
     }},
    {"a receive right cannot be flattened", SEND_INVALID_PORT,
     [] {
       LogCapture log;
       port_t mine = newPort();
       port_t theirs = foreignPort(0x600001);
       Message m(theirs, 0, 3);
       m.ports(MSG_TYPE_PORT_ALL, {mine});
       int result = msg_send(m.header(), 0, 0);
       EXPECT_EQ(apartFromNoService(log.taken()),
                 std::vector<std::string>{"warning: can't transfer receive rights for port " + std::to_string(mine)});
       port_deallocate(0, mine);
       port_deallocate(0, theirs);
       return result;
     }},
    {"a simple send to another task's port with no service", SEND_INVALID_PORT,
     [] {
       port_t theirs = foreignPort(0x600002);
       int result = sendSimple(theirs);
       port_deallocate(0, theirs);
       return result;
     }},
    {"a send to an unknown port", SEND_INVALID_PORT, [] { return sendSimple(0x7F01); }},
    {"a message shorter than its header", SEND_INVALID_MEMORY,
     [] {
       port_t p = newPort();
       Message m(p, 0, 1);
       m.header()->msg_size = 20;
       int result = msg_send(m.header(), 0, 0);
       port_deallocate(0, p);
       return result;
     }},
    {"an item running past the message", SEND_INVALID_MEMORY,
     [] {
       port_t p = newPort();
       Message m(p, 0, 1);
       m.inlineWords({1, 2, 3});
       m.header()->msg_size -= 4;
       int result = msg_send(m.header(), 0, 0);
       port_deallocate(0, p);
       return result;
     }},
    {"an out-of-line handle the table does not know", SEND_INVALID_MEMORY,
     [] {
       port_t p = newPort();
       Message m(p, 0, 1);
       m.outOfLine(0x7FFFFFF0, 8, false);
       int result = msg_send(m.header(), 0, 0);
       EXPECT_EQ(receiveNow(p), RCV_TIMED_OUT);  // nothing was queued
       port_deallocate(0, p);
       return result;
     }},
    {"a region shorter than its item", SEND_INVALID_MEMORY,
     [] {
       port_t p = newPort();
       char bytes[4] = {};
       uint32_t handle = msg_ool_register(bytes, sizeof bytes);
       Message m(p, 0, 1);
       m.outOfLine(handle, 8, false);
       int result = msg_send(m.header(), 0, 0);
       msg_ool_release(handle);
       port_deallocate(0, p);
       return result;
     }},
    {"another task", KERN_INVALID_TASK, [] { port_t p; return port_allocate(1, &p); }},
    {"no result pointer", KERN_INVALID_ADDRESS, [] { return port_allocate(0, nullptr); }},
    {"deallocating a set as a port", KERN_INVALID_ARGUMENT,
     [] {
       port_t s = 0;
       port_set_allocate(0, &s);
       int result = port_deallocate(0, s);
       port_set_deallocate(0, s);
       return result;
     }},
    {"removing a port that is in no set", KERN_NOT_IN_SET,
     [] {
       port_t p = newPort();
       int result = port_set_remove(0, p);
       port_deallocate(0, p);
       return result;
     }},
    {"a set as the notify port", KERN_NOT_RECEIVER,
     [] {
       port_t s = 0;
       port_set_allocate(0, &s);
       int result = task_set_notify_port(0, s);
       port_set_deallocate(0, s);
       return result;
     }},
    {"an unknown notify port", KERN_INVALID_VALUE, [] { return task_set_notify_port(0, 0x7F02); }},
    {"set status", KERN_FAILURE, [] { return port_set_status(0, 0, nullptr, nullptr); }},
    {"a send waiting for room when the port dies", SEND_INVALID_PORT,
     [] {
       port_t p = newPort();
       port_set_backlog(0, p, 1);
       sendSimple(p);
       std::thread killer([p] {
         std::this_thread::sleep_for(std::chrono::milliseconds(5));
         port_deallocate(0, p);
       });
       int result = sendSimple(p);
       killer.join();
       return result;
     }},
    {"a full port table", KERN_RESOURCE_SHORTAGE,
     [] {
       std::vector<port_t> ports;
       port_t p = 1;
       int result;
       while ((result = port_allocate(0, &p)) == KERN_SUCCESS) ports.push_back(p);
       EXPECT_EQ(p, 0u);
       EXPECT_GE(ports.size(), 15000u);
       EXPECT_LT(ports.size(), 16000u);  // slot 0 is never a port
       for (port_t q : ports) port_deallocate(0, q);
       return result;
     }},
    {"receiving without a message", RCV_INVALID_MEMORY, [] { return msg_receive(nullptr, 0, 0); }},
    {"receiving on an unknown port", RCV_INVALID_PORT, [] { return receiveNow(0x7F03); }},
    {"receiving on a receive port that dies meanwhile", RCV_INVALID_PORT,
     [] {
       port_t p = newPort();
       std::thread killer([p] {
         std::this_thread::sleep_for(std::chrono::milliseconds(5));
         port_deallocate(0, p);
       });
       Buffer b(1024, p);
       int result = msg_receive(b.header(), 0, 0);
       killer.join();
       return result;
     }},
};

}  // namespace

TEST(Ports, ResultCodes) {
  for (const ResultCase& c : resultCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.run(), c.expected);
  }
}

TEST(Ports, TheBootstrapPortNeedsTheServiceAndWarnsOnce) {
  LogCapture log;
  port_t port = 1;
  EXPECT_EQ(task_get_special_port(0, TASK_BOOTSTRAP_PORT, &port), KERN_FAILURE);
  EXPECT_EQ(apartFromNoService(log.taken()), std::vector<std::string>{"warning: can't connect to the bootstrap server"});
  EXPECT_EQ(bootstrap_look_up(bootstrap_port, "svc", &port), KERN_FAILURE);
  EXPECT_EQ(port, 0u);
  EXPECT_EQ(log.taken().size(), 1u);
  EXPECT_EQ(netname_look_up(name_server_port, "", "svc", &port), KERN_FAILURE);
  EXPECT_EQ(log.taken(), std::vector<std::string>{"warning: error connecting to bootstrap server"});
}

// In a process of its own (the death test's child runs only this test), so
// that no earlier test has needed the service yet.
TEST(PortsDeathTest, TheFirstNeedOfTheServiceSaysItIsMissingOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        LogCapture log;
        port_t port = 1;
        task_get_special_port(0, TASK_BOOTSTRAP_PORT, &port);
        task_get_special_port(0, TASK_BOOTSTRAP_PORT, &port);
        std::vector<std::string> lines = log.taken();
        _exit(int(std::count(lines.begin(), lines.end(), noService)));
      },
      testing::ExitedWithCode(1), "");
}

// Whether a forked child exited with 0 within 5 s; one that hangs is killed.
bool childSucceeds(pid_t child) {
  int status = -1;
  for (auto end = Clock::now() + std::chrono::seconds(5); Clock::now() < end;) {
    if (waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return false;
}

// A fork while another thread holds the port library's lock (as a reader
// thread does while it delivers a packet) must not leave the child's copy
// locked: the child would hang at its first port call.
TEST(PortFork, AChildCanUsePortsWhateverAnotherThreadHeldAtTheFork) {
  LogCapture log;  // the try for the service below says there is none
  port_t special = 1;
  task_get_special_port(0, TASK_BOOTSTRAP_PORT, &special);
  // The holder is detached, and waited for through released: the child
  // gets a copy of it that it can never join, which ThreadSanitizer would
  // report as a leaked thread at the child's exit.
  std::atomic<bool> held{false}, released{false};
  std::thread([&] {
    mutex_lock(&portLibraryLock);
    held = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    mutex_unlock(&portLibraryLock);
    released = true;
  }).detach();
  while (!held) std::this_thread::yield();
  pid_t child = fork();
  if (child == 0) {
    port_t port = 0;
    _exit(port_allocate(0, &port) == KERN_SUCCESS ? 0 : 1);
  }
  while (!released) std::this_thread::yield();
  EXPECT_TRUE(childSucceeds(child)) << "the child hung or failed";
}

// The same for the locks the child meets next: the transports' handle
// table, which a reader enters on every read and the port client's fork
// handler in the child, and the log. A thread keeps entering one while the
// test forks; the child enters it too.
struct BusyAtFork {
  const char* label;
  void (*call)();
};

const BusyAtFork busyAtFork[] = {
    {"the handle table", [] { __fastipc_forget(0); }},
    {"the log", [] { __mach_warning("busy at a fork"); }},
};

TEST(PortFork, AChildCanUseTheHandleTableAndTheLogWhateverAnotherThreadDidAtTheFork) {
  mach_log_target before = __mach_set_log_target(__mach_log_none);
  for (const BusyAtFork& busy : busyAtFork) {
    SCOPED_TRACE(busy.label);
    // Detached and waited for through done, as above.
    std::atomic<bool> stop{false}, done{false};
    std::thread([&] {
      while (!stop) busy.call();
      done = true;
    }).detach();
    int forks = 0, hung = 0;
    for (; forks < 50 && !hung; forks++) {
      pid_t child = fork();
      if (child == 0) {
        busy.call();
        _exit(0);
      }
      hung += !childSucceeds(child);
    }
    stop = true;
    while (!done) std::this_thread::yield();
    EXPECT_EQ(hung, 0) << "child " << forks << " of 50 hung or failed";
  }
  __mach_set_log_target(before);
}

TEST(Messages, DeliveryExchangesThePortFieldsAndCarriesRights) {
  port_t service = newPort(), reply = newPort(), carried = newPort();
  Message m(service, reply, 77);
  m.inlineWords({0xA, 0xB}).ports(MSG_TYPE_PORT, {carried, 0});
  ASSERT_EQ(msg_send(m.header(), 0, 0), SEND_SUCCESS);

  Buffer b(1024, service);
  ASSERT_EQ(msg_receive(b.header(), 0, 0), RCV_SUCCESS);
  EXPECT_EQ(b.header()->msg_local_port, service);
  EXPECT_EQ(b.header()->msg_remote_port, reply);
  EXPECT_EQ(b.header()->msg_id, 77);
  EXPECT_EQ(b.header()->msg_size, m.header()->msg_size);
  std::vector<uint32_t> body(b.words.begin() + 6, b.words.begin() + m.words.size());
  std::vector<uint32_t> sent(m.words.begin() + 6, m.words.end());
  EXPECT_EQ(body, sent);  // the carried right arrives under its name, in this process
  int kind = 0;
  EXPECT_EQ(port_type(0, body[4], &kind), KERN_SUCCESS);
  EXPECT_EQ(kind, PORT_KIND_RECEIVE);

  // A right whose port dies while queued arrives as the null port.
  Message again(service, reply, 78);
  again.ports(MSG_TYPE_PORT, {carried});
  ASSERT_EQ(msg_send(again.header(), 0, 0), SEND_SUCCESS);
  port_deallocate(0, carried);
  port_deallocate(0, reply);
  Buffer b2(1024, service);
  ASSERT_EQ(msg_receive(b2.header(), 0, 0), RCV_SUCCESS);
  EXPECT_EQ(b2.words[7], 0u);
  EXPECT_EQ(b2.header()->msg_remote_port, 0u);
  port_deallocate(0, service);
}

TEST(Messages, OutOfLineDataArrivesWholeWithAndWithoutTheDeallocateBit) {
  port_t p = newPort();
  const uint32_t length = 10000;
  std::vector<uint8_t> kept(length);
  for (uint32_t i = 0; i < length; i++) kept[i] = static_cast<uint8_t>(i * 7);
  uint32_t keptHandle = msg_ool_register(kept.data(), length);

  void* given = nullptr;
  ASSERT_EQ(vm_allocate(0, &given, length, 1), KERN_SUCCESS);
  memset(given, 0x5A, length);
  uint32_t givenHandle = msg_ool_register(given, length);

  Message m(p, 0, 5);
  m.outOfLine(keptHandle, length, false).outOfLine(givenHandle, length, true).outOfLine(0, 0, false);
  ASSERT_EQ(msg_send(m.header(), 0, 0), SEND_SUCCESS);
  kept[0] = 0xFF;  // the sender's own bytes change after the send

  Buffer b(1024, p);
  ASSERT_EQ(msg_receive(b.header(), 0, 0), RCV_SUCCESS);
  uint32_t copyHandle = b.words[9], handedHandle = b.words[13];
  EXPECT_NE(copyHandle, keptHandle);
  EXPECT_EQ(b.words[17], 0u);  // an empty part stays empty
  void* address = nullptr;
  uint32_t got = 0;
  ASSERT_EQ(msg_ool_region(copyHandle, &address, &got), KERN_SUCCESS);
  ASSERT_EQ(got, length);
  EXPECT_EQ(static_cast<uint8_t*>(address)[0], 0);
  EXPECT_EQ(memcmp(static_cast<uint8_t*>(address) + 1, kept.data() + 1, length - 1), 0);
  ASSERT_EQ(msg_ool_region(handedHandle, &address, &got), KERN_SUCCESS);
  EXPECT_EQ(address, given);  // the sender's memory itself
  EXPECT_EQ(static_cast<uint8_t*>(address)[length - 1], 0x5A);

  EXPECT_EQ(msg_ool_release(copyHandle), KERN_SUCCESS);
  EXPECT_EQ(msg_ool_release(handedHandle), KERN_SUCCESS);  // frees the handed-over pages
  EXPECT_EQ(msg_ool_release(handedHandle), KERN_INVALID_NAME);
  EXPECT_EQ(msg_ool_release(keptHandle), KERN_SUCCESS);
  port_deallocate(0, p);
}

TEST(Messages, MessagesLeftInADeallocatedPortFreeTheirRegions) {
  port_t p = newPort();
  char bytes[16] = "region";
  uint32_t handle = msg_ool_register(bytes, sizeof bytes);
  Message m(p, p, 1);  // its own reply port: the queue refers to the port itself
  m.outOfLine(handle, sizeof bytes, false);
  ASSERT_EQ(msg_send(m.header(), 0, 0), SEND_SUCCESS);
  port_deallocate(0, p);  // the copy goes with the queue; ASan reports a leak otherwise
  int kind;
  EXPECT_EQ(port_type(0, p, &kind), KERN_INVALID_NAME);
  msg_ool_release(handle);
}

TEST(PortSets, AddAgainAndRemoveOnceKeepMembershipPerSet) {
  port_t p = newPort(), a = 0, b = 0;
  port_set_allocate(0, &a);
  port_set_allocate(0, &b);
  EXPECT_EQ(port_set_add(0, a, p), KERN_SUCCESS);
  EXPECT_EQ(port_set_add_again(0, b, p), KERN_SUCCESS);

  sendSimple(p, 32, 10);
  Buffer fromA(1024, a);
  ASSERT_EQ(msg_receive(fromA.header(), RCV_TIMEOUT, 0), RCV_SUCCESS);
  EXPECT_EQ(fromA.header()->msg_local_port, p);  // the member that received
  EXPECT_EQ(fromA.header()->msg_id, 10);

  EXPECT_EQ(port_set_remove_once(0, a, p), KERN_SUCCESS);
  EXPECT_EQ(port_set_remove_once(0, a, p), KERN_NOT_IN_SET);
  sendSimple(p, 32, 11);
  EXPECT_EQ(receiveNow(a), RCV_TIMED_OUT);
  Buffer fromB(1024, b);
  ASSERT_EQ(msg_receive(fromB.header(), RCV_TIMEOUT, 0), RCV_SUCCESS);
  EXPECT_EQ(fromB.header()->msg_id, 11);

  // port_set_add moves the port: it leaves b for a.
  EXPECT_EQ(port_set_add(0, a, p), KERN_SUCCESS);
  port_t set;
  int count, backlog, owner, receiver;
  EXPECT_EQ(port_status(0, p, &set, &count, &backlog, &owner, &receiver), KERN_SUCCESS);
  EXPECT_EQ(set, a);
  EXPECT_EQ(backlog, 5);
  EXPECT_EQ(owner, 1);
  EXPECT_EQ(port_set_remove(0, p), KERN_SUCCESS);
  EXPECT_EQ(port_set_remove(0, p), KERN_NOT_IN_SET);

  // A set answers for the last member with a message.
  port_t q = newPort();
  port_set_add(0, a, p);
  port_set_add(0, a, q);
  sendSimple(p, 32, 20);
  sendSimple(q, 32, 21);
  Buffer first(1024, a);
  ASSERT_EQ(msg_receive(first.header(), RCV_TIMEOUT, 0), RCV_SUCCESS);
  EXPECT_EQ(first.header()->msg_id, 21);
  port_set_deallocate(0, a);  // its members leave it
  EXPECT_EQ(receiveNow(p), RCV_SUCCESS);
  port_set_deallocate(0, b);
  port_deallocate(0, p);
  port_deallocate(0, q);
}

TEST(PortSets, HandleAndMessageQueueMembersWakeASetReceive) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  port_t handle = 0, msgq = 0, set = 0;
  ASSERT_EQ(port_handle_allocate(0, fds[0], &handle), KERN_SUCCESS);
  ASSERT_EQ(port_msgq_allocate(0, 0xff, &msgq), KERN_SUCCESS);
  port_set_allocate(0, &set);
  port_set_add(0, set, handle);
  port_set_add(0, set, msgq);

  EXPECT_EQ(receiveNow(set), RCV_TIMED_OUT);
  char byte = 1;
  ASSERT_EQ(write(fds[1], &byte, 1), 1);
  Buffer b(1024, set);
  ASSERT_EQ(msg_receive(b.header(), RCV_TIMEOUT, 1000), RCV_SUCCESS);
  EXPECT_EQ(b.header()->msg_local_port, handle);
  ASSERT_EQ(read(fds[0], &byte, 1), 1);

  _cthread_ui_event_post(cthread_self());
  Buffer u(1024, set);
  ASSERT_EQ(msg_receive(u.header(), RCV_TIMEOUT, 1000), RCV_SUCCESS);
  EXPECT_EQ(u.header()->msg_local_port, msgq);
  _cthread_ui_event_clear(cthread_self());

  // Used directly, a handle port answers once its descriptor is readable.
  port_set_remove(0, handle);
  EXPECT_EQ(receiveNow(handle), RCV_TIMED_OUT);
  ASSERT_EQ(write(fds[1], &byte, 1), 1);
  EXPECT_EQ(receiveNow(handle), RCV_SUCCESS);

  port_set_deallocate(0, set);
  port_deallocate(0, handle);
  port_deallocate(0, msgq);
  close(fds[0]);
  close(fds[1]);
}

TEST(Messages, RpcSendsWithType256AndReceivesTheReply) {
  port_t service = newPort(), reply = newPort();
  std::thread server([service] {
    Buffer request(1024, service);
    ASSERT_EQ(msg_receive(request.header(), 0, 0), RCV_SUCCESS);
    EXPECT_EQ(request.header()->msg_type, 0x100u);
    Message answer(request.header()->msg_remote_port, 0, request.header()->msg_id + 100);
    answer.padTo(40);
    EXPECT_EQ(msg_send(answer.header(), 0, 0), SEND_SUCCESS);
  });
  Buffer call(1024, 0);
  Message m(service, reply, 5);
  m.padTo(32);
  memcpy(call.words.data(), m.words.data(), m.words.size() * 4);
  ASSERT_EQ(msg_rpc(call.header(), RCV_TIMEOUT, 1024, 0, 5000), RCV_SUCCESS);
  EXPECT_EQ(call.header()->msg_id, 105);
  EXPECT_EQ(call.header()->msg_local_port, reply);
  EXPECT_EQ(call.header()->msg_size, 40u);
  server.join();
  port_deallocate(0, service);
  port_deallocate(0, reply);
}

TEST(Messages, EightSendersAndTwoSetReceiversDeliverEveryMessageOnce) {
  constexpr int senders = 8, perSender = 500, total = senders * perSender;
  port_t p = newPort(), set = 0;
  port_set_backlog(0, p, 16);
  port_set_allocate(0, &set);
  port_set_add(0, set, p);
  std::vector<std::atomic<int>> seen(total);
  std::atomic<int> received{0};
  std::vector<std::thread> threads;
  for (int r = 0; r < 2; r++) {
    threads.emplace_back([&] {
      while (received.load() < total) {
        Buffer b(1024, set);
        int result = msg_receive(b.header(), RCV_TIMEOUT, 50);
        if (result == RCV_TIMED_OUT) continue;
        ASSERT_EQ(result, RCV_SUCCESS);
        seen[b.words[7]]++;
        received++;
      }
    });
  }
  for (int s = 0; s < senders; s++) {
    threads.emplace_back([&, s] {
      for (int i = 0; i < perSender; i++) {
        Message m(p, 0, s);
        m.inlineWords({static_cast<uint32_t>(s * perSender + i)});
        ASSERT_EQ(msg_send(m.header(), 0, 0), SEND_SUCCESS);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(received.load(), total);
  for (int i = 0; i < total; i++) ASSERT_EQ(seen[i].load(), 1) << i;
  port_set_deallocate(0, set);
  port_deallocate(0, p);
}
