// Requests and replies between a client connection and a server connection
// of one process, on one thread: the waiting client's run loop serves the
// server's port too. Scalars, structures, strings and exceptions travel;
// objects go by reference and come back as themselves; what a peer may
// not ask is refused; invalid proxies and unexported numbers raise.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDate.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRange.h"
#include "keelson/objects/tests/objects_fixtures.h"
#include "keelson/os/KSConnection.h"
#include "keelson/os/KSConnectionPrivate.h"
#include "keelson/os/KSDistantObject.h"
#include "keelson/os/KSDistantObjectPrivate.h"
#include "keelson/os/KSDistributedObjectsStatistics.h"
#include "keelson/os/KSLog.h"
#include "keelson/os/KSPort.h"
#include "keelson/os/KSPortCoder.h"
#include "keelson/os/KSProtocolChecker.h"
#include "keelson/os/KSTypeQualifiers.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"

namespace distant_object_test {

// The object a server vends: answers in kind, raises on request, keeps an
// object a client hands it and messages it back.
struct DOTestService : KSObject {
  KS_CLASS_FACE(DOTestService)
  id kept;
  int deallocs;
};

namespace {

using ks::sel;

int add(DOTestService*, SEL, int a, int b) { return a + b; }
double half(DOTestService*, SEL, double x) { return x / 2; }
KSRange shifted(DOTestService*, SEL, KSRange r, uint32_t by) { return KSRange{r.location + by, r.length}; }
id greet(DOTestService*, SEL, KSString* name) { return ks::format("hello, %@", name); }
void fail(DOTestService*, SEL) { ks::raise(KSInvalidArgumentException, "refused on purpose"); }
void keep(DOTestService* self, SEL, id object) {
  id old = self->kept;
  self->kept = KSRetain(object);
  KSRelease(old);
}
id kept(DOTestService* self, SEL) { return self->kept; }
// Calls back into the client's object during the client's own request.
int sumByKept(DOTestService* self, SEL, int a, int b) { return ks::send<int>(self->kept, sel<"add:to:">(), a, b); }
id make(DOTestService*, SEL) { return DOTestService::class_()->alloc()->init()->autorelease(); }

// What forgeReply answers with, from a port of its own, to the port and
// sequence the test names.
KSPort* forgeTo = nullptr;
uint32_t forgeSequence = 0;

int forgeReply(DOTestService*, SEL) {
  KSConnection* stranger = KSConnection::class_()->connectionWithReceivePort_sendPort(KSPort::class_()->port(), forgeTo);
  uint32_t kind = 0x0E2FFECE;
  int32_t forged = 999;
  id none = nil;
  auto* coder = KSConcretePortCoder::class_()->alloc()->initWithConnection_msgid(stranger, kind);
  coder->encodeValueOfObrtType_at("I", &kind);
  coder->encodeValueOfObrtType_at("I", &forgeSequence);
  coder->encodeObject(none);
  coder->encodeValueOfObrtType_at("i", &forged);
  coder->encodeBytes_length(nullptr, 0);
  coder->sendBeforeTime(KSDate::class_()->timeIntervalSinceReferenceDate() + 5);
  coder->invalidate();
  coder->release();
  stranger->invalidate();
  return 42;
}

int notes = 0;
ks::Oneway note(DOTestService*, SEL, int n) {
  notes += n;
  return {};
}
void fillOut(DOTestService*, SEL, ks::Out<int*> out) { *out.value = 7; }
void twice(DOTestService*, SEL, ks::Inout<double*> value) { *value.value *= 2; }

// What the server saw of a string passed by reference.
Class seenClass = nullptr;
uint32_t requestsForCharacters = 0;
std::string seenText;
void readText(DOTestService*, SEL, ks::Byref<KSMutableString*> text) {
  KSMutableString* proxy = text;
  seenClass = proxy->isa;
  auto* connection = ks::send<KSConnection*>(proxy, sel<"connectionForProxy">());
  uint32_t before = connection->statistics()->requestsSent;
  unichar characters[4] = {};
  ks::send<void>(proxy, sel<"getCharacters:range:">(), characters, KSRange{1, 4});
  requestsForCharacters = connection->statistics()->requestsSent - before;
  seenText.clear();
  for (unichar c : characters) seenText += static_cast<char>(c);
}

// What withText: runs on the string proxy a server receives.
std::function<void(KSMutableString*)> textProbe;
void withText(DOTestService*, SEL, ks::Byref<KSMutableString*> text) { textProbe(text); }

int copiesFreed = 0;
id copyWithZone(DOTestService*, SEL, KSZone*) { return DOTestService::class_()->alloc()->init(); }

id nothing(DOTestService*, SEL, id) { return nil; }
// Keeps what it is given, so a request that got through would show.
void takeValueForKeyPath(DOTestService* self, SEL, id value, id) { keep(self, nullptr, value); }
id nothingFor(DOTestService*, SEL, SEL) { return nil; }
id performLater(DOTestService*, SEL, SEL, id, double) { return nil; }
void dealloc(DOTestService* self, SEL cmd) {
  copiesFreed++;
  KSRelease(self->kept);
  ks::sendSuper<void>(&DOTestService::_obrt_class, self, cmd);
}

}  // namespace

KS_CLASS_DEFINITION(DOTestService, KSObject);
KS_REGISTER_CLASS(DOTestService,
                  {
                      ks::method<add>("add:to:"),
                      ks::method<half>("half:"),
                      ks::method<shifted>("shifted:by:"),
                      ks::method<greet>("greet:"),
                      ks::method<fail>("fail"),
                      ks::method<keep>("keep:"),
                      ks::method<kept>("kept"),
                      ks::method<sumByKept>("sumByKept:and:"),
                      ks::method<make>("make"),
                      ks::method<note>("note:"),
                      ks::method<fillOut>("fillOut:"),
                      ks::method<twice>("twice:"),
                      ks::method<readText>("readText:"),
                      ks::method<withText>("withText:"),
                      ks::method<copyWithZone>("copyWithZone:"),
                      ks::method<forgeReply>("forgeReply"),
                      ks::method<nothing>("valueForKey:"),
                      ks::method<takeValueForKeyPath>("takeValue:forKeyPath:"),
                      ks::method<nothingFor>("makeObjectsPerform:"),
                      ks::method<nothingFor>("sortedArrayUsingSelector:"),
                      ks::method<performLater>("performSelector:withObject:afterDelay:"),
                      ks::method<dealloc>("dealloc"),
                  },
                  {}, {ks::ivar<&DOTestService::kept>("kept"), ks::ivar<&DOTestService::deallocs>("deallocs")});

namespace {

// Keeps the log lines while lines points somewhere, noting the sequence
// of the last request received.
std::vector<std::string>* lines = nullptr;
void keepLine(const char* text, uint32_t length, BOOL) {
  std::string line(text, length);
  lines->push_back(line);
  size_t at = line.find("got REQUEST sequence ");
  if (at != std::string::npos) forgeSequence = static_cast<uint32_t>(std::stoul(line.substr(at + 21)));
}

class DistantObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    service = DOTestService::class_()->alloc()->init();
    server = KSConnection::class_()->alloc()->init();
    server->setRootObject(service);
    client = KSConnection::class_()->connectionWithReceivePort_sendPort(KSPort::class_()->port(), server->receivePort());
    client->retain();
    root = client->rootProxy();
  }
  void TearDown() override {
    client->invalidate();
    server->invalidate();
    client->release();
    server->release();
    service->release();
  }

