// The distributed notification center inside one process: its messages
// built and read back, what it sends for registrations, removals, posts and
// suspension (seen by a center whose sendMessageToServer: records), how
// it delivers what the server sends (handed to handleMachMessage: as the
// run loop would), and both at once from several threads. Between processes: distributed_notifications/.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/collections/KSTimeZone.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/tests/objects_fixtures.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/os/KSDistributedNotificationCenter.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSURL.h"
#include "keelson/os/tests/own_process.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"

namespace distributed_notification_center_test {

// A center that records each message instead of sending it. It has no
// fields of its own, so a center of the local host can become one.
struct DNCTestRecordingCenter : KSConcreteMachLocalDNC {
  KS_CLASS_FACE(DNCTestRecordingCenter)
};

struct DNCTestObserver : KSObject {
  KS_CLASS_FACE(DNCTestObserver)
  std::function<void(KSNotification*)>* _hook;
};

namespace {

const char* const absent = "(absent)";

// A message as the recording center saw it.
struct Sent {
  int32_t kind;
  uint32_t flags;
  uint8_t simple;
  uint32_t size;
  std::string name, object, data;
};
std::vector<Sent> sent;

std::string text(const uint8_t* bytes, uint32_t length) {
  return bytes ? std::string(reinterpret_cast<const char*>(bytes), length) : absent;
}

// Reads a message back with the parser of its kind, out-of-line data included.
Sent read(const msg_header_t* message) {
  Sent s{message->msg_id, 0, message->msg_simple, message->msg_size, absent, absent, absent};
  const uint8_t *name = nullptr, *object = nullptr, *data = nullptr;
  uint32_t nameLength = 0, objectLength = 0, dataLength = 0;
  port_t remote = 0;
  BOOL ok = NO;
  if (s.kind == 0) ok = KSParseRegisterMessage(message, &remote, &s.flags, &name, &nameLength, &object, &objectLength);
  if (s.kind == 1)
    ok = KSParsePostMessage(message, &remote, &s.flags, &name, &nameLength, &object, &objectLength, &data,
                            &dataLength);
  if (s.kind == 2) ok = KSParseSuspendMessage(message, &remote, &s.flags);
  EXPECT_TRUE(ok) << "kind " << s.kind;
  s.name = text(name, nameLength);
  s.object = text(object, objectLength);
  s.data = text(data, dataLength);
  return s;
}

std::mutex recording;  // registrations come from several threads at once

void record(DNCTestRecordingCenter*, SEL, msg_header_t* message) {
  Sent s = read(message);
  std::lock_guard<std::mutex> g(recording);
  sent.push_back(s);
}

void observe(DNCTestObserver* self, SEL, KSNotification* n) { (*self->_hook)(n); }

}  // namespace

KS_CLASS_DEFINITION(DNCTestRecordingCenter, KSConcreteMachLocalDNC);
KS_REGISTER_CLASS(DNCTestRecordingCenter, {ks::method<record>("sendMessageToServer:")});
KS_CLASS_DEFINITION(DNCTestObserver, KSObject);
KS_REGISTER_CLASS(DNCTestObserver, {ks::method<observe>("observe:")});

namespace {

using Strings = std::vector<std::string>;

KSString* string(const std::string& s) { return KSString::class_()->stringWithUTF8String(s.c_str()); }

// An observer that logs "label" and keeps the last notification's object
// and user information (retained: the center lets go of them after the post).
struct Observer {
  std::string label;
  Strings* calls;
  id lastObject = nil;
  KSDictionary* lastInfo = nullptr;
  std::function<void(KSNotification*)> hook;
  DNCTestObserver* object;
  Observer(std::string l, Strings* into) : label(std::move(l)), calls(into) {
    hook = [this](KSNotification* n) {
      calls->push_back(label);
      KSRelease(lastObject);
      KSRelease(lastInfo);
      lastObject = KSRetain(n->object());
      lastInfo = KSRetain(n->userInfo());
    };
    object = DNCTestObserver::class_()->alloc()->init();
    object->_hook = &hook;
  }
  ~Observer() {
    object->release();
    KSRelease(lastObject);
    KSRelease(lastInfo);
  }
};

SEL observeSel() { return ks::sel<"observe:">(); }

std::string bytesOf(KSData* data) { return std::string(static_cast<const char*>(data->bytes()), data->length()); }

std::string archived(id object) {
  KSMutableData* data = KSMutableData::class_()->dataWithCapacity(64);
  KSArchiver* archiver = KSArchiver::class_()->alloc()->initForWritingWithMutableData(data);
  archiver->encodeObject(object);
  archiver->release();
  return bytesOf(data);
}

KSDictionary* info(KSString* key, id value) { return KSDictionary::class_()->dictionaryWithObject_forKey(value, key); }

// A center of its own per test: registrations do not outlive the test.
class DistributedNotificationCenter : public ::testing::Test {
 protected:
  void SetUp() override {
    sent.clear();
    center = DNCTestRecordingCenter::class_()->alloc()->init();
  }
  void TearDown() override { center->release(); }

