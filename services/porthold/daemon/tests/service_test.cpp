// The service with clients in other processes: the test's own raw tasks
// speak the protocol byte by byte, started peers use the port library.
#include <gtest/gtest.h>

#include <functional>

#include "services/porthold/daemon/tests/porthold_test_support.h"

using namespace portholdtest;
using namespace porthold;

namespace {

// After this, every request written before it has been handled.
void settle(RawTask& task) { ASSERT_NE(task.lookup(task.id()), 0u); }

// Notices on the channel, by code; settle first.
std::vector<Packet> drain(Channel& channel) {
  std::vector<Packet> out;
  while (channel.waiting()) out.push_back(channel.next());
  return out;
}

// Each test has a service of its own.
class PortServiceThreads : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(service.serving()) << service.all(); }
  Service service;
};

}  // namespace

TEST_F(PortServiceThreads, ConnectLookupAndUnknownRequests) {
  RawTask a("a1");
  Packet reply = a.connect();
  EXPECT_EQ(reply.size(), connectReplySize);
  EXPECT_EQ(reply.sender, service.pid());
  EXPECT_EQ(reply.at(codeAt), connected);
  EXPECT_EQ(reply.at(24), 0x400000u);
  uint32_t bootstrap = reply.at(28);
  EXPECT_NE(bootstrap, 0u);
  EXPECT_EQ(bootstrap & taskMask, 0u);  // a port of the service, task 0

  size_t descriptors = service.descriptors();
  RawTask old("old2");
  reply = old.connect(2);
  EXPECT_EQ(reply.at(codeAt), badVersion);
  EXPECT_EQ(reply.at(24), 0u);
  EXPECT_EQ(reply.at(28), 0u);
  EXPECT_FALSE(service.waitFor("incompatible version; connection refused from process").empty());
  EXPECT_EQ(service.descriptorsOnceAt(descriptors), descriptors);  // the refused channels are closed

  // The refused connection took no ID: the next one gets the one after a's.
  RawTask b("b3");
  EXPECT_EQ(b.connect().at(24), 0x600000u);

  // A lookup answers the request as sent, with the status and the name.
  Packet lookup = a.request(lookupRequest, b.id());
  lookup[40] = 0xDEADBEEF;
  a.write(lookup);
  Packet found = a.control().next();
  ASSERT_EQ(found.size(), lookupSize);
  EXPECT_EQ(found.at(codeAt), porthold::found);
  EXPECT_EQ(found.at(argAt), b.id());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(found.words.data()) + 28), "b3");
  lookup[argAt] = 0x800000;
  a.write(lookup);
  Packet missing = a.control().next();
  EXPECT_EQ(missing.at(codeAt), notFound);
  EXPECT_EQ(missing.at(40), 0xDEADBEEFu);

  // The asker watches the task it looked up, even one that did not exist yet.
  {
    Peer late;
    ASSERT_EQ(late.connect(), 0x800000u);
    late.signal(SIGKILL);
    Packet notice = a.data().next();
    EXPECT_EQ(notice.at(codeAt), taskDied);
    EXPECT_EQ(notice.at(argAt), 0x800000u);
    EXPECT_EQ(notice.size(), noticeSize);
  }

  Packet unknown(28);
  unknown[codeAt] = 5;
  a.write(unknown);
  EXPECT_FALSE(service.waitFor("warning: tossing unknown request 5").empty());
}

