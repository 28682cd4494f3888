// The statistics store's figures: transactions, sessions, response-time
// entries, the descriptions of ended sessions, the password and the
// statistics dictionary. Figures are kept incrementally, a few additions
// per transaction; only statistics builds dictionaries.
//
// Overlapping requests each keep their own start time (by thread: a request
// runs on one thread from its start to its end), so a transaction's time is
// its own; the idle time runs from the latest end. A session ended by
// terminate inside a request has lived its whole age; one the time-out
// manager ended, always outside any request, was idle for its time-out at
// the end, which is no part of its life.
#include "velora/server/VLStatisticsStore.h"

#include <algorithm>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSCalendarDate.h"
#include "keelson/collections/KSDate.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/os/KSLock.h"
#include "keelson/objects/KSClassAnswer.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "velora/server/VLApplicationGlobals.h"
#include "velora/server/VLSession.h"
#include "velora/server/VLApplicationPrivate.h"

namespace vl {
// As many entries as requests run at once, a few: searched in place, and
// an ended one's room kept for the next, so a request allocates nothing.
struct TransactionStarts {
  std::vector<std::pair<std::thread::id, double>> byThread;

  void set(std::thread::id thread, double start) {
    for (auto& entry : byThread)
      if (entry.first == thread) {
        entry.second = start;
        return;
      }
    byThread.emplace_back(thread, start);
  }
  // The thread's start, taken out, or false when it has none.
  bool take(std::thread::id thread, double* start) {
    for (size_t i = 0; i < byThread.size(); i++)
      if (byThread[i].first == thread) {
        *start = byThread[i].second;
        byThread[i] = byThread.back();
        byThread.pop_back();
        return true;
      }
    return false;
  }
};
}  // namespace vl