  // Hands the center a post from the server, as its port's run loop would.
  void receive(const char* name, const char* object, uint32_t status, const std::string& data = "") {
    msg_header_t* m = KSBuildPostMessage(status, name, name ? uint32_t(strlen(name)) : 0, object,
                                         object ? uint32_t(strlen(object)) : 0, data.empty() ? nullptr : data.data(),
                                         uint32_t(data.size()));
    center->handleMachMessage(m);
    _KSFreeMessage(m);
  }

  DNCTestRecordingCenter* center;
  Strings calls;
};

}  // namespace

// The layout itself is the server's (its tests cover each field); here,
// that each builder makes its kind and each reader takes only its own.
TEST(DistributedNotificationMessages, EachBuilderMakesItsKindAndEachReaderTakesOnlyIts) {
  std::string page(4096, 'p'), longest(4094, 'n');
  struct Built {
    msg_header_t* message;
    Sent expected;
  } built[] = {
      {KSBuildSuspendMessage(1), {2, 1, 1, 32, absent, absent, absent}},
      {KSBuildRegisterMessage(4, "N", 1, "o", 1), {0, 4, 1, 40 + 4 + 4, "N", "o", absent}},
      {KSBuildRegisterMessage(2, longest.data(), 4094, nullptr, 0), {0, 2, 1, 40 + 4096, longest, absent, absent}},
      {KSBuildPostMessage(1, "abcd", 4, "", 0, "12345", 5), {1, 1, 1, 40 + 8 + 4 + 12 + 5, "abcd", "", "12345"}},
      {KSBuildPostMessage(0, "N", 1, nullptr, 0, page.data(), 4096), {1, 0, 0, 40 + 4 + 12 + 4, "N", absent, page}},
  };
  for (Built& b : built) {
    Sent got = read(b.message);
    const Sent& want = b.expected;
    SCOPED_TRACE(std::to_string(want.kind) + " " + want.name.substr(0, 8));
    EXPECT_EQ(std::tie(got.kind, got.flags, got.simple, got.size),
              std::tie(want.kind, want.flags, want.simple, want.size));
    EXPECT_EQ(std::tie(got.name, got.object, got.data), std::tie(want.name, want.object, want.data));
    for (int32_t other : {(want.kind + 1) % 3, (want.kind + 2) % 3})
      EXPECT_FALSE(_KSParseMessage(b.message, other, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr));
    _KSFreeMessage(b.message);
  }
}

TEST(DistributedNotificationMessages, NamesAndObjectsOf4095BytesAreRefused) {
  std::string tooLong(4095, 'x');
  Raised name = raisedBy([&] { _KSBuildMessage(0, 2, tooLong.data(), 4095, nullptr, 0, nullptr, 0); });
  EXPECT_EQ(name.name, "KSInvalidArgumentException");
  EXPECT_EQ(name.reason, "_KSBuildMessage: name of 4095 bytes in distributed notification is too long (at most 4094)");
  Raised object = raisedBy([&] { _KSBuildMessage(1, 1, "N", 1, tooLong.data(), 4095, nullptr, 0); });
  EXPECT_EQ(object.reason,
            "_KSBuildMessage: object of 4095 bytes in distributed notification is too long (at most 4094)");
}

TEST(DistributedNotificationMessages, FlagConversions) {
  struct Case {
    uint32_t (*convert)(uint32_t);
    uint32_t in, out;
  } cases[] = {
      {KSNotificationSuspensionBehaviorFromFlags, 0xFC, 4}, {KSNotificationDeliveryStatusFromFlags, 0x0B, 3},
      {KSNotificationDeliveryBehaviorFromFlags, 0x09, 1},   {KSNotificationSuspendActionFromFlags, 0x06, 0},
      {KSNotificationSuspendActionFromFlags, 0x07, 1},      {KSFlagsFromNotificationSuspensionBehavior, 0x1F, 0x1F},
      {KSFlagsFromNotificationDeliveryStatus, 9, 9},        {KSFlagsFromNotificationDeliveryBehavior, 8, 8},
      {KSFlagsFromNotificationSuspendAction, 2, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(c.convert(c.in), c.out) << c.in;
  EXPECT_EQ(KSHigherNotificationSuspensionBehavior(2, 4), 4u);
  EXPECT_EQ(KSHigherNotificationSuspensionBehavior(3, 1), 3u);
}

TEST(DistributedNotificationCenters, AreMadeByTypeOncePerType) {
  Raised abstract = raisedBy([] { KSDistributedNotificationCenter::class_()->alloc()->init(); });
  EXPECT_EQ(abstract.name, "KSInvalidArgumentException");
  EXPECT_EQ(abstract.reason,
            "KSDistributedNotificationCenter is an abstract class.  Only concrete subclasses may be instantiated.");
  KSDistributedNotificationCenter* local = KSDistributedNotificationCenter::class_()->defaultCenter();
  EXPECT_EQ(local->isa, KSConcreteMachLocalDNC::class_());
  EXPECT_EQ(KSDistributedNotificationCenter::class_()->notificationCenterForType(KSLocalNotificationCenterType), local);
  EXPECT_STREQ(ks::as<KSConcreteMachDNC>(local)->serverName()->UTF8String(), "Brisen DNC Server (Local Host)");
  // A type that names no class makes an instance of the receiver.
  auto* recording = DNCTestRecordingCenter::class_();
  id other = recording->notificationCenterForType(ks::str<"a type that names no class">());
  EXPECT_EQ(ks::rootFace(other)->isa, recording);
  EXPECT_EQ(recording->notificationCenterForType(ks::str<"a type that names no class">()), other);
}

TEST(DistributedNotificationCenters, UniqueStringKeepsOneObjectPerText) {
  EXPECT_EQ(UniqueString(nil, YES), nullptr);
  KSMutableString* probe = KSMutableString::class_()->stringWithCapacity(32);
  probe->appendString(ks::str<"unique-string probe">());
  EXPECT_EQ(UniqueString(probe, NO), probe);  // not there: the string itself
  KSString* kept = UniqueString(probe, YES);
  EXPECT_NE(kept, probe);  // an immutable copy is kept
  probe->appendString(ks::str<" changed">());
  EXPECT_STREQ(kept->UTF8String(), "unique-string probe");
  EXPECT_EQ(UniqueString(string("unique-string probe"), NO), kept);
  EXPECT_EQ(UniqueString(string("unique-string probe"), YES), kept);
}

TEST_F(DistributedNotificationCenter, RegistrationsSendOnlyChangesOfTheHighestBehaviour) {
  Observer a("a", &calls), b("b", &calls), c("c", &calls);
  KSString* name = ks::str<"N">();
  center->addObserver_selector_name_object_suspensionBehavior(a.object, observeSel(), name, nil, 2);
  center->addObserver_selector_name_object_suspensionBehavior(b.object, observeSel(), name, nil, 4);
  center->addObserver_selector_name_object_suspensionBehavior(c.object, observeSel(), name, nil, 3);
  center->removeObserver_name_object(b.object, name, nil);
  center->removeObserver_name_object(c.object, name, nil);
  center->removeObserver_name_object(a.object, name, nil);
  std::vector<uint32_t> behaviours;
  for (const Sent& s : sent) {
    EXPECT_EQ(s.kind, 0);
    EXPECT_EQ(s.name, "N");
    EXPECT_EQ(s.object, absent);
    behaviours.push_back(s.flags);
  }
  EXPECT_EQ(behaviours, (std::vector<uint32_t>{2, 4, 3, 2, 0}));
  // The plain form registers with behaviour 2, for the object's text.
  sent.clear();
  center->addObserver_selector_name_object(a.object, observeSel(), name, string("o"));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].flags, 2u);
  EXPECT_EQ(sent[0].object, "o");
  center->removeObserver(a.object);
}

TEST_F(DistributedNotificationCenter, ObjectsMustBeStringsAndANilNameSendsNothing) {
  Observer a("a", &calls);
  KSNumber* number = KSNumber::class_()->numberWithInt(7);
  struct Case {
    const char* method;
    std::function<void()> call;
  } cases[] = {
      {"addObserver:selector:name:object:suspensionBehavior:",
       [&] { center->addObserver_selector_name_object(a.object, observeSel(), ks::str<"N">(), number); }},
      {"removeObserver:name:object:", [&] { center->removeObserver_name_object(a.object, ks::str<"N">(), number); }},
      {"postNotificationName:object:userInfo:deliverImmediately:",
       [&] { center->postNotificationName_object(ks::str<"N">(), number); }},
  };
  for (const Case& c : cases) {
    Raised raised = raisedBy(c.call);
    EXPECT_EQ(raised.name, "KSInvalidArgumentException") << c.method;
    EXPECT_EQ(raised.reason, std::string("*** -[DNCTestRecordingCenter ") + c.method +
                                 "]: object in distributed notification must be a string");
  }
  center->postNotificationName_object(nullptr, ks::str<"o">());
  EXPECT_TRUE(sent.empty());
}

TEST_F(DistributedNotificationCenter, TextsOf4095BytesRaiseBeforeAnythingIsSent) {
  Observer a("a", &calls);
  KSString* longest = string(std::string(4094, 'n'));
  KSString* tooLong = string(std::string(4095, 'n'));
  struct Case {
    const char* what;
    std::function<void()> call;
    bool refused;
  } cases[] = {
      {"post, name of 4094", [&] { center->postNotificationName_object(longest, nil); }, false},
      {"post, name of 4095", [&] { center->postNotificationName_object(tooLong, nil); }, true},
      {"post, object of 4095", [&] { center->postNotificationName_object(ks::str<"N">(), tooLong); }, true},
      {"registration, object of 4094",
       [&] { center->addObserver_selector_name_object(a.object, observeSel(), ks::str<"N">(), longest); }, false},
      {"registration, name of 4095",
       [&] { center->addObserver_selector_name_object(a.object, observeSel(), tooLong, nil); }, true},
  };
  for (const Case& c : cases) {
    sent.clear();
    Raised raised = raisedBy(c.call);
    EXPECT_EQ(raised.name, c.refused ? "KSInvalidArgumentException" : "") << c.what;
    EXPECT_EQ(sent.size(), c.refused ? 0u : 1u) << c.what;
  }
  // The refused registration was not kept either.
  EXPECT_EQ(center->countObserversName_object_literally(tooLong, nil, YES), 0u);
  center->removeObserver(a.object);
}

TEST_F(DistributedNotificationCenter, SetSuspendedSendsOnlyChanges) {
  for (BOOL value : {NO, YES, YES, NO, NO}) center->setSuspended(value);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].kind, 2);
  EXPECT_EQ(sent[0].flags, 0u);  // suspend
  EXPECT_EQ(sent[1].flags, 1u);  // resume
  EXPECT_EQ(center->suspended(), NO);
}