TEST_F(PortServiceThreads, DeathNoticesOfPortsAndTasks) {
  RawTask a("a1");
  ASSERT_EQ(a.connect().at(codeAt), connected);

  // Tracked twice and ignored once, then destroyed: one notice 7.
  Peer owner;
  ASSERT_NE(owner.connect(), 0u);
  auto [name, global] = owner.port();
  ASSERT_NE(global & taskMask, 0u);
  for (uint32_t code : {trackRequest, trackRequest, ignoreRequest}) a.write(a.request(code, global));
  settle(a);
  owner.ask("deallocate " + std::to_string(name), "deallocated");
  Packet notice = a.data().next();
  EXPECT_EQ(notice.at(codeAt), portDied);
  EXPECT_EQ(notice.at(argAt), global);
  EXPECT_EQ(notice.sender, service.pid());
  settle(a);
  EXPECT_EQ(drain(a.data()).size(), 0u);

  // The holder of a port of a task that is killed hears of the task alone.
  Peer doomed;
  uint32_t doomedTask = doomed.connect();
  ASSERT_NE(doomedTask, 0u);
  uint32_t doomedPort = doomed.port().second;
  a.write(a.request(trackRequest, doomedPort));
  settle(a);
  doomed.signal(SIGKILL);
  notice = a.data().next();
  EXPECT_EQ(notice.at(codeAt), taskDied);
  EXPECT_EQ(notice.at(argAt), doomedTask);
  EXPECT_TRUE(eventually([&] { return a.lookup(doomedTask) == notFound; }));
  EXPECT_EQ(drain(a.data()).size(), 0u);

  // A client that ends right after connecting is cleaned up.
  Peer brief;
  uint32_t briefTask = brief.connect();
  ASSERT_NE(briefTask, 0u);
  brief.send("exit");
  EXPECT_TRUE(eventually([&] { return a.lookup(briefTask) == notFound; }));
  std::string channel = fastipctest::runtimeDirectory() + "/" + brief.channel();
  EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(channel); }));
}

TEST_F(PortServiceThreads, MessagesWithDataAndRightsPassBetweenProcesses) {
  Peer server, client;
  // A receive right leaving the process connects it first: its ID is the task's.
  auto [served, global] = server.port();
  uint32_t serverTask = server.connect();
  ASSERT_NE(serverTask, 0u);
  EXPECT_EQ(global & taskMask, serverTask);
  ASSERT_NE(client.connect(), 0u);
  std::string held = client.ask("hold " + std::to_string(global), "held ");
  ASSERT_FALSE(held.empty());
  client.send("notify");
  client.send("rpc " + held.substr(5));
  EXPECT_EQ(server.ask("serve " + std::to_string(served), "served"), "served 500 11 22 out of line");
  EXPECT_FALSE(server.waitFor("answered").empty()) << server.all() << service.all();
  EXPECT_EQ(client.waitFor("answer "), "answer 501 33") << client.all();

  // A child made by fork is a task of its own; the parent's connection stays.
  std::string child = server.ask("fork", "child task ");
  ASSERT_FALSE(child.empty()) << server.all();
  EXPECT_NE(child, "child task 0x0");
  EXPECT_NE(strtoul(child.c_str() + 11, nullptr, 16), serverTask);
  EXPECT_FALSE(server.waitFor("forked").empty());
  client.send("rpc " + held.substr(5));
  EXPECT_EQ(server.ask("serve " + std::to_string(served), "served"), "served 500 11 22 out of line");
  EXPECT_EQ(client.waitFor("answer "), "answer 501 33") << client.all();

  // The port's death reaches the holder's notify port.
  server.ask("deallocate " + std::to_string(served), "deallocated");
  EXPECT_EQ(client.waitFor("died "), "died " + held.substr(5)) << client.all();
}

