// The application's monitor link, tracing switches and scripted classes
// inside the test program: the monitor host and instance name, the root
// object a monitor reaches (a checker passing only the monitor's
// operations), set-up without a port, statistics, the timed end, the
// one-second timer's forced collections, the tracing aspects on the shared debugger, scripted classes by path and the
// class-name hook. The link between processes is in monitor_link_test.cpp.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSConnection.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSProtocolChecker.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSDebugger.h"
#include "velora/server/VLApplication.h"
#include "velora/server/VLStatisticsStore.h"
#include "velora/server/tests/engine_test_support.h"
#include "velora/server/tests/velora_test_support.h"

extern "C" Class _VLClassNameFromString(KSString* name);

// Stands for the object bridge: the timer finds it under "KSJavaBridge".
struct VLTestJavaBridge : KSObject {
  KS_CLASS_FACE(VLTestJavaBridge)
};
// Counts the forced-collection notices it observes.
struct VLTestCollectionObserver : KSObject {
  KS_CLASS_FACE(VLTestCollectionObserver)
};

namespace {

int purges = 0;
int forcedCollections = 0;
void purge(Class, SEL) { purges++; }
void forced(VLTestCollectionObserver*, SEL, KSNotification*) { forcedCollections++; }

}  // namespace

KS_CLASS_DEFINITION(VLTestJavaBridge, KSObject);
KS_REGISTER_CLASS(VLTestJavaBridge, {}, {ks::method<purge>("_purgeObjectsQueuedForRelease")});
KS_CLASS_DEFINITION(VLTestCollectionObserver, KSObject);
KS_REGISTER_CLASS(VLTestCollectionObserver, {ks::method<forced>("forced:")});