TEST_F(DistributedNotificationCenter, PostsGoOnlyToTheServer) {
  Observer a("a", &calls);
  center->addObserver_selector_name_object(a.object, observeSel(), ks::str<"N">(), nil);
  sent.clear();
  KSDictionary* userInfo = info(ks::str<"k">(), ks::str<"v">());
  center->postNotificationName_object_userInfo(ks::str<"N">(), ks::str<"o">(), userInfo);
  center->postNotificationName_object_userInfo_deliverImmediately(ks::str<"N">(), nil, nullptr, YES);
  std::string page(5000, 'p');
  KSData* big = KSData::class_()->dataWithBytes_length(page.data(), uint32_t(page.size()));
  center->postNotificationName_object_userInfo(ks::str<"N">(), nil, info(ks::str<"k">(), big));
  EXPECT_TRUE(calls.empty());  // local observers hear it only from the server
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].kind, 1);
  EXPECT_EQ(sent[0].flags, 1u);
  EXPECT_EQ(sent[0].object, "o");
  EXPECT_EQ(sent[0].data, archived(userInfo));
  EXPECT_EQ(sent[1].flags, 0u);
  EXPECT_EQ(sent[1].object, absent);
  EXPECT_EQ(sent[1].data, archived(nil));
  // A page or more of archived user information goes out of line.
  EXPECT_EQ(sent[2].simple, 0);
  EXPECT_EQ(sent[2].size, 40u + 4 + 12 + 4);
  EXPECT_EQ(sent[2].data, archived(info(ks::str<"k">(), big)));
  center->removeObserver(a.object);
}