  ks::AutoreleasePool pool;
  DOTestService* service = nullptr;
  KSConnection* server = nullptr;
  KSConnection* client = nullptr;
  id root = nil;
};

TEST_F(DistantObjects, TheRootProxyCarriesScalarsStructuresAndStrings) {
  ASSERT_NE(root, nil);
  EXPECT_TRUE(ks::send<BOOL>(KSDistantObject::class_(), sel<"isAClassOfObject:">(), root));
  EXPECT_EQ(ks::send<int>(root, sel<"add:to:">(), 40, 2), 42);
  EXPECT_EQ(ks::send<int>(root, sel<"add:to:">(), -7, -8), -15);
  EXPECT_EQ(ks::send<double>(root, sel<"half:">(), 5.0), 2.5);
  KSRange r = ks::send<KSRange>(root, sel<"shifted:by:">(), KSRange{3, 4}, 10u);
  EXPECT_EQ(r.location, 13u);
  EXPECT_EQ(r.length, 4u);
  KSString* greeting = ks::send<KSString*>(root, sel<"greet:">(), ks::str<"client">());
  ASSERT_NE(greeting, nil);
  EXPECT_FALSE(ks::send<BOOL>(greeting, sel<"isProxy">())) << "a string travels by copy";
  EXPECT_STREQ(greeting->cString(), "hello, client");
}