namespace {

using ks::sel;
using ks::str;
using Store = VLStatisticsStore;

double systemNow(void*) { return KSDate::class_()->timeIntervalSinceReferenceDate(); }

KSCalendarDate* calendarDateAt(double seconds) {
  return KSCalendarDate::class_()->dateWithTimeIntervalSinceReferenceDate(seconds);
}

int activeSessions() { return VLApp ? ks::send<int>(VLApp, sel<"activeSessionsCount">()) : 0; }

double elapsed(Store* self) { return vl::statisticsNow(self) - self->_startDate->timeIntervalSinceReferenceDate(); }

KSNumber* decimal(double value) { return KSNumber::class_()->numberWithDouble(value); }
KSNumber* integer(int value) { return KSNumber::class_()->numberWithInt(value); }

void replace(KSDate*& slot, KSDate* value) {
  KSDate* old = slot;
  slot = KSRetain(value);
  KSRelease(old);
}

id init(Store* self, SEL cmd) {
  self = ks::sendSuper<Store*>(&Store::_obrt_class, self, cmd);
  if (!self) return nil;
  self->_selfLock = KSRecursiveLock::class_()->alloc()->init();
  self->_clock = systemNow;
  self->_transactionStarts = new vl::TransactionStarts;
  self->_transactionMovingAverageSampleCount = 100;
  self->_sessionMovingAverageSampleCount = 10;
  KSCalendarDate* now = calendarDateAt(vl::statisticsNow(self));
  self->_startDate = KSRetain(now);
  self->_lastStatsDate = KSRetain(now);
  self->_initializationMemory = KSRetain(self->_memoryUsage());
  velora::validateAPIOrRelease(self);
  return self;
}

void dealloc(Store* self, SEL cmd) {
  delete self->_transactionStarts;
  for (id owned : {id(self->_selfLock), id(self->_maxActiveSessionsDate), id(self->_lastSessionStatistics),
                   id(self->_startDate), id(self->_lastStatsDate), id(self->_initializationMemory),
                   id(self->_pagesStatistics), id(self->_currentPage), id(self->pathsStatistics_), id(self->_logPath),
                   id(self->_logCreationDate), id(self->_password), id(self->_directActionStatistics)})
    KSRelease(owned);
  ks::sendSuper<void>(&Store::_obrt_class, self, cmd);
}

void lock(Store* self, SEL) { self->_selfLock->lock(); }
void unlock(Store* self, SEL) { self->_selfLock->unlock(); }

// ---- Sample sizes.

void setTransactionSampleSize(Store* self, SEL, int32_t size) {
  ks::HeldLock held(self);
  self->_transactionMovingAverageSampleCount = size < 1 ? 0 : size;
  self->_movingAverageTransactionsCount = 0;
}
int32_t transactionSampleSize(Store* self, SEL) {
  ks::HeldLock held(self);
  return self->_transactionMovingAverageSampleCount;
}
void setSessionSampleSize(Store* self, SEL, int32_t size) {
  ks::HeldLock held(self);
  self->_sessionMovingAverageSampleCount = size < 1 ? 0 : size;
  self->_movingAverageSessionsCount = 0;
}
int32_t sessionSampleSize(Store* self, SEL) {
  ks::HeldLock held(self);
  return self->_sessionMovingAverageSampleCount;
}

// ---- Transactions.

// The bodies run with the store locked.
void startTransaction(Store* self) {
  double t = elapsed(self);
  self->transactionsCount++;
  self->_lastWillHandleRequestTimeInterval = t;
  self->_transactionStarts->set(std::this_thread::get_id(), t);
  double idle = t - self->_lastDidHandleRequestTimeInterval;
  self->_totalIdleTimeInterval += idle;
  if (int32_t n = self->_transactionMovingAverageSampleCount) {
    self->_movingAverageTransactionsCount++;
    self->_movingIdleTimeInterval += idle;
    if (self->_movingAverageTransactionsCount > n) self->_movingIdleTimeInterval -= self->_movingIdleTimeInterval / n;
  }
}

double endTransaction(Store* self) {
  double t = elapsed(self);
  self->_lastDidHandleRequestTimeInterval = t;
  double start = self->_lastWillHandleRequestTimeInterval;
  self->_transactionStarts->take(std::this_thread::get_id(), &start);
  double duration = t - start;
  self->_totalTransactionTimeInterval += duration;
  if (int32_t n = self->_transactionMovingAverageSampleCount) {
    self->_movingTransactionTimeInterval += duration;
    if (self->_movingAverageTransactionsCount > n)
      self->_movingTransactionTimeInterval -= self->_movingTransactionTimeInterval / n;
  }
  return duration;
}

void willHandleRequest(Store* self, SEL) {
  ks::HeldLock held(self);
  startTransaction(self);
}

double didHandleRequest(Store* self, SEL) {
  ks::HeldLock held(self);
  return endTransaction(self);
}

void updatePage(Store* self, SEL, KSString* page, double duration);
void updateEntry(KSMutableDictionary*& table, KSString* name, double duration);

// Whether VLStatisticsStore answers the operations a component action's
// beginning and end call inside the lock with the ones here, and locks
// with its own recursive lock: then they run as calls, without taking the
// lock again.
ks::KeptClassCheck componentActionsHere;

bool componentActionsAsHere(Store* self) {
  Class cls = Store::class_();
  if (self->isa != cls) return false;
  return componentActionsHere([cls] {
    return ks::answersWith(cls, {{sel<"lock">(), reinterpret_cast<IMP>(&lock)},
                                 {sel<"unlock">(), reinterpret_cast<IMP>(&unlock)},
                                 {sel<"_applicationWillHandleRequest">(), reinterpret_cast<IMP>(&willHandleRequest)},
                                 {sel<"_applicationDidHandleRequest">(), reinterpret_cast<IMP>(&didHandleRequest)},
                                 {sel<"_updatePagesStatisticsForPage:timeInterval:">(),
                                  reinterpret_cast<IMP>(&updatePage)}});
  });
}

void willHandleComponentAction(Store* self, SEL) {
  ks::HeldLock held(self);
  self->componentActionTransactionsCount++;
  if (componentActionsAsHere(self)) startTransaction(self);
  else self->_applicationWillHandleRequest();
}

void willHandleDirectAction(Store* self, SEL) {
  ks::HeldLock held(self);
  self->directActionTransactionsCount++;
  self->_applicationWillHandleRequest();
}

void didHandleComponentAction(Store* self, SEL) {
  ks::HeldLock held(self);
  bool here = componentActionsAsHere(self);
  double duration = here ? endTransaction(self) : self->_applicationDidHandleRequest();
  self->_totalCATransactionTimeInterval += duration;
  if (here) updateEntry(self->_pagesStatistics, self->_currentPage, duration);
  else self->_updatePagesStatisticsForPage_timeInterval(self->_currentPage, duration);
}

void didHandleDirectAction(Store* self, SEL, KSString* name) {
  ks::HeldLock held(self);
  double duration = self->_applicationDidHandleRequest();
  self->_totalDATransactionTimeInterval += duration;
  self->_updateDAStatisticsForActionNamed_timeInterval(name, duration);
}

double number(id value) { return ks::send<double>(value, sel<"doubleValue">()); }

void updateEntry(KSMutableDictionary*& table, KSString* name, double duration) {
  if (!name) return;
  if (!table) table = KSMutableDictionary::class_()->alloc()->init();
  auto* entry = ks::as<KSMutableDictionary>(table->objectForKey(name));
  if (!entry) {
    entry = KSMutableDictionary::class_()->dictionary();
    entry->setObject_forKey(str<"0">(), str<"Served">());
    entry->setObject_forKey(str<"0">(), str<"Avg Resp. Time">());
    entry->setObject_forKey(str<"1000.0">(), str<"Min Resp. Time">());
    entry->setObject_forKey(str<"0.0">(), str<"Max Resp. Time">());
    table->setObject_forKey(entry, name);
  }
  int served = ks::send<int>(entry->objectForKey(str<"Served">()), sel<"intValue">()) + 1;
  double average = number(entry->objectForKey(str<"Avg Resp. Time">()));
  // Each request's figures are owned here, not left to the request's pool.
  auto file = [entry](KSNumber* figure, KSString* key) {
    entry->setObject_forKey(reinterpret_cast<id>(figure), key);
    KSRelease(figure);
  };
  file(ks::newNumberWithInt(served), str<"Served">());
  file(ks::newNumberWithDouble(average + (duration - average) / served), str<"Avg Resp. Time">());
  if (duration < number(entry->objectForKey(str<"Min Resp. Time">())))
    file(ks::newNumberWithDouble(duration), str<"Min Resp. Time">());
  if (duration > number(entry->objectForKey(str<"Max Resp. Time">())))
    file(ks::newNumberWithDouble(duration), str<"Max Resp. Time">());
}

void updatePage(Store* self, SEL, KSString* page, double duration) {
  ks::HeldLock held(self);
  updateEntry(self->_pagesStatistics, page, duration);
}

void updateDirectAction(Store* self, SEL, KSString* name, double duration) {
  ks::HeldLock held(self);
  updateEntry(self->_directActionStatistics, name, duration);
}

// ---- Sessions.

void createdSession(Store* self, SEL, VLSession*) {
  ks::HeldLock held(self);
  self->sessionsCount++;
  int active = activeSessions();
  if (active > self->_maxActiveSessionsCount) {
    self->_maxActiveSessionsCount = active;
    replace(self->_maxActiveSessionsDate, calendarDateAt(vl::statisticsNow(self)));
  }
}

double lifeOf(Store* self, VLSession* session) {
  KSDate* birth = session->_birthDate();
  double age = birth ? vl::statisticsNow(self) - birth->timeIntervalSinceReferenceDate() : 0;
  // Inside a request the session was in use to its end; the time-out
  // manager ends only sessions outside any request.
  double life = session->context() ? age : age - session->timeOut();
  return std::max(life, 0.0);
}

void sessionTerminating(Store* self, SEL, VLSession* session) {
  ks::HeldLock held(self);
  int ended = self->sessionsCount - activeSessions();
  if (KSArray* descriptions = session->statistics()) {
    KSArray* old = self->_lastSessionStatistics;
    self->_lastSessionStatistics = ks::as<KSArray>(descriptions->copy());
    KSRelease(old);
    self->_updatePathsStatisticsWithPaths(descriptions);
    if (self->_logPath)
      if (KSString* lines = session->_formattedStatistics()) self->logString(lines);
  }
  if (ended <= 0) {
    self->sessionsCount = 0;
    self->_averageRequestsPerSession = self->_averageSessionLife = 0;
    self->_movingSessionLife = self->_movingRequestsPerSession = 0;
    return;
  }
  double life = lifeOf(self, session);
  double requests = session->_requestCounter();
  self->_averageRequestsPerSession += (requests - self->_averageRequestsPerSession) / ended;
  self->_averageSessionLife += (life - self->_averageSessionLife) / ended;
  if (int32_t n = self->_sessionMovingAverageSampleCount) {
    self->_movingAverageSessionsCount++;
    self->_movingSessionLife += life;
    self->_movingRequestsPerSession += requests;
    if (self->_movingAverageSessionsCount > n) {
      self->_movingSessionLife -= self->_movingSessionLife / n;
      self->_movingRequestsPerSession -= self->_movingRequestsPerSession / n;
    }
  }
}

// ---- Descriptions of ended sessions.

void updatePaths(Store* self, SEL, KSArray* descriptions) {
  ks::HeldLock held(self);
  if (!self->pathsStatistics_) self->pathsStatistics_ = KSMutableDictionary::class_()->alloc()->init();
  self->_purgePathsStatistics();
  for (uint32_t i = 0, n = descriptions->count(); i < n; i++) {
    id description = descriptions->objectAtIndex(i);
    id count = self->pathsStatistics_->objectForKey(description);
    self->pathsStatistics_->setObject_forKey(count ? id(integer(ks::send<int>(count, sel<"intValue">()) + 1))
                                                   : id(str<"1">()),
                                             description);
  }
}

void purgePaths(Store* self, SEL) {
  ks::HeldLock held(self);
  KSMutableDictionary* paths = self->pathsStatistics_;
  for (int threshold = 2; paths && paths->count() > 100; threshold++) {
    KSArray* keys = paths->allKeys();
    for (uint32_t i = 0, n = keys->count(); i < n; i++)
      if (ks::send<int>(paths->objectForKey(keys->objectAtIndex(i)), sel<"intValue">()) < threshold)
        paths->removeObjectForKey(keys->objectAtIndex(i));
  }
}

// ---- Password.

void setPassword(Store* self, SEL, KSString* password) {
  ks::HeldLock held(self);
  KSString* old = self->_password;
  self->_password = ks::as<KSString>(password ? password->copy() : nil);
  KSRelease(old);
}

BOOL validateLogin(Store* self, SEL, KSString* password, VLSession* session) {
  ks::HeldLock held(self);
  if (!self->_password || !password || !password->isEqualToString(self->_password)) return NO;
  session->_allowToViewStatistics();
  return YES;
}

// ---- The statistics dictionary.

double averageOver(double sum, int32_t count) { return count < 2 ? 0 : sum / (count - 1); }

double movingTransactionTime(Store* self) {
  int32_t n = self->_transactionMovingAverageSampleCount, m = self->_movingAverageTransactionsCount;
  if (n == 0) return 0;
  if (m > n) return self->_movingTransactionTimeInterval / n;
  return m < 2 ? 0 : self->_movingTransactionTimeInterval / (m - 1);
}

double movingIdleTime(Store* self) {
  int32_t n = self->_transactionMovingAverageSampleCount, m = self->_movingAverageTransactionsCount;
  if (n == 0) return 0;
  if (m > n) return self->_movingIdleTimeInterval / n;
  return m == 0 ? 0 : self->_movingIdleTimeInterval / m;
}

double movingPerSession(Store* self, double sum) {
  int32_t n = self->_sessionMovingAverageSampleCount, added = self->_movingAverageSessionsCount;
  if (n == 0) return 0;
  if (added > n) return sum / n;
  return added == 0 ? 0 : sum / added;
}

double averageIdleTime(Store* self) {
  return self->transactionsCount ? self->_totalIdleTimeInterval / self->transactionsCount : 0;
}
double averageTransactionTime(Store* self) {
  return averageOver(self->_totalTransactionTimeInterval, self->transactionsCount);
}
double averageDATransactionTime(Store* self) {
  return averageOver(self->_totalDATransactionTimeInterval, self->directActionTransactionsCount);
}
double averageCATransactionTime(Store* self) {
  return averageOver(self->_totalCATransactionTimeInterval, self->componentActionTransactionsCount);
}
double movingRequestsPerSession(Store* self) { return movingPerSession(self, self->_movingRequestsPerSession); }
double movingSessionLife(Store* self) { return movingPerSession(self, self->_movingSessionLife); }

KSDictionary* transactions(Store* self, int rate) {
  KSMutableDictionary* d = KSMutableDictionary::class_()->dictionary();
  d->setObject_forKey(integer(self->transactionsCount), str<"Transactions">());
  d->setObject_forKey(integer(rate), str<"Transaction Rate">());
  d->setObject_forKey(integer(self->componentActionTransactionsCount), str<"Component Action Transactions">());
  d->setObject_forKey(integer(self->directActionTransactionsCount), str<"Direct Action Transactions">());
  d->setObject_forKey(decimal(averageIdleTime(self)), str<"Avg. Idle Time">());
  d->setObject_forKey(decimal(movingIdleTime(self)), str<"Moving Avg. Idle Time">());
  d->setObject_forKey(decimal(averageTransactionTime(self)), str<"Avg. Transaction Time">());
  d->setObject_forKey(decimal(averageDATransactionTime(self)), str<"Direct Action Avg. Transaction Time">());
  d->setObject_forKey(decimal(averageCATransactionTime(self)), str<"Component Action  Avg. Transaction Time">());
  d->setObject_forKey(decimal(movingTransactionTime(self)), str<"Moving Avg. Transaction Time">());
  d->setObject_forKey(integer(self->_transactionMovingAverageSampleCount), str<"Sample Size For Moving Avg.">());
  return d;
}

KSDictionary* sessions(Store* self, int rate) {
  KSMutableDictionary* d = KSMutableDictionary::class_()->dictionary();
  d->setObject_forKey(integer(self->sessionsCount), str<"Total Sessions Created">());
  d->setObject_forKey(integer(rate), str<"Session Rate">());
  d->setObject_forKey(integer(activeSessions()), str<"Current Active Sessions">());
  d->setObject_forKey(integer(self->_maxActiveSessionsCount), str<"Peak Active Sessions">());
  if (self->_maxActiveSessionsDate) d->setObject_forKey(self->_maxActiveSessionsDate, str<"Peak Active Sessions Date">());
  d->setObject_forKey(KSNumber::class_()->numberWithFloat(static_cast<float>(self->_averageRequestsPerSession)),
                      str<"Avg. Transactions Per Session">());
  d->setObject_forKey(decimal(self->_averageSessionLife), str<"Avg. Session Life">());
  d->setObject_forKey(integer(self->_sessionMovingAverageSampleCount), str<"Sample Size For Moving Avg.">());
  d->setObject_forKey(KSNumber::class_()->numberWithFloat(static_cast<float>(movingRequestsPerSession(self))),
                      str<"Moving Avg. Transactions Per Session">());
  d->setObject_forKey(decimal(movingSessionLife(self)), str<"Moving Avg. Session Life">());
  d->setObject_forKey(ks::send<KSDictionary*>(self, sel<"_averageSessionMemory">()), str<"Avg. Memory Per Session">());
  if (self->_lastSessionStatistics) d->setObject_forKey(self->_lastSessionStatistics, str<"Last Session's Statistics">());
  return d;
}

KSDictionary* statistics(Store* self, SEL) {
  ks::HeldLock held(self);
  double now = vl::statisticsNow(self);
  double interval = now - self->_lastStatsDate->timeIntervalSinceReferenceDate();
  auto rate = [&](int32_t count, int32_t last) { return interval > 0 ? static_cast<int>((count - last) / interval) : 0; };
  int transactionRate = rate(self->transactionsCount, self->_lastStatsTransactionsCount);
  int sessionRate = rate(self->sessionsCount, self->_lastStatsSessionsCount);
  replace(self->_lastStatsDate, calendarDateAt(now));
  self->_lastStatsTransactionsCount = self->transactionsCount;
  self->_lastStatsSessionsCount = self->sessionsCount;

  KSMutableDictionary* d = KSMutableDictionary::class_()->dictionary();
  d->setObject_forKey(self->_startDate, str<"StartedAt">());
  if (self->_pagesStatistics) d->setObject_forKey(self->_pagesStatistics, str<"Pages">());
  if (self->_directActionStatistics) d->setObject_forKey(self->_directActionStatistics, str<"DirectActions">());
  if (self->pathsStatistics_) d->setObject_forKey(self->pathsStatistics_, str<"Details">());
  d->setObject_forKey(self->_memoryUsage(), str<"Memory">());
  if (self->_logPath)
    d->setObject_forKey(ks::format("%@ rotated every %3.2f days", self->_logPath, self->_logRotation / 86400),
                        str<"LogFile">());
  d->setObject_forKey(transactions(self, transactionRate), str<"Transactions">());
  d->setObject_forKey(sessions(self, sessionRate), str<"Sessions">());
  return ks::as<KSDictionary>(KSAutorelease(ks::rootFace(d)->_vlDeepCopy()));
}

// ---- Readers, each under the lock; objects retained and autoreleased.

template <auto Member>
auto member(Store* self, SEL) {
  ks::HeldLock held(self);
  if constexpr (std::is_pointer_v<std::remove_reference_t<decltype(self->*Member)>>)
    return KSAutorelease(KSRetain(self->*Member));
  else
    return self->*Member;
}

template <double (*Figure)(Store*)>
double computed(Store* self, SEL) {
  ks::HeldLock held(self);
  return Figure(self);
}


}  // namespace