TEST_F(DistributedNotificationCenter, ReceivedPostsReachObserversOfEqualStrings) {
  Observer forO("o", &calls), anyObject("any", &calls), other("p", &calls);
  center->addObserver_selector_name_object(forO.object, observeSel(), ks::str<"N">(), string("o"));
  center->addObserver_selector_name_object(anyObject.object, observeSel(), ks::str<"N">(), nil);
  center->addObserver_selector_name_object(other.object, observeSel(), ks::str<"N">(), string("p"));
  KSDictionary* userInfo = info(ks::str<"k">(), ks::str<"v">());
  receive("N", "o", 2, archived(userInfo));
  EXPECT_EQ(calls, (Strings{"o", "any"}));
  ASSERT_NE(forO.lastInfo, nullptr);
  EXPECT_TRUE(forO.lastInfo->isEqual(userInfo));
  // Without object: the empty string, for registrations of any object.
  calls.clear();
  receive("N", nullptr, 2, archived(nil));
  EXPECT_EQ(calls, Strings{"any"});
  EXPECT_TRUE(ks::as<KSString>(anyObject.lastObject)->isEqualToString(ks::str<"">()));
  EXPECT_EQ(anyObject.lastInfo, nullptr);
  for (Observer* o : {&forO, &anyObject, &other}) center->removeObserver(o->object);
}