namespace {

using ks::sel;
using vltest::S;
using vltest::text;

// Class-side settings a case changes, put back when it ends.
struct MonitorSettings {
  KSString* host = VLApplication::class_()->monitorHost();
  KSNumber* port = VLApplication::class_()->port();
  BOOL debugging = VLApplication::class_()->isDebuggingEnabled();
  MonitorSettings() {
    if (host) host->retain();
    if (port) port->retain();
  }
  ~MonitorSettings() {
    VLApplication::class_()->setMonitorHost(host);
    VLApplication::class_()->setPort(port);
    VLApplication::class_()->setDebuggingEnabled(debugging);
    if (host) host->release();
    if (port) port->release();
  }
};

class VLApplicationMonitor : public ::testing::Test {
 protected:
  vltest::EngineWorld world{"Shop"};
  VLApplication* app = ks::as<VLApplication>(VLApp);
  MonitorSettings settings;
};

TEST_F(VLApplicationMonitor, TheMonitorHostAndInstanceName) {
  struct Case {
    const char* host;
    const char* answer;  // nullptr: nil, this machine
  } cases[] = {{"Undefined", nullptr}, {"subnet", "*"}, {"monitor.example", "monitor.example"}, {"localhost", "localhost"}};
  for (const Case& c : cases) {
    VLApplication::class_()->setMonitorHost(S(c.host));
    KSString* got = ks::send<KSString*>(app, sel<"_monitorHost">());
    if (!c.answer)
      EXPECT_EQ(got, nil) << c.host;
    else
      EXPECT_EQ(text(got), c.answer) << c.host;
  }
  VLApplication::class_()->setPort(KSNumber::class_()->numberWithInt(4321));
  EXPECT_EQ(text(ks::send<KSString*>(app, sel<"_monitorApplicationName">())), "Shop-4321");
}

// (The echo application keeps its debug lines to itself: the line this
// start logs is seen in monitor_link_test.cpp.)
TEST_F(VLApplicationMonitor, WithoutAPortItStartsUnmonitored) {
  VLApplication::class_()->setPort(KSNumber::class_()->numberWithInt(-1));
  id rootBefore = KSConnection::class_()->defaultConnection()->rootObject();
  EXPECT_TRUE(ks::send<BOOL>(app, sel<"_setupForMonitoring">()));
  EXPECT_EQ(KSConnection::class_()->defaultConnection()->rootObject(), rootBefore);
}

// The monitor reaches a checker, never the application: the operations
// meant for it pass, terminate and scripted classes are refused.
TEST_F(VLApplicationMonitor, TheVendedRootPassesOnlyTheMonitorsOperations) {
  VLApplication::class_()->setPort(KSNumber::class_()->numberWithInt(4322));
  VLApplication::class_()->setMonitorHost(S("Undefined"));
  ks::send<BOOL>(app, sel<"_setupForMonitoring">());  // no name server here: registering may fail
  id root = KSConnection::class_()->defaultConnection()->rootObject();
  ASSERT_NE(root, nil);
  ASSERT_NE(root, app);
  ASSERT_EQ(root->isa, KSConcreteProtocolChecker::class_());
  EXPECT_EQ(ks::as<KSProtocolChecker>(root)->target(), app);

  struct Refused {
    const char* what;
    std::function<void()> send;
  } refused[] = {
      {"terminate", [&] { ks::send<void>(root, sel<"terminate">()); }},
      {"scriptedClassWithPath:", [&] { ks::send<Class>(root, sel<"scriptedClassWithPath:">(), S("/tmp/x.vls")); }},
      {"_setClassFromNameResolutionEnabled:",
       [&] { ks::send<void>(root, sel<"_setClassFromNameResolutionEnabled:">(), BOOL(YES)); }},
      {"setStatisticsStore:", [&] { ks::send<void>(root, sel<"setStatisticsStore:">(), static_cast<id>(nil)); }},
  };
  for (const Refused& r : refused)
    EXPECT_EQ(vltest::raised(r.send).rfind("KSInvalidArgumentException: *** KSProtocolChecker", 0), 0u) << r.what;
  EXPECT_FALSE(app->isTerminating());
  EXPECT_FALSE(_KSAltClassNameFromString == _VLClassNameFromString);

  ks::send<void>(root, sel<"refuseNewSessions:">(), BOOL(YES));
  EXPECT_TRUE(app->isRefusingNewSessions());
  EXPECT_TRUE(ks::send<BOOL>(root, sel<"isRefusingNewSessions">()));
  ks::send<void>(root, sel<"refuseNewSessions:">(), BOOL(NO));
  ks::send<void>(root, sel<"setMinimumActiveSessionsCount:">(), 3);
  EXPECT_EQ(ks::send<int>(root, sel<"minimumActiveSessionsCount">()), 3);
  EXPECT_EQ(ks::send<int>(root, sel<"activeSessionsCount">()), app->activeSessionsCount());
  EXPECT_NE(ks::send<KSDictionary*>(root, sel<"statistics">()), nil);

}

TEST_F(VLApplicationMonitor, StatisticsAreTheStoresTakenUnderTheLock) {
  VLStatisticsStore* store = app->statisticsStore();
  ASSERT_NE(store, nil);
  KSDictionary* figures = ks::send<KSDictionary*>(app, sel<"statistics">());
  KSDictionary* stores = store->statistics();
  // The same figures; only the clock-driven ones may move between the two reads.
  EXPECT_TRUE(figures->allKeys()->sortedArrayUsingSelector(sel<"compare:">())->isEqual(
      stores->allKeys()->sortedArrayUsingSelector(sel<"compare:">())));
  for (const char* key : {"StartedAt"})
    EXPECT_TRUE(ks::rootFace(figures->objectForKey(S(key)))->isEqual(stores->objectForKey(S(key)))) << key;
}

TEST_F(VLApplicationMonitor, LogToMonitorLogsLocallyWithoutAMonitor) {
  vltest::LogCapture log;
  ks::send<void>(app, sel<"logToMonitorWithFormat:">(), S("%@ has %d"), ks::FormatArgs<KSString*, int>(S("Shop"), 3).list());
  ASSERT_EQ(log.captured.size(), 1u);
  EXPECT_EQ(log.captured[0], "Shop has 3\n");
}

TEST_F(VLApplicationMonitor, TerminateAfterTimeIntervalEndsTheLoopAfterIt) {
  double start = KSDate::class_()->date()->timeIntervalSinceReferenceDate();
  ks::send<void>(app, sel<"terminateAfterTimeInterval:">(), 0.3);
  KSRunLoop* loop = app->runLoop();
  while (!app->isTerminating() && KSDate::class_()->date()->timeIntervalSinceReferenceDate() - start < 5) {
    ks::AutoreleasePool pool;
    loop->runMode_beforeDate(KSDefaultRunLoopMode, KSDate::class_()->dateWithTimeIntervalSinceNow(0.05));
    if (KSDate::class_()->date()->timeIntervalSinceReferenceDate() - start < 0.25) {
      EXPECT_FALSE(app->isTerminating());
    }
  }
  EXPECT_TRUE(app->isTerminating());
  EXPECT_GE(KSDate::class_()->date()->timeIntervalSinceReferenceDate() - start, 0.3);
}

TEST_F(VLApplicationMonitor, TerminateFromMonitorEndsTheProcessWithStatusZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        vltest::EngineWorld inner{"Shop"};
        ks::send<void>(VLApp, sel<"_terminateFromMonitor">());
        _exit(3);  // not reached when the process ended at once
      },
      ::testing::ExitedWithCode(0), "");
}