namespace vl {

void setStatisticsClock(VLStatisticsStore* store, VLStatisticsClock clock, void* context) {
  ks::HeldLock held(store);
  store->_clock = clock ? clock : systemNow;
  store->_clockContext = context;
}

double statisticsNow(VLStatisticsStore* store) { return store->_clock(store->_clockContext); }

}  // namespace vl

KS_CLASS_DEFINITION(VLStatisticsStore, KSObject);
KS_REGISTER_CLASS(VLStatisticsStore,
                  {ks::method<init>("init"), ks::method<dealloc>("dealloc"), ks::method<lock>("lock"),
                   ks::method<unlock>("unlock"),
                   ks::method<setTransactionSampleSize>("setTransactionMovingAverageSampleSize:"),
                   ks::method<transactionSampleSize>("transactionMovingAverageSampleSize"),
                   ks::method<setSessionSampleSize>("setSessionMovingAverageSampleSize:"),
                   ks::method<sessionSampleSize>("sessionMovingAverageSampleSize"),
                   ks::method<statistics>("statistics"), ks::method<setPassword>("setPassword:"),
                   ks::method<validateLogin>("validateLogin:forSession:")},
                  {}, {});
KS_REGISTER_CATEGORY(VLStatisticsStore, RequestHandlingPrivate,
                     {ks::method<willHandleComponentAction>("_applicationWillHandleComponentActionRequest"),
                      ks::method<willHandleDirectAction>("_applicationWillHandleDirectActionRequest"),
                      ks::method<willHandleRequest>("_applicationWillHandleRequest"),
                      ks::method<didHandleRequest>("_applicationDidHandleRequest"),
                      ks::method<didHandleComponentAction>("_applicationDidHandleComponentActionRequest"),
                      ks::method<didHandleDirectAction>("_applicationDidHandleDirectActionRequestWithActionNamed:"),
                      ks::method<createdSession>("_applicationCreatedSession:"),
                      ks::method<sessionTerminating>("_sessionTerminating:"),
                      ks::method<updatePage>("_updatePagesStatisticsForPage:timeInterval:"),
                      ks::method<updateDirectAction>("_updateDAStatisticsForActionNamed:timeInterval:"),
                      ks::method<updatePaths>("_updatePathsStatisticsWithPaths:"),
                      ks::method<purgePaths>("_purgePathsStatistics")});
