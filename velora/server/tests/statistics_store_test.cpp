// The statistics store on a clock the tests set: transaction times and
// their moving averages, response-time entries, rates, session lives and
// memory per session, the descriptions of ended sessions, the access log
// line, the log file with its rotation and failures, and the password.
#include <dirent.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSConstantString.h"
#include "velora/server/VLContext.h"
#include "velora/server/VLResponse.h"
#include "velora/server/VLSession.h"
#include "velora/server/VLStatisticsStore.h"
#include "velora/server/tests/file_test_support.h"
#include "velora/server/tests/process_test_support.h"
#include "velora/server/tests/session_test_support.h"
#include "velora/server/tests/velora_test_support.h"

using vltest::S;
using vltest::text;

namespace {

struct StoreClock {
  double now;
};
double readClock(void* clock) { return static_cast<StoreClock*>(clock)->now; }

double figure(KSDictionary* statistics, const char* group, const char* key) {
  auto* inner = group ? ks::as<KSDictionary>(statistics->objectForKey(S(group))) : statistics;
  id value = inner ? inner->objectForKey(S(key)) : nil;
  return value ? ks::send<double>(value, ks::sel<"doubleValue">()) : NAN;
}

using vltest::fileText;

std::vector<std::string> namesIn(const std::string& directory) {
  std::vector<std::string> names;
  if (DIR* d = opendir(directory.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

class StatisticsStore : public ::testing::Test {
 protected:
  vltest::SessionWorld world;
  VLApplication* app = world.app();
  VLStatisticsStore* store = KSAutorelease(VLStatisticsStore::class_()->alloc()->init());
  StoreClock clock{store->_startDate->timeIntervalSinceReferenceDate()};

  StatisticsStore() { vl::setStatisticsClock(store, readClock, &clock); }

  void transaction(double seconds) {
    store->_applicationWillHandleComponentActionRequest();
    clock.now += seconds;
    store->_applicationDidHandleComponentActionRequest();
  }
  VLContext* context(std::initializer_list<std::pair<const char*, const char*>> headers = {}) {
    return VLContext::class_()->contextWithRequest(vltest::request("/cgi-bin/Velora.exe/Shop.vla/vc/Main", headers));
  }
};

// The statistics page is itself served by a transaction: the one in
// progress is counted but has no time yet.
TEST_F(StatisticsStore, TransactionAveragesCountOnlyFinishedTransactions) {
  struct Step {
    int finished;     // transactions of 1 s added before looking
    bool inProgress;  // looked at from inside one more
    double average, moving;
  } steps[] = {{0, false, 0, 0}, {1, false, 0, 0}, {0, true, 1, 1}, {148, true, 1, 0.99}};
  for (const Step& step : steps) {
    for (int i = 0; i < step.finished; i++) transaction(1);
    if (step.inProgress) store->_applicationWillHandleComponentActionRequest();
    KSDictionary* s = store->statistics();
    EXPECT_NEAR(figure(s, "Transactions", "Avg. Transaction Time"), step.average, 1e-9) << step.finished;
    EXPECT_NEAR(figure(s, "Transactions", "Component Action  Avg. Transaction Time"), step.average, 1e-9);
    EXPECT_NEAR(figure(s, "Transactions", "Moving Avg. Transaction Time"), step.moving, 0.011) << step.finished;
    if (step.inProgress) {
      clock.now += 1;
      store->_applicationDidHandleComponentActionRequest();
    }
  }
  EXPECT_EQ(figure(store->statistics(), "Transactions", "Transactions"), 151);
  EXPECT_EQ(store->_transactionsCount(), 151);
  EXPECT_NEAR(store->_averageTransactionTime(), 151.0 / 150, 1e-9) << "none in progress, one still left out";
  EXPECT_EQ(figure(store->statistics(), "Transactions", "Direct Action Transactions"), 0);
}

// Operations that stand in for the store's own inside a component action,
// noting what they were asked.
std::vector<std::string> marked;
void markedWill(VLStatisticsStore*, SEL) { marked.push_back("will"); }
double markedDid(VLStatisticsStore*, SEL) {
  marked.push_back("did");
  return 42;
}
void markedUpdate(VLStatisticsStore*, SEL, KSString* page, double seconds) {
  marked.push_back(text(page) + " " + std::to_string(static_cast<int>(seconds)));
}

}  // namespace

// A store whose class marks what a component action asks of it.
struct VLStatisticsStoreTestMarking : VLStatisticsStore {
  KS_CLASS_FACE(VLStatisticsStoreTestMarking)
};
KS_CLASS_DEFINITION(VLStatisticsStoreTestMarking, VLStatisticsStore);
KS_REGISTER_CLASS(VLStatisticsStoreTestMarking,
                  {ks::method<markedWill>("_applicationWillHandleRequest"),
                   ks::method<markedDid>("_applicationDidHandleRequest"),
                   ks::method<markedUpdate>("_updatePagesStatisticsForPage:timeInterval:")},
                  {});

namespace {

// A component action's beginning and end do the store's transaction and
// page figures themselves only while the store's class answers those
// operations with its own: a subclass's, or ones added to the class while
// the case runs, are the ones that run.
TEST_F(StatisticsStore, AComponentActionAsksTheStoresOwnOperations) {
  obrt_method_list* replaced = ks::makeMethodList({ks::method<markedWill>("_applicationWillHandleRequest"),
                                                   ks::method<markedDid>("_applicationDidHandleRequest"),
                                                   ks::method<markedUpdate>("_updatePagesStatisticsForPage:timeInterval:")});
  struct Case {
    const char* name;
    Class cls;
    bool replace;
    std::vector<std::string> marked;
    double caTime;  // the component actions' total time
    int transactions, served;
  } cases[] = {{"own", VLStatisticsStore::class_(), false, {}, 2, 1, 1},
               {"a subclass", VLStatisticsStoreTestMarking::class_(), false, {"will", "did", "Main 42"}, 42, 0, 0},
               {"replaced in the class", VLStatisticsStore::class_(), true, {"will", "did", "Main 42"}, 42, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    marked.clear();
    auto* asked = KSAutorelease(ks::asClass<VLStatisticsStore>(c.cls)->alloc()->init());
    StoreClock own{asked->_startDate->timeIntervalSinceReferenceDate()};
    vl::setStatisticsClock(asked, readClock, &own);
    asked->_currentPage = KSRetain(S("Main"));
    if (c.replace) class_addMethods(VLStatisticsStore::class_(), replaced);
    asked->_applicationWillHandleComponentActionRequest();
    own.now += 2;
    asked->_applicationDidHandleComponentActionRequest();
    if (c.replace) class_removeMethods(VLStatisticsStore::class_(), replaced);
    EXPECT_EQ(marked, c.marked);
    EXPECT_EQ(asked->_totalCATransactionTimeInterval, c.caTime);
    EXPECT_EQ(asked->_transactionsCount(), c.transactions);
    EXPECT_EQ(asked->componentActionTransactionsCount, 1);
    KSMutableDictionary* pages = asked->_pagesStatistics;
    auto* main = pages ? ks::as<KSDictionary>(pages->objectForKey(S("Main"))) : nil;
    EXPECT_EQ(main ? figure(main, nullptr, "Served") : 0, c.served);
    if (main) {
      EXPECT_EQ(figure(main, nullptr, "Avg Resp. Time"), 2);
    }
  }
  free(replaced);
}

TEST_F(StatisticsStore, SampleSizesBelowOneTurnMovingAveragesOff) {
  for (int size : {0, -1}) {
    store->setTransactionMovingAverageSampleSize(size);
    store->setSessionMovingAverageSampleSize(size);
    clock.now += 2;  // idle
    transaction(1);
    transaction(1);
    KSDictionary* s = store->statistics();
    EXPECT_EQ(store->transactionMovingAverageSampleSize(), 0) << size;
    EXPECT_EQ(figure(s, "Transactions", "Moving Avg. Transaction Time"), 0) << size;
    EXPECT_EQ(figure(s, "Transactions", "Moving Avg. Idle Time"), 0) << size;
    EXPECT_EQ(figure(s, "Sessions", "Moving Avg. Session Life"), 0) << size;
    EXPECT_GT(figure(s, "Transactions", "Avg. Idle Time"), 0) << size;
  }
}

TEST_F(StatisticsStore, ResponseTimeEntriesKeepServedAverageMinimumAndMaximum) {
  KSString* page = S("Main");
  store->_updatePagesStatisticsForPage_timeInterval(page, 1500);
  KSDictionary* s = store->statistics();
  auto* main = ks::as<KSDictionary>(ks::as<KSDictionary>(s->objectForKey(S("Pages")))->objectForKey(page));
  ASSERT_NE(main, nil);
  EXPECT_EQ(figure(main, nullptr, "Min Resp. Time"), 1000) << "the first response was slower than the start value";
  EXPECT_EQ(figure(main, nullptr, "Max Resp. Time"), 1500);
  store->_updatePagesStatisticsForPage_timeInterval(page, 500);
  store->_updateDAStatisticsForActionNamed_timeInterval(nil, 3);  // no name: nothing
  main = ks::as<KSDictionary>(ks::as<KSDictionary>(store->statistics()->objectForKey(S("Pages")))->objectForKey(page));
  EXPECT_EQ(figure(main, nullptr, "Served"), 2);
  EXPECT_EQ(figure(main, nullptr, "Avg Resp. Time"), 1000);
  EXPECT_EQ(figure(main, nullptr, "Min Resp. Time"), 500);
  EXPECT_EQ(store->statistics()->objectForKey(S("DirectActions")), nil);
}

TEST_F(StatisticsStore, AskingForStatisticsRestartsTheRates) {
  clock.now += 1;
  transaction(1);
  transaction(1);
  EXPECT_EQ(figure(store->statistics(), "Transactions", "Transaction Rate"), 0) << "2 in 3 s";
  for (int i = 0; i < 10; i++) transaction(0.25);
  EXPECT_EQ(figure(store->statistics(), "Transactions", "Transaction Rate"), 4) << "10 in 2.5 s";
  EXPECT_EQ(figure(store->statistics(), "Transactions", "Transaction Rate"), 0) << "none since the last request";
}

// Two requests on two threads: A starts at 0, B at 1, A ends at 3, B at 4.
TEST_F(StatisticsStore, OverlappingTransactionsEachKeepTheirOwnStart) {
  std::atomic<int> step{0};
  std::vector<double> times(2);
  auto await = [&](int n) {
    while (step.load() != n) sched_yield();
  };
  vltest::onThreads(2, [&](int i) {
    await(i);  // A starts at step 0, B at step 1
    store->_applicationWillHandleRequest();
    clock.now += 1;
    step++;
    await(2 + i);  // A ends at step 2, B at step 3
    clock.now += i == 0 ? 1 : 0;
    times[i] = store->_applicationDidHandleRequest();
    clock.now += 1;
    step++;
  });
  EXPECT_EQ(times[0], 3);
  EXPECT_EQ(times[1], 3);
  EXPECT_EQ(figure(store->statistics(), "Transactions", "Avg. Transaction Time"), 6) << "3 + 3 over the one finished before the last";
}

// Component actions on several threads, each counted once under the
// store's one lock.
using StatisticsStoreThreads = StatisticsStore;

TEST_F(StatisticsStoreThreads, ComponentActionsOnThreadsAreEachCounted) {
  store->_currentPage = KSRetain(S("Main"));
  constexpr int kThreads = 4, kEach = 200;
  vltest::onThreads(kThreads, [&](int) {
    ks::AutoreleasePool pool;
    for (int i = 0; i < kEach; i++) {
      store->_applicationWillHandleComponentActionRequest();
      store->_applicationDidHandleComponentActionRequest();
    }
  });
  EXPECT_EQ(store->_transactionsCount(), kThreads * kEach);
  EXPECT_EQ(store->componentActionTransactionsCount, kThreads * kEach);
  auto* main = ks::as<KSDictionary>(store->_pagesStatistics->objectForKey(S("Main")));
  ASSERT_NE(main, nil);
  EXPECT_EQ(figure(main, nullptr, "Served"), kThreads * kEach);
}

TEST_F(StatisticsStore, SessionLivesAreNeverNegative) {
  ASSERT_EQ(app->activeSessionsCount(), 0);
  app->setStatisticsStore(store);
  app->_incrementActiveSessionCount();
  VLSession* inRequest = KSAutorelease(VLSession::class_()->alloc()->init());
  app->_incrementActiveSessionCount();
  VLSession* idle = KSAutorelease(VLSession::class_()->alloc()->init());
  inRequest->setTimeOut(100);
  idle->setTimeOut(5);
  clock.now = KSDate::class_()->timeIntervalSinceReferenceDate() + 10;
  inRequest->_awakeInContext(context());
  inRequest->terminate();  // ended by the application inside a request: its whole age
  inRequest->_sleepInContext(nil);
  KSDictionary* s = store->statistics();
  EXPECT_NEAR(figure(s, "Sessions", "Avg. Session Life"), 10, 0.5);
  idle->terminate();  // timed out: idle for its time-out at the end
  s = store->statistics();
  EXPECT_NEAR(figure(s, "Sessions", "Avg. Session Life"), 7.5, 0.5);
  EXPECT_NEAR(figure(s, "Sessions", "Moving Avg. Session Life"), 7.5, 0.5);
  EXPECT_NEAR(ks::send<double>(store, ks::sel<"_averageSessionLife">()), 7.5, 0.5);
  EXPECT_EQ(figure(s, "Sessions", "Total Sessions Created"), 2);
  EXPECT_EQ(figure(s, "Sessions", "Peak Active Sessions"), 2);
  app->setStatisticsStore(nil);
}

TEST_F(StatisticsStore, MemoryPerSessionIsSignedWhenMemoryShrank) {
  ASSERT_EQ(app->activeSessionsCount(), 0);
  auto* memory = ks::as<KSDictionary>(store->statistics()->objectForKey(S("Memory")));
  EXPECT_GT(figure(memory, nullptr, "Committed"), 0);
  EXPECT_GE(figure(memory, nullptr, "Reserved"), figure(memory, nullptr, "Committed"));
  auto perSession = [&] {
    return ks::as<KSDictionary>(ks::as<KSDictionary>(store->statistics()->objectForKey(S("Sessions")))
                                    ->objectForKey(S("Avg. Memory Per Session")));
  };
  EXPECT_EQ(figure(perSession(), nullptr, "Committed"), 0) << "no active sessions";
  KSRelease(store->_initializationMemory);
  store->_initializationMemory = KSRetain(KSDictionary::class_()->dictionaryWithObjectsAndKeys(
      KSNumber::class_()->numberWithDouble(1e15), S("Committed"), KSNumber::class_()->numberWithDouble(0),
      S("Reserved")));
  app->_incrementActiveSessionCount();
  EXPECT_LT(figure(perSession(), nullptr, "Committed"), -1e14);
  EXPECT_GT(figure(perSession(), nullptr, "Reserved"), 0);
  app->_discountTerminatedSession();
}

TEST_F(StatisticsStore, DetailsArePurgedOfRareDescriptionsPastAHundred) {
  KSString* hot = S("hot");
  store->_updatePathsStatisticsWithPaths(KSArray::class_()->arrayWithObject(hot));
  store->_updatePathsStatisticsWithPaths(KSArray::class_()->arrayWithObject(hot));
  KSMutableArray* rare = KSMutableArray::class_()->array();
  for (int i = 0; i < 100; i++) rare->addObject(ks::format("rare %d", i));
  store->_updatePathsStatisticsWithPaths(rare);
  EXPECT_EQ(store->_pathsStatistics()->count(), 101u);
  store->_updatePathsStatisticsWithPaths(KSArray::class_()->arrayWithObject(S("new")));
  KSDictionary* details = ks::as<KSDictionary>(store->statistics()->objectForKey(S("Details")));
  EXPECT_EQ(details->count(), 2u);
  EXPECT_EQ(figure(details, nullptr, "hot"), 2);
  EXPECT_EQ(figure(details, nullptr, "new"), 1);
}

TEST_F(StatisticsStore, TheLogLineReplacesBlanksAndMissingValues) {
  VLResponse* response = KSAutorelease(VLResponse::class_()->alloc()->init());
  response->appendContentString(S("abc"));
  response->setStatus(404);
  struct {
    std::initializer_list<std::pair<const char*, const char*>> headers;
    const char* start;
  } cases[] = {
      {{}, "- - - \\["},
      {{{"x-velora-remote-addr", "10.0.0.1"}, {"x-velora-remote-user", "ann"}}, "10\\.0\\.0\\.1 - ann \\["},
      {{{"x-velora-remote-host", "h.example"}, {"x-velora-remote-addr", "10.0.0.1"}}, "h\\.example - - \\["},
      {{{"x-velora-remote-host", ""}, {"x-velora-remote-addr", "10.0.0.1"}}, "10\\.0\\.0\\.1 - - \\["},
  };
  for (auto& c : cases) {
    std::string line = text(store->formatDescription_forResponse_inContext(S("Main Page x"), response, context(c.headers)));
    std::regex expected(std::string(c.start) +
                        "\\d\\d/[A-Z][a-z]{2}/\\d{4}:\\d\\d:\\d\\d:\\d\\d [+-]\\d{4}\\] \"GET /Shop/Main_Page_x HTTP/1\\.1\" "
                        "404 3\n");
    EXPECT_TRUE(std::regex_match(line, expected)) << line;
  }
  EXPECT_EQ(store->formatDescription_forResponse_inContext(nil, response, context()), nil);
}

TEST_F(StatisticsStore, TheLogRotatesIntoADatedBackUp) {
  std::string directory = world.directory + "/logs";
  ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
  std::string path = directory + "/access.log";
  KSString* logPath = S(path.c_str());
  store->setLogFile_rotationFrequencyInDays(logPath, 1);
  store->setLogFile_rotationFrequencyInDays(logPath, 5);  // the very same path object: nothing changes
  EXPECT_EQ(store->logFileRotationFrequencyInDays(), 1);
  EXPECT_EQ(text(ks::send<KSString*>(store->statistics()->objectForKey(S("LogFile")), ks::sel<"description">())),
            path + " rotated every 1.00 days");
  store->logString(S("one\n"));
  clock.now += 23 * 3600;
  store->logString(S("two\n"));
  EXPECT_EQ(namesIn(directory).size(), 1u) << "not yet a day since the first write";
  clock.now += 2 * 3600;
  store->logString(S("three\n"));
  std::vector<std::string> files = namesIn(directory);
  ASSERT_EQ(files.size(), 2u);
  std::string backUp = files[0] == "access.log" ? files[1] : files[0];
  EXPECT_TRUE(std::regex_match(backUp, std::regex("access\\.log\\.\\d\\d-\\d\\d-\\d\\d-\\d{6}"))) << backUp;
  EXPECT_EQ(fileText(directory + "/" + backUp), "one\ntwo\n");
  EXPECT_EQ(fileText(path), "three\n");
}

TEST_F(StatisticsStore, LogFailuresAreLoggedAndIgnored) {
  std::string path = world.directory + "/missing/access.log";
  store->setLogFile_rotationFrequencyInDays(S(path.c_str()), -1);
  EXPECT_EQ(store->logFileRotationFrequencyInDays(), 0) << "negative days keep the period";
  vltest::LogCapture log;
  store->logString(S("line\n"));
  ASSERT_EQ(log.captured.size(), 1u);
  EXPECT_EQ(log.captured[0],
            "Could not open or append to statistics file " + path + " for reason 'No such file or directory'");
}

TEST_F(StatisticsStore, OnlyTheSetPasswordLetsASessionView) {
  VLSession* session = KSAutorelease(VLSession::class_()->alloc()->init());
  struct {
    const char* set;  // nullptr: none
    const char* given;
    bool valid;
  } cases[] = {
      {nullptr, "anything", false}, {nullptr, "", false}, {"secret", "wrong", false},
      {"secret", nullptr, false},   {"secret", "secret", true},
  };
  for (auto& c : cases) {
    session->allowedToViewStatistics_ = NO;
    store->setPassword(c.set ? S(c.set) : nil);
    EXPECT_EQ(store->validateLogin_forSession(c.given ? S(c.given) : nil, session), c.valid) << c.given;
    EXPECT_EQ(session->_allowedToViewStatistics(), c.valid) << c.given;
  }
}

}  // namespace