// ---- The one-second timer, whose bridge class is looked up once per
// process: a child each.

Class bridgeHook(KSString* name) { return text(name) == "KSJavaBridge" ? VLTestJavaBridge::class_() : nullptr; }

// The forced collections and purges of four ticks, one after a session
// time-out, against what each should have reached.
bool ticksAsExpected(bool bridge) {
  if (bridge) _KSAltClassNameFromString = bridgeHook;
  vltest::EngineWorld inner{"Shop"};
  id observer =
      ks::send<id>(ks::send<id>(ks::classAsObject(VLTestCollectionObserver::class_()), sel<"alloc">()), sel<"init">());
  KSNotificationCenter::class_()->defaultCenter()->addObserver_selector_name_object(
      observer, sel<"forced:">(), S("_VLForceGCNotification"), nil);
  struct Tick {
    bool timeOut;
    int forced, purged;  // totals after the tick
  } ticks[] = {{false, 0, 1}, {true, 3, 4}, {false, 3, 5}, {false, 3, 6}};
  bool ok = true;
  for (const Tick& t : ticks) {
    if (t.timeOut) ks::send<void>(VLApp, sel<"_sessionDidTimeOutNotification:">(), static_cast<id>(nil));
    ks::send<void>(VLApp, sel<"handleInitialTimer">());
    int wantForced = bridge ? t.forced : 0, wantPurged = bridge ? t.purged : 0;
    if (forcedCollections != wantForced || purges != wantPurged) {
      fprintf(stderr, "bridge %d: forced %d purged %d, wanted %d %d\n", bridge, forcedCollections, purges, wantForced,
              wantPurged);
      ok = false;
    }
  }
  return ok;
}

TEST_F(VLApplicationMonitor, TimerTicksForceCollectionsAfterATimeOutOnlyWithTheBridgeClass) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (bool bridge : {true, false})
    EXPECT_EXIT(_exit(ticksAsExpected(bridge) ? 0 : 1), ::testing::ExitedWithCode(0), "")
        << (bridge ? "with the bridge class" : "without it");
}

// ---- Tracing.