KS_REGISTER_CATEGORY(
    VLStatisticsStore, PrivateAccessorMethods,
    {ks::method<member<&Store::transactionsCount>>("_transactionsCount"),
     ks::method<member<&Store::componentActionTransactionsCount>>("_componentActionTransactionsCount"),
     ks::method<member<&Store::directActionTransactionsCount>>("_directActionTransactionsCount"),
     ks::method<computed<averageIdleTime>>("_averageIdleTime"),
     ks::method<computed<averageTransactionTime>>("_averageTransactionTime"),
     ks::method<computed<averageDATransactionTime>>("_averageDATransactionTime"),
     ks::method<computed<averageCATransactionTime>>("_averageCATransactionTime"),
     ks::method<computed<movingIdleTime>>("_movingAverageIdleTime"),
     ks::method<computed<movingTransactionTime>>("_movingAverageTransactionTime"),
     ks::method<member<&Store::sessionsCount>>("_sessionsCount"),
     ks::method<member<&Store::_maxActiveSessionsCount>>("_maxActiveSessionsCount"),
     ks::method<member<&Store::_maxActiveSessionsDate>>("_maxActiveSessionsDate"),
     ks::method<member<&Store::_averageRequestsPerSession>>("_averageRequestsPerSession"),
     ks::method<computed<movingRequestsPerSession>>("_movingAverageRequestsPerSession"),
     ks::method<member<&Store::_averageSessionLife>>("_averageSessionLife"),
     ks::method<computed<movingSessionLife>>("_movingAverageSessionLife"),
     ks::method<member<&Store::_lastSessionStatistics>>("_lastSessionStatistics"),
     ks::method<member<&Store::_pagesStatistics>>("_pagesStatistics"),
     ks::method<member<&Store::pathsStatistics_>>("_pathsStatistics"),
     ks::method<member<&Store::_password>>("_password")});