TEST_F(DistantObjects, ADescriptionCountsTheProxiesOfEachSide) {
  // The server's side has handed out the root object and holds no proxy.
  KSConnection* serving = KSConnection::class_()->connectionWithReceivePort_sendPort(server->receivePort(),
                                                                                     client->receivePort());
  std::string text = ks::send<KSString*>(serving, sel<"description">())->cString();
  EXPECT_EQ(text.rfind("(**KSConnection receivePort ", 0), 0u) << text;
  EXPECT_NE(text.find("0 remote ids\n"), std::string::npos) << text;
  EXPECT_NE(text.find("1 local ids\n"), std::string::npos) << "the root object: " << text;
  client->invalidate();
  text = ks::send<KSString*>(client, sel<"description">())->cString();
  EXPECT_EQ(text.find("connection 0x"), 0u);
  EXPECT_NE(text.find(" is invalid"), std::string::npos);
}

TEST_F(DistantObjects, StatisticsCountEachSideOfARequest) {
  // The server side of the pair is the connection made for the client's port.
  KSConnection* serving = KSConnection::class_()->connectionWithReceivePort_sendPort(server->receivePort(),
                                                                                     client->receivePort());
  ks::send<int>(root, sel<"add:to:">(), 1, 2);  // learns the signature
  uint32_t sentBefore = client->statistics()->requestsSent;
  uint32_t repliesBefore = client->statistics()->repliesReceived;
  uint32_t receivedBefore = serving->statistics()->requestsReceived;
  ks::send<int>(root, sel<"add:to:">(), 1, 2);
  EXPECT_EQ(client->statistics()->requestsSent, sentBefore + 1) << "the signature is known by now";
  EXPECT_EQ(client->statistics()->repliesReceived, repliesBefore + 1);
  EXPECT_EQ(serving->statistics()->requestsReceived, receivedBefore + 1);
  EXPECT_EQ(serving->statistics()->repliesSent, serving->statistics()->requestsReceived);
}

TEST_F(DistantObjects, ARemoteExceptionIsRaisedInTheCaller) {
  Raised r = raisedBy([&] { ks::send<void>(root, sel<"fail">()); });
  EXPECT_EQ(r.name, "KSInvalidArgumentException");
  EXPECT_EQ(r.reason, "refused on purpose");
  EXPECT_EQ(ks::send<int>(root, sel<"add:to:">(), 1, 1), 2) << "the connection goes on after a raise";
}

TEST_F(DistantObjects, AnObjectGoesByReferenceAndComesBackAsItself) {
  DOTestService* mine = DOTestService::class_()->alloc()->init()->autorelease();
  ks::send<void>(root, sel<"keep:">(), mine);
  ASSERT_NE(service->kept, nil);
  EXPECT_TRUE(ks::send<BOOL>(KSDistantObject::class_(), sel<"isAClassOfObject:">(), service->kept))
      << "the server holds a proxy for the client's string";
  EXPECT_EQ(ks::send<id>(root, sel<"kept">()), mine) << "handed back, it arrives as the object";
  EXPECT_EQ(ks::send<int>(root, sel<"sumByKept:and:">(), 20, 22), 42) << "a call back during the request";
}