TEST_F(DistributedNotificationCenter, DeliveryStatusChoosesTheBehavioursCalled) {
  Observer b1("1", &calls), b2("2", &calls), b3("3", &calls), b4("4", &calls);
  uint32_t behaviour = 1;
  for (Observer* o : {&b1, &b2, &b3, &b4})
    center->addObserver_selector_name_object_suspensionBehavior(o->object, observeSel(), ks::str<"S">(), nil,
                                                                behaviour++);
  struct Case {
    uint32_t status;
    Strings called;
  } cases[] = {{0, {"3"}}, {1, {"2", "3"}}, {2, {"1", "2", "3", "4"}}, {5, {"1", "2", "3", "4"}}};
  for (const Case& c : cases) {
    calls.clear();
    receive("S", nullptr, c.status);
    EXPECT_EQ(calls, c.called) << "status " << c.status;
  }
  for (Observer* o : {&b1, &b2, &b3, &b4}) center->removeObserver(o->object);
}

TEST_F(DistributedNotificationCenter, UserInformationHoldsPropertyListsOnly) {
  Observer a("a", &calls);
  center->addObserver_selector_name_object(a.object, observeSel(), ks::str<"N">(), nil);
  sent.clear();
  KSURL* url = KSURL::class_()->URLWithString(ks::str<"http://127.0.0.1/">());
  Raised refused = raisedBy([&] {
    center->postNotificationName_object_userInfo(ks::str<"N">(), nil, info(ks::str<"u">(), url));
  });
  EXPECT_EQ(refused.name, "KSInvalidArgumentException");
  EXPECT_EQ(refused.reason, "*** -[DNCTestRecordingCenter postNotificationName:object:userInfo:deliverImmediately:]: "
                            "user information in distributed notification must hold property-list objects only");
  EXPECT_TRUE(sent.empty());
  // Every property-list class passes both ways.
  id values[] = {ks::str<"v">(), KSNumber::class_()->numberWithInt(3), KSData::class_()->dataWithBytes_length("d", 1),
                 KSDate::class_()->dateWithTimeIntervalSinceReferenceDate(10),
                 KSArray::class_()->arrayWithObject(ks::str<"e">()), info(ks::str<"i">(), ks::str<"j">())};
  for (id value : values) {
    KSDictionary* userInfo = info(ks::str<"k">(), value);
    center->postNotificationName_object_userInfo(ks::str<"N">(), nil, userInfo);
    ASSERT_EQ(sent.size(), 1u);
    calls.clear();
    receive("N", nullptr, 2, sent[0].data);
    EXPECT_EQ(calls, Strings{"a"}) << ks::rootFace(value)->isa->name;
    EXPECT_TRUE(a.lastInfo && a.lastInfo->isEqual(userInfo)) << ks::rootFace(value)->isa->name;
    sent.clear();
  }
  // What another process may send instead is logged and goes no further.
  struct Case {
    const char* what;
    std::string data;
  } received[] = {
      {"a class outside the filter", archived(info(ks::str<"u">(), url))},
      {"not a dictionary", archived(ks::str<"text">())},
      {"not an archive", "garbage"},
      {"a damaged stream header", std::string("\x04\x0bstreamtyped\x85", 14)},
  };
  for (const Case& c : received) {
    LogCapture log;
    calls.clear();
    receive("N", nullptr, 2, c.data);
    EXPECT_TRUE(calls.empty()) << c.what;
    ASSERT_EQ(log.captured.size(), 1u) << c.what;
    EXPECT_EQ(log.captured[0].rfind("Caught exception ", 0), 0u) << log.captured[0];
    EXPECT_NE(log.captured[0].find(" posting distributed notification N"), std::string::npos) << log.captured[0];
  }
  {
    LogCapture log;
    msg_header_t* m = KSBuildPostMessage(2, "N", 1, nullptr, 0, "abc", 3);
    m->msg_size--;  // the data runs past the message
    center->handleMachMessage(m);
    m->msg_size++;
    _KSFreeMessage(m);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(log.count("Malformed distributed notification message 1 of 58 bytes dropped"), 1u);
  }
  center->removeObserver(a.object);
}