namespace {

// One forgery: what it does, and the warning it must draw from whom.
struct Forgery {
  const char* label;
  std::function<void(RawTask& forger, uint32_t victim, Peer& victimPeer, uint32_t forgersPort)> act;
  const char* warning;
  bool fromVictim;  // the victim's library refuses it, not the service
};

Packet raw(uint32_t code, uint32_t argument) {
  Packet p(lookupSize);
  p[codeAt] = code;
  p[argAt] = argument;
  return p;
}

const Forgery forgeries[] = {
    {"track for another task",
     [](RawTask& f, uint32_t v, Peer&, uint32_t port) { f.write(f.request(trackRequest, port, v)); },
     "request 3 from process", false},
    {"ignore for another task",
     [](RawTask& f, uint32_t v, Peer&, uint32_t port) { f.write(f.request(ignoreRequest, port, v)); },
     "request 4 from process", false},
    {"lookup for another task",
     [](RawTask& f, uint32_t v, Peer&, uint32_t) { f.write(f.request(lookupRequest, f.id(), v)); },
     "request 2 from process", false},
    {"destroyed for another task's port",
     [](RawTask& f, uint32_t v, Peer&, uint32_t) {
       f.write(f.request(trackRequest, v | 5));
       f.write(f.request(destroyedRequest, v | 5));
     },
     "may not destroy port", false},
    {"connect for another process",
     [](RawTask&, uint32_t, Peer& victim, uint32_t) {
       RawTask other("other");
       EXPECT_EQ(other.connect(protocolVersion, victim.pid(), 300ms).size(), 0u);
     },
     "asks to connect process", false},
    {"name ../x", [](RawTask& f, uint32_t, Peer&, uint32_t) { f.write(RawTask::connectRequest("../x", 3, getpid())); },
     "bad channel name", false},
    {"name a/b", [](RawTask& f, uint32_t, Peer&, uint32_t) { f.write(RawTask::connectRequest("a/b", 3, getpid())); },
     "bad channel name", false},
    {"name of 31 characters",
     [](RawTask& f, uint32_t, Peer&, uint32_t) { f.write(RawTask::connectRequest(std::string(31, 'n'), 3, getpid())); },
     "bad channel name", false},
    {"a live task's name",
     [](RawTask& f, uint32_t, Peer& victim, uint32_t) {
       f.write(RawTask::connectRequest(victim.channel(), 3, getpid()));
     },
     "in use; refusing connection", false},
    {"a notice straight to a client",
     [](RawTask&, uint32_t, Peer& victim, uint32_t port) {
       Packet notice = raw(taskDied, port & taskMask);
       notice.words.resize(noticeSize / 4);
       notice[sizeAt] = noticeSize;
       fastipc_handle h = __fastipc_connect(victim.channel().c_str());
       __fastipc_write(h, notice.words.data(), notice.size());
       __fastipc_close(h);
     },
     "dropping a notice from process", true},
    {"a lookup reply straight to a client",
     [](RawTask&, uint32_t, Peer& victim, uint32_t) {
       Packet reply = raw(porthold::found, 0x400000);
       reply[sizeAt] = lookupSize;
       fastipc_handle h = __fastipc_connect(victim.controlChannel().c_str());
       __fastipc_write(h, reply.words.data(), reply.size());
       __fastipc_close(h);
     },
     "dropping a reply from process", true},
};

}  // namespace

TEST_F(PortServiceThreads, ForgedRequestsAreRefused) {
  RawTask forger("forger");
  ASSERT_EQ(forger.connect().at(codeAt), connected);
  Peer victim;
  uint32_t victimTask = victim.connect();
  ASSERT_NE(victimTask, 0u);
  // The victim holds a port of the forger's: were the forger believed, the
  // victim would hear of it.
  uint32_t forgersPort = forger.id() | 7;
  victim.ask("hold " + std::to_string(forgersPort), "held ");
  victim.send("notify");
  settle(forger);
  size_t descriptors = service.descriptors();
  for (const Forgery& f : forgeries) {
    SCOPED_TRACE(f.label);
    f.act(forger, victimTask, victim, forgersPort);
    Program& refuser = f.fromVictim ? static_cast<Program&>(victim) : service;
    EXPECT_FALSE(refuser.waitFor(f.warning).empty()) << refuser.all();
    settle(forger);
    EXPECT_EQ(drain(forger.data()).size(), 0u);
    EXPECT_EQ(drain(forger.control()).size(), 0u);
    EXPECT_EQ(service.descriptorsOnceAt(descriptors), descriptors);  // a refusal leaves nothing open
    EXPECT_EQ(forger.lookup(victimTask), porthold::found);
  }
  EXPECT_EQ(victim.count("died"), 0u);
  // Neither the forger's nor the victim's tracking changed: the victim still
  // holds the forger's port, and hears when it is destroyed.
  forger.write(forger.request(destroyedRequest, forgersPort));
  EXPECT_FALSE(victim.waitFor("died ").empty()) << victim.all();
}