TEST_F(DistantObjects, PeersMayNotFreePerformOrReachKeys) {
  struct Case {
    const char* what;
    std::function<void()> send;
  };
  SEL any = sel<"description">();
  auto* proxy = static_cast<KSDistantObject*>(static_cast<obrt_object*>(root));
  const Case cases[] = {
      {"performSelector:withObject:afterDelay:",
       [&] { ks::send<id>(root, sel<"performSelector:withObject:afterDelay:">(), any, id(nil), 1.0); }},
      {"makeObjectsPerform:", [&] { ks::send<id>(root, sel<"makeObjectsPerform:">(), any); }},
      {"sortedArrayUsingSelector:", [&] { ks::send<id>(root, sel<"sortedArrayUsingSelector:">(), any); }},
      {"valueForKey:", [&] { ks::send<id>(root, sel<"valueForKey:">(), ks::str<"kept">()); }},
      {"takeValue:forKeyPath:",
       [&] { ks::send<void>(root, sel<"takeValue:forKeyPath:">(), ks::str<"planted">(), ks::str<"kept">()); }},
      // A proxy answers these itself: sent on as invocations, as a peer
      // that writes its own messages could send them.
      {"retain", [&] { ks::distant::sendOn<id>(proxy, KSObject::class_(), sel<"retain">()); }},
      {"autorelease", [&] { ks::distant::sendOn<id>(proxy, KSObject::class_(), sel<"autorelease">()); }},
      {"dealloc", [&] { ks::distant::sendOn<void>(proxy, KSObject::class_(), sel<"dealloc">()); }},
  };
  uint32_t held = service->retainCount();
  for (const Case& c : cases) {
    Raised r = raisedBy(c.send);
    EXPECT_EQ(r.name, "KSInvalidArgumentException") << c.what;
    EXPECT_EQ(r.reason.rfind("*** a peer may not", 0), 0u) << c.what << ": " << r.reason;
  }
  EXPECT_EQ(service->kept, nil) << "no key was written";
  EXPECT_EQ(service->retainCount(), held);
  // The release the wire-count protocol stands for, sent as a message.
  Raised r = raisedBy([&] { ks::distant::sendOn<void>(proxy, KSObject::class_(), sel<"release">()); });
  EXPECT_EQ(r.name, "KSInternalInconsistencyException");
  EXPECT_EQ(r.reason, "a release came over the wire");
  EXPECT_EQ(service->retainCount(), held);
  EXPECT_EQ(ks::send<int>(root, sel<"add:to:">(), 2, 2), 4);
}

TEST_F(DistantObjects, ACheckerLetsThroughOnlyItsProtocol) {
  Protocol* narrow = ks::defineProtocol("DOTestNarrow", {},
                                        {ks::describe<int(id, SEL, int, int)>("add:to:"),
                                         ks::describe<id(id, SEL, id)>("valueForKey:")});
  id checker = KSProtocolChecker::class_()->protocolCheckerWithTarget_protocol(service, narrow);
  // Peers that come later inherit the server's new root object.
  server->setRootObject(checker);
  KSConnection* later = KSConnection::class_()->connectionWithReceivePort_sendPort(KSPort::class_()->port(),
                                                                                   server->receivePort());
  id narrowRoot = later->rootProxy();
  EXPECT_NE(narrowRoot, root) << "a checker travels as a proxy of its own";
  EXPECT_EQ(ks::send<int>(narrowRoot, sel<"add:to:">(), 3, 4), 7);
  EXPECT_EQ(raisedBy([&] { ks::send<id>(narrowRoot, sel<"valueForKey:">(), ks::str<"kept">()); }).name, "")
      << "a checker naming the selector lets it through";
  Raised r = raisedBy([&] { ks::send<double>(narrowRoot, sel<"half:">(), 1.0); });
  EXPECT_EQ(r.name, "KSInvalidArgumentException");
  later->invalidate();
}

TEST_F(DistantObjects, ANumberNeverExportedIsNotAvailable) {
  for (uint32_t guess : {12345u, 0x7FFFFFFFu}) {
    id stranger = KSDistantObject::class_()->proxyWithTarget_connection(guess, client);
    Raised r = raisedBy([&] { ks::send<int>(stranger, sel<"add:to:">(), 1, 1); });
    EXPECT_EQ(r.name, "KSObjectNotAvailableException") << guess;
    EXPECT_EQ(r.reason, "*** Object not exported") << guess;
  }
}

TEST_F(DistantObjects, AProxyOfAnInvalidConnectionIsInaccessible) {
  client->invalidate();
  Raised r = raisedBy([&] { ks::send<int>(root, sel<"add:to:">(), 1, 1); });
  EXPECT_EQ(r.name, "KSObjectInaccessibleException");
  EXPECT_EQ(r.reason, "KSDistantObject is invalid");
}

TEST_F(DistantObjects, ProxiesCannotBeArchived) {
  Raised r = raisedBy([&] { ks::send<Class>(root, sel<"classForArchiver">()); });
  EXPECT_EQ(r.name, "KSInvalidArgumentException");
  EXPECT_EQ(r.reason, "KSDistantObject asked to archive");
  EXPECT_TRUE(ks::send<BOOL>(root, sel<"isEqual:">(), root));
}