TEST_F(VLApplicationMonitor, TraceSwitchesTheFourAspectsOnTheDefaultDebugger) {
  LXSDebugger* debugger = LXSDebugger::class_()->defaultDebugger();
  const char* aspects[] = {"ScriptedMessages", "Assignments", "Statements", "ObrtMessages"};
  auto tracing = [&](const char* aspect) { return bool(debugger->isTracingAspect(S(aspect))); };
  ks::send<void>(app, sel<"trace:">(), BOOL(YES));
  for (const char* a : aspects) EXPECT_TRUE(tracing(a)) << a;
  ks::send<void>(app, sel<"traceObrtMessages:">(), BOOL(NO));
  for (const char* a : aspects) EXPECT_EQ(tracing(a), std::string(a) != "ObrtMessages") << a;
  struct Switch {
    const char* selector;
    const char* aspect;
  } switches[] = {{"traceScriptedMessages:", "ScriptedMessages"},
                  {"traceAssignments:", "Assignments"},
                  {"traceStatements:", "Statements"}};
  for (const Switch& s : switches) {
    ks::send<void>(app, sel_registerName(s.selector), BOOL(NO));
    EXPECT_FALSE(tracing(s.aspect)) << s.selector;
  }
  ks::send<void>(app, sel<"trace:">(), BOOL(NO));
  for (const char* a : aspects) EXPECT_FALSE(tracing(a)) << a;
}

// ---- Scripted classes.

TEST_F(VLApplicationMonitor, ScriptedClassWithPathGivesTheScriptsClassAndReleasesTheLockOnFailure) {
  std::string script = world.directory + "/MonitorGreeter.vls";
  FILE* file = fopen(script.c_str(), "w");
  fputs("@interface VLMonitorTestGreeter : KSObject\n@end\n\n@implementation VLMonitorTestGreeter\n"
        "- greeting\n{\n    return \"hello\";\n}\n@end\n",
        file);
  fclose(file);
  Class made = ks::send<Class>(app, sel<"scriptedClassWithPath:">(), S(script.c_str()));
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(class_getName(made), "VLMonitorTestGreeter");
  id greeter = ks::send<id>(ks::send<id>(ks::classAsObject(made), sel<"alloc">()), sel<"init">());
  EXPECT_EQ(text(ks::send<KSString*>(greeter, sel<"greeting">())), "hello");
  ks::rootFace(greeter)->release();

  std::string why = vltest::raised([&] { ks::send<Class>(app, sel<"scriptedClassWithPath:">(), S((world.directory + "/None.vls").c_str())); });
  EXPECT_EQ(why, "KSGenericException: Cannot read file: " + world.directory + "/None.vls");
  // Another thread can take the application's lock: the failure released it.
  bool locked = false;
  vltest::onThreads(1, [&](int) {
    app->lock();
    locked = true;
    app->unlock();
  });
  EXPECT_TRUE(locked);
}

Class earlierHookClass = nullptr;
int earlierHookAsked = 0;
Class earlierHook(KSString* name) {
  earlierHookAsked++;
  return text(name) == "VLMonitorTestEarlier" ? earlierHookClass : nullptr;
}

TEST_F(VLApplicationMonitor, ClassNameResolutionAsksTheEarlierHookFirstAndPutsItBack) {
  Class (*saved)(KSString*) = _KSAltClassNameFromString;
  earlierHookClass = VLApplication::class_();
  _KSAltClassNameFromString = earlierHook;
  ks::send<void>(app, sel<"_setClassFromNameResolutionEnabled:">(), BOOL(YES));
  EXPECT_EQ(_KSAltClassNameFromString, _VLClassNameFromString);
  ks::send<void>(app, sel<"_setClassFromNameResolutionEnabled:">(), BOOL(YES));  // a second YES keeps the saved hook
  EXPECT_EQ(KSClassFromString(S("VLMonitorTestEarlier")), earlierHookClass);
  // Not found by either: the application is asked (no bundle here), with the hook off meanwhile.
  earlierHookAsked = 0;
  EXPECT_EQ(KSClassFromString(S("VLMonitorTestNowhere")), nullptr);
  EXPECT_EQ(earlierHookAsked, 1);
  EXPECT_EQ(_KSAltClassNameFromString, _VLClassNameFromString);
  ks::send<void>(app, sel<"_setClassFromNameResolutionEnabled:">(), BOOL(NO));
  EXPECT_EQ(_KSAltClassNameFromString, earlierHook);
  _KSAltClassNameFromString = saved;
}

}  // namespace