TEST(DistributedNotificationCenters, TheSystemTimeZoneRegistersForChanges) {
  if (ostest::ranInOwnProcess()) return;
  KSDistributedNotificationCenter* local = KSDistributedNotificationCenter::class_()->defaultCenter();
  local->isa = DNCTestRecordingCenter::class_();
  sent.clear();
  KSTimeZone::class_()->systemTimeZone();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].kind, 0);
  EXPECT_EQ(sent[0].name, "KSSystemTimeZoneDidChangeDistributedNotification");
  EXPECT_EQ(sent[0].object, absent);
  EXPECT_EQ(sent[0].flags, 4u);
}

TEST(DistributedNotificationCenterThreads, RegisteringRemovingAndReceivingAtOnce) {
  DNCTestRecordingCenter* center = DNCTestRecordingCenter::class_()->alloc()->init();
  constexpr int threads = 4, rounds = 50;
  std::atomic<int> delivered{0};
  std::function<void(KSNotification*)> hook = [&](KSNotification*) { delivered++; };
  DNCTestObserver* always = DNCTestObserver::class_()->alloc()->init();
  always->_hook = &hook;
  center->addObserver_selector_name_object(always, observeSel(), ks::str<"T">(), nil);
  std::string archive = archived(info(ks::str<"k">(), ks::str<"v">()));
  onThreads(
      threads,
      [&](int index) {
        ks::AutoreleasePool pool;
        std::function<void(KSNotification*)> own = [](KSNotification*) {};
        DNCTestObserver* observer = DNCTestObserver::class_()->alloc()->init();
        observer->_hook = &own;
        for (int i = 0; i < rounds; i++) {
          ks::AutoreleasePool pass;
          // Each text is uniqued by whichever thread comes first.
          KSString* object = string("object " + std::to_string((index + i) % 7));
          center->addObserver_selector_name_object(observer, observeSel(), ks::str<"T">(), object);
          center->removeObserver_name_object(observer, ks::str<"T">(), object);
        }
        observer->release();
      },
      [&] {
        for (int i = 0; i < rounds; i++) {
          ks::AutoreleasePool pass;
          std::string object = "object " + std::to_string(i % 7);
          msg_header_t* m = KSBuildPostMessage(2, "T", 1, object.data(), uint32_t(object.size()), archive.data(),
                                               uint32_t(archive.size()));
          center->handleMachMessage(m);
          _KSFreeMessage(m);
        }
      });
  EXPECT_EQ(delivered.load(), rounds);
  center->removeObserver(always);
  always->release();
  center->release();
}

}  // namespace distributed_notification_center_test