TEST_F(DistantObjects, WireCountsFollowReferencesUntilThePeerGivesThemBack) {
  DOTestService* mine = DOTestService::class_()->alloc()->init();
  uint32_t held = mine->retainCount();
  ks::send<void>(root, sel<"keep:">(), mine);
  ks::send<void>(root, sel<"keep:">(), mine);
  uint32_t number = ks::exports::numberOf(mine);
  ASSERT_NE(number, 0u);
  KSDistantObject* local = client->getLocal(number);
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(local->wireCount, 2u) << "sent twice";
  auto* remote = static_cast<KSDistantObject*>(static_cast<obrt_object*>(service->kept));
  EXPECT_EQ(remote->wireCount, 2u) << "the same proxy received twice";
  std::vector<std::string> seen;
  lines = &seen;
  _KSSetLogCStringFunction(keepLine);
  KSConnection::class_()->_enableLogging(YES);
  ks::send<void>(root, sel<"keep:">(), id(nil));
  KSConnection::class_()->_enableLogging(NO);
  _KSSetLogCStringFunction(nullptr);
  lines = nullptr;
  // The server's last release gave both references back in its reply, as
  // one released pair of count 2.
  std::vector<std::string> released;
  for (const std::string& line : seen)
    if (line.find("piggybacked [0x") != std::string::npos) released.push_back(line);
  ASSERT_EQ(released.size(), 1u);
  EXPECT_NE(released[0].find(" _releaseWireCount:2]"), std::string::npos) << released[0];
  EXPECT_EQ(client->getLocal(number), nullptr);
  EXPECT_EQ(ks::exports::numberOf(mine), 0u) << "the number is free once no proxy uses it";
  EXPECT_EQ(mine->retainCount(), held) << "the exported object is released once";
  mine->release();
}

TEST_F(DistantObjects, AThirdPartyMessagesAnObjectItWasHandedByAnother) {
  // Another server whose client is this process's client port too.
  DOTestService* relay = DOTestService::class_()->alloc()->init();
  KSConnection* relayServer = KSConnection::class_()->alloc()->init();
  relayServer->setRootObject(relay);
  KSConnection* toRelay = KSConnection::class_()->connectionWithReceivePort_sendPort(client->receivePort(),
                                                                                     relayServer->receivePort());
  id relayRoot = toRelay->rootProxy();
  // The client hands the service's root (a proxy of another connection) on.
  ks::send<void>(relayRoot, sel<"keep:">(), root);
  ASSERT_NE(relay->kept, nil);
  auto* third = static_cast<KSDistantObject*>(static_cast<obrt_object*>(relay->kept));
  EXPECT_EQ(third->conn->sendPort(), server->receivePort()) << "the relay talks to the owner directly";
  EXPECT_EQ(ks::send<int>(relay->kept, sel<"add:to:">(), 5, 6), 11);
  KSConnection* ownerSide =
      KSConnection::class_()->connectionWithReceivePort_sendPort(server->receivePort(), relayServer->receivePort());
  KSDistantObject* given = ownerSide->getLocal(ks::exports::numberOf(service));
  ASSERT_NE(given, nullptr) << "the wire-count message made the owner's proxy for the relay";
  EXPECT_GE(given->wireCount, 1u);
  toRelay->invalidate();
  relayServer->invalidate();
  relayServer->release();
  relay->release();
}

TEST_F(DistantObjects, ANumberExportedOnAnotherConnectionIsNotExported) {
  KSConnection* other =
      KSConnection::class_()->connectionWithReceivePort_sendPort(KSPort::class_()->port(), server->receivePort());
  id made = ks::send<id>(other->rootProxy(), sel<"make">());
  ASSERT_NE(made, nil);
  uint32_t number = static_cast<KSDistantObject*>(static_cast<obrt_object*>(made))->name;
  id reached = KSDistantObject::class_()->proxyWithTarget_connection(number, client);
  Raised r = raisedBy([&] { ks::send<int>(reached, sel<"add:to:">(), 1, 1); });
  EXPECT_EQ(r.name, "KSObjectNotAvailableException");
  EXPECT_EQ(r.reason, "*** Object not exported");
  EXPECT_EQ(ks::send<int>(made, sel<"add:to:">(), 1, 1), 2) << "its own peer still reaches it";

  // A wire-count message for that number changes nothing on the server.
  KSConnection* serving =
      KSConnection::class_()->connectionWithReceivePort_sendPort(server->receivePort(), client->receivePort());
  uint32_t before = KSConnection::class_()->connectionsCount();
  client->sendWireCountForTarget_port(number, KSPort::class_()->port());
  EXPECT_EQ(ks::send<int>(root, sel<"add:to:">(), 2, 3), 5) << "the request after it is handled after it";
  EXPECT_EQ(KSConnection::class_()->connectionsCount(), before) << "no connection made for the named port";
  EXPECT_EQ(serving->getLocal(number), nullptr);
  other->invalidate();
}

TEST_F(DistantObjects, AReplyFromAnotherConnectionIsTossedAndTheRealOneTaken) {
  ks::send<int>(root, sel<"forgeReply">());  // learns the signature
  std::vector<std::string> seen;
  lines = &seen;
  forgeTo = client->receivePort();
  _KSSetLogCStringFunction(keepLine);
  KSConnection::class_()->_enableLogging(YES);
  int answer = ks::send<int>(root, sel<"forgeReply">());
  KSConnection::class_()->_enableLogging(NO);
  _KSSetLogCStringFunction(nullptr);
  lines = nullptr;
  EXPECT_EQ(answer, 42);
  bool tossed = false;
  for (const std::string& line : seen)
    if (line.find("tossing reply message sequence " + std::to_string(forgeSequence)) != std::string::npos) tossed = true;
  EXPECT_TRUE(tossed);
}

TEST_F(DistantObjects, NumberZeroLetsOnlyTheRootObjectAndTheForwardingMethodsThrough) {
  id zero = KSDistantObject::class_()->proxyWithTarget_connection(0, client);
  EXPECT_EQ(ks::send<id>(zero, sel<"rootObject">()), root);
  EXPECT_TRUE(ks::send<BOOL>(zero, sel<"respondsToSelector:">(), sel<"rootObject">()));
  EXPECT_FALSE(ks::send<BOOL>(zero, sel<"respondsToSelector:">(), sel<"add:to:">()))
      << "the connection has no add:to: behind the checker";
  // The other forwarding methods: the checker's protocol by name, and the
  // description a signature is made from.
  EXPECT_TRUE(ks::send<BOOL>(zero, sel<"conformsToProtocol:">(), ks::connection::rootProtocol()));
  Protocol* other = ks::defineProtocol("DOTestOther", {}, {ks::describe<int(id, SEL, int, int)>("add:to:")});
  EXPECT_FALSE(ks::send<BOOL>(zero, sel<"conformsToProtocol:">(), other));
  auto* described = ks::send<obrt_method_description*>(zero, sel<"methodDescriptionForSelector:">(), sel<"rootObject">());
  ASSERT_NE(described, nullptr);
  EXPECT_NE(described->types, nullptr);
  Raised r = raisedBy([&] { ks::send<id>(zero, sel<"description">()); });
  EXPECT_EQ(r.name, "KSInvalidArgumentException");
  EXPECT_EQ(r.reason, "*** Object does not implement or has different method signature");
}

TEST_F(DistantObjects, SignaturesAreAskedForOnceAndReleaseNever) {
  uint32_t sent = client->statistics()->requestsSent;
  auto* proxy = static_cast<KSDistantObject*>(static_cast<obrt_object*>(root));
  EXPECT_NE(ks::send<id>(root, sel<"methodSignatureForSelector:">(), sel<"release">()), nil);
  EXPECT_EQ(client->statistics()->requestsSent, sent) << "release is known without asking";
  id first = ks::send<id>(root, sel<"methodSignatureForSelector:">(), sel<"half:">());
  EXPECT_EQ(client->statistics()->requestsSent, sent + 1);
  EXPECT_EQ(ks::send<id>(proxy, sel<"methodSignatureForSelector:">(), sel<"half:">()), first);
  EXPECT_EQ(client->statistics()->requestsSent, sent + 1) << "the second answer comes from the table";
}

TEST_F(DistantObjects, ACopyMadeForTheCallerIsOwnedByTheCallerAlone) {
  int before = copiesFreed;
  {
    ks::AutoreleasePool inner;
    id copied = ks::send<id>(root, sel<"copy">());
    ASSERT_NE(copied, nil);
    EXPECT_EQ(ks::send<int>(copied, sel<"add:to:">(), 2, 2), 4);
    ks::send<void>(copied, sel<"release">());
  }
  // The released reference rides with the next request; the server's
  // copy then goes, since its own reference was autoreleased.
  ks::send<int>(root, sel<"add:to:">(), 0, 0);
  EXPECT_EQ(copiesFreed, before + 1);
}

TEST_F(DistantObjects, ARequestThatCannotBeReadIsStillAnswered) {
  constexpr uint32_t kSequence = 777777;
  auto* coder = KSConcretePortCoder::class_()->alloc()->initWithConnection_msgid(client, 0x0E1FFEED);
  int32_t kind = 0x0E1FFEED;
  int32_t sequence = kSequence;
  uint8_t object = 1;  // an object whose class name is cut off
  coder->encodeValueOfObrtType_at("i", &kind);
  coder->encodeValueOfObrtType_at("i", &sequence);
  coder->encodeValueOfObrtType_at("C", &object);
  coder->sendBeforeTime(KSDate::class_()->timeIntervalSinceReferenceDate() + 5);
  coder->invalidate();
  coder->release();
  std::vector<std::string> seen;
  lines = &seen;
  _KSSetLogCStringFunction(keepLine);
  ks::send<int>(root, sel<"add:to:">(), 1, 2);  // handled after it, so its answer is in by now
  _KSSetLogCStringFunction(nullptr);
  lines = nullptr;
  bool answered = false;
  for (const std::string& line : seen)
    if (line.find("tossing reply message sequence " + std::to_string(kSequence)) != std::string::npos) answered = true;
  EXPECT_TRUE(answered) << "nobody waits for it here, so its reply is tossed";
}

TEST_F(DistantObjects, OneWayCallsDoNotWaitAndPointersAreWrittenBack) {
  ks::send<int>(root, sel<"add:to:">(), 0, 0);
  ks::send<void>(root, sel<"methodSignatureForSelector:">(), sel<"note:">());  // learned before counting
  uint32_t sent = client->statistics()->requestsSent;
  uint32_t replies = client->statistics()->repliesReceived;
  int notesBefore = notes;
  ks::send<void>(root, sel<"note:">(), 5);
  EXPECT_EQ(client->statistics()->requestsSent, sent + 1);
  EXPECT_EQ(client->statistics()->repliesReceived, replies) << "no reply is awaited";
  ks::send<int>(root, sel<"add:to:">(), 0, 0);  // the one-way request is handled before it
  EXPECT_EQ(notes, notesBefore + 5);
  EXPECT_EQ(client->statistics()->repliesReceived, replies + 1);

  int out = 0;
  ks::send<void>(root, sel<"fillOut:">(), ks::Out<int*>{&out});
  EXPECT_EQ(out, 7);
  double value = 1.25;
  ks::send<void>(root, sel<"twice:">(), ks::Inout<double*>{&value});
  EXPECT_EQ(value, 2.5);
}

TEST_F(DistantObjects, AMutableStringByReferenceArrivesAsAStringProxy) {
  KSMutableString* text = KSMutableString::class_()->stringWithCString("abcdef");
  ks::send<void>(root, sel<"readText:">(), ks::Byref<KSMutableString*>{text});
  EXPECT_EQ(seenClass, KSMutableStringProxy::class_());
  EXPECT_EQ(requestsForCharacters, 1u) << "a range of characters costs one request";
  EXPECT_EQ(seenText, "bcde");
}

// Each case runs on the proxy a server gets for the client's string; the
// statistics of the server's connection count the requests it costs.
TEST_F(DistantObjects, AStringProxyConvertsAndAppendsThroughFewRequests) {
  struct Case {
    const char* what;
    std::function<std::string(KSMutableString*)> probe;
    std::string answer;
    uint32_t requests;
    std::string textAfter = "abcdef";
  };
  auto remaining = std::make_shared<KSRange>();
  const Case cases[] = {
      {"the whole string as a C string, its length asked first",
       [](KSMutableString* p) {
         char buffer[16] = "xxxxxxxxxxxxxxx";
         ks::send<void>(p, sel<"getCString:">(), buffer);
         return std::string(buffer);
       },
       "abcdef", 2},
      {"a range as a C string, with what is left of it",
       [remaining](KSMutableString* p) {
         char buffer[16] = "xxxxxxxxxxxxxxx";
         p->getCString_maxLength_range_remainingRange(buffer, 10, KSRange{1, 3}, remaining.get());
         return std::string(buffer) + " " + std::to_string(remaining->location) + "," +
                std::to_string(remaining->length);
       },
       "bcd 4,0", 1},
      {"a C string cut at its maximum length",
       [](KSMutableString* p) {
         char buffer[16] = "xxxxxxxxxxxxxxx";
         ks::send<void>(p, sel<"getCString:maxLength:">(), buffer, 2u);
         return std::string(buffer);
       },
       "ab", 2},
      {"bytes in an encoding, with the filled length",
       [](KSMutableString* p) {
         char buffer[16] = {};
         uint32_t filled = 99;
         BOOL done = p->getBytes_maxLength_filledLength_encoding_allowLossyConversion_range_remainingRange(
             buffer, 16, &filled, KSUTF8StringEncoding, NO, KSRange{2, 3}, nullptr);
         return std::to_string(done) + " " + std::to_string(filled) + " " + std::string(buffer, filled);
       },
       "1 3 cde", 1},
      {"a formatted append lands at the peer string's end",
       [](KSMutableString* p) {
         p->appendFormat(ks::str<"-%d">(), 12);
         return std::string();
       },
       "", 2, "abcdef-12"},
      {"a formatted string made from the peer's",
       [](KSMutableString* p) {
         auto* made = p->stringByAppendingFormat(ks::str<"+%s">(), "x");
         return std::string(made->isa == KSDistantObject::class_() ? "a proxy" : made->cString());
       },
       "abcdef+x", 1},
  };
  for (const Case& c : cases) {
    KSMutableString* text = KSMutableString::class_()->stringWithCString("abcdef");
    std::string answer;
    uint32_t requests = 0;
    textProbe = [&](KSMutableString* proxy) {
      auto* connection = ks::send<KSConnection*>(proxy, sel<"connectionForProxy">());
      uint32_t before = connection->statistics()->requestsSent;
      answer = c.probe(proxy);
      requests = connection->statistics()->requestsSent - before;
    };
    ks::send<void>(root, sel<"withText:">(), ks::Byref<KSMutableString*>{text});
    EXPECT_EQ(answer, c.answer) << c.what;
    EXPECT_EQ(requests, c.requests) << c.what;
    EXPECT_STREQ(text->cString(), c.textAfter.c_str()) << c.what;
  }
  textProbe = nullptr;
}

TEST_F(DistantObjects, AStringProxyThatCannotConvertGivesAnEmptyCString) {
  const unichar wide[] = {'a', 0x4E00};
  KSMutableString* text = KSMutableString::class_()->stringWithCharacters_length(wide, 2);
  std::string answer = "unset";
  textProbe = [&](KSMutableString* proxy) {
    char buffer[8] = "xxxxxxx";
    ks::send<void>(proxy, sel<"getCString:">(), buffer);
    answer = buffer;
  };
  ks::send<void>(root, sel<"withText:">(), ks::Byref<KSMutableString*>{text});
  textProbe = nullptr;
  EXPECT_EQ(answer, "");
}

std::vector<std::string>* traced = nullptr;
void keepTrace(const char* text, uint32_t length, BOOL) { traced->push_back(std::string(text, length)); }

// With connection logging on, a request and its reply trace each step, in
// the order they happen (this thread both sends and serves).
TEST_F(DistantObjects, ARoundTripIsTracedStepByStep) {
  ks::send<int>(root, sel<"add:to:">(), 0, 0);  // signature known before tracing
  std::vector<std::string> seen;
  traced = &seen;
  _KSSetLogCStringFunction(keepTrace);
  KSConnection::class_()->_enableLogging(YES);
  ks::send<int>(root, sel<"add:to:">(), 1, 2);
  KSConnection::class_()->_enableLogging(NO);
  _KSSetLogCStringFunction(nullptr);
  traced = nullptr;
  const char* steps[] = {
      "entered sendInvocation [0x",
      "in forwardInvocation - made packet [",
      ": Reserving sequence ",
      "awaiting sequence ",
      "KSConnection got REQUEST sequence ",
      "dispatchInvocation: [0x",
      "  handleRequest request: [0x",
      "KSConnection got REPLY sequence ",
      " being stored in hash table",
      " in extractSequence",
      "got reply sequence ",
      "in forwardInvocation selName=add:to: received answer",
      "exiting sendInvocation - [",
  };
  size_t at = 0;
  for (const char* step : steps) {
    while (at < seen.size() && seen[at].find(step) == std::string::npos) at++;
    EXPECT_LT(at, seen.size()) << "missing or out of order: " << step;
    if (at < seen.size()) at++;
  }
}

}  // namespace

}  // namespace distant_object_test
