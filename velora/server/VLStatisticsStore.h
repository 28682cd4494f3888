// VLStatisticsStore, the application's figures: transactions (component
// and direct actions) with their idle and transaction times as running
// means and moving sums, sessions with their lives and requests, response
// times per page and per direct action, the descriptions ended sessions
// produced, memory, and an access log it rotates. The application makes
// one; request handlers and sessions tell it what happens through the
// private operations, and statistics answers everything as one immutable
// dictionary. Every operation runs under the store's recursive lock, which
// every store has: the application makes its store before it knows
// whether its requests run concurrently. The time comes from one clock
// per store, which tests set.
//
//   VLStatisticsStore* store = app->statisticsStore();
//   store->setLogFile_rotationFrequencyInDays(ks::str<"/var/log/shop.log">(), 1.0);
//   KSDictionary* figures = store->statistics();
#pragma once

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSDate;
struct KSDictionary;
struct KSMutableDictionary;
struct KSRecursiveLock;
struct KSString;
struct VLContext;
struct VLResponse;
struct VLSession;

namespace vl {
struct TransactionStarts;  // each running request's start, by thread
}

// Seconds since the reference date, as the store's clock reads them.
using VLStatisticsClock = double (*)(void* context);

struct VLStatisticsStore : KSObject {
  KS_CLASS_FACE(VLStatisticsStore)

  KSRecursiveLock* _selfLock;
  int32_t _transactionMovingAverageSampleCount;  // 100 at creation; 0 turns the moving averages off
  int32_t _sessionMovingAverageSampleCount;      // 10 at creation
  int32_t transactionsCount;
  int32_t _lastStatsTransactionsCount;
  int32_t directActionTransactionsCount;
  int32_t componentActionTransactionsCount;
  int32_t sessionsCount;
  int32_t _lastStatsSessionsCount;
  int32_t _maxActiveSessionsCount;
  KSDate* _maxActiveSessionsDate;  // a calendar date; nil before the first peak
  double _averageRequestsPerSession;
  double _averageSessionLife;
  double _movingSessionLife;          // moving sum
  double _movingRequestsPerSession;   // moving sum
  int32_t _movingAverageSessionsCount;  // sessions added to the moving sums
  KSArray* _lastSessionStatistics;
  KSDate* _startDate;     // a calendar date
  KSDate* _lastStatsDate;
  double _lastWillHandleRequestTimeInterval;  // seconds since _startDate
  double _lastDidHandleRequestTimeInterval;
  double _totalIdleTimeInterval;
  double _totalTransactionTimeInterval;
  double _totalDATransactionTimeInterval;
  double _totalCATransactionTimeInterval;
  double _movingIdleTimeInterval;
  double _movingTransactionTimeInterval;
  int32_t _movingAverageTransactionsCount;
  KSDictionary* _initializationMemory;
  KSMutableDictionary* _pagesStatistics;   // page name -> response-time entry
  KSString* _currentPage;
  KSMutableDictionary* pathsStatistics_;   // _pathsStatistics: description -> count
  KSString* _logPath;
  double _logRotation;                     // seconds; 0 for none
  KSDate* _logCreationDate;
  KSString* _password;
  KSMutableDictionary* _directActionStatistics;  // action name -> response-time entry
  vl::TransactionStarts* _transactionStarts;
  VLStatisticsClock _clock;
  void* _clockContext;

  // Sizes below 1 become 0; the moving count restarts, the sums stay.
  void setTransactionMovingAverageSampleSize(int32_t size) {
    ks::send<void>(this, ks::sel<"setTransactionMovingAverageSampleSize:">(), size);
  }
  int32_t transactionMovingAverageSampleSize() {
    return ks::send<int32_t>(this, ks::sel<"transactionMovingAverageSampleSize">());
  }
  void setSessionMovingAverageSampleSize(int32_t size) {
    ks::send<void>(this, ks::sel<"setSessionMovingAverageSampleSize:">(), size);
  }
  int32_t sessionMovingAverageSampleSize() { return ks::send<int32_t>(this, ks::sel<"sessionMovingAverageSampleSize">()); }

  // Everything, as one immutable dictionary; also restarts the rate interval.
  KSDictionary* statistics() { return ks::send<KSDictionary*>(this, ks::sel<"statistics">()); }

  void recordStatisticsForResponse_inContext(VLResponse* response, VLContext* context) {
    ks::send<void>(this, ks::sel<"recordStatisticsForResponse:inContext:">(), response, context);
  }
  KSString* descriptionForResponse_inContext(VLResponse* response, VLContext* context) {
    return ks::send<KSString*>(this, ks::sel<"descriptionForResponse:inContext:">(), response, context);
  }
  // The access-log line for a described response; nil for a nil description.
  KSString* formatDescription_forResponse_inContext(KSString* description, VLResponse* response, VLContext* context) {
    return ks::send<KSString*>(this, ks::sel<"formatDescription:forResponse:inContext:">(), description, response,
                               context);
  }

  // The access log: nil stops it; negative days keep the period.
  void setLogFile_rotationFrequencyInDays(KSString* path, double days) {
    ks::send<void>(this, ks::sel<"setLogFile:rotationFrequencyInDays:">(), path, days);
  }
  KSString* logFile() { return ks::send<KSString*>(this, ks::sel<"logFile">()); }
  double logFileRotationFrequencyInDays() { return ks::send<double>(this, ks::sel<"logFileRotationFrequencyInDays">()); }
  void logString(KSString* text) { ks::send<void>(this, ks::sel<"logString:">(), text); }

  // The statistics password: never valid while none is set.
  void setPassword(KSString* password) { ks::send<void>(this, ks::sel<"setPassword:">(), password); }
  BOOL validateLogin_forSession(KSString* password, VLSession* session) {
    return ks::send<BOOL>(this, ks::sel<"validateLogin:forSession:">(), password, session);
  }

  // Told by the request handlers and sessions (category RequestHandlingPrivate).
  void _applicationWillHandleComponentActionRequest() {
    ks::send<void>(this, ks::sel<"_applicationWillHandleComponentActionRequest">());
  }
  void _applicationWillHandleDirectActionRequest() {
    ks::send<void>(this, ks::sel<"_applicationWillHandleDirectActionRequest">());
  }
  void _applicationWillHandleRequest() { ks::send<void>(this, ks::sel<"_applicationWillHandleRequest">()); }
  // The transaction time.
  double _applicationDidHandleRequest() { return ks::send<double>(this, ks::sel<"_applicationDidHandleRequest">()); }
  void _applicationDidHandleComponentActionRequest() {
    ks::send<void>(this, ks::sel<"_applicationDidHandleComponentActionRequest">());
  }
  void _applicationDidHandleDirectActionRequestWithActionNamed(KSString* name) {
    ks::send<void>(this, ks::sel<"_applicationDidHandleDirectActionRequestWithActionNamed:">(), name);
  }
  void _applicationCreatedSession(VLSession* session) {
    ks::send<void>(this, ks::sel<"_applicationCreatedSession:">(), session);
  }
  void _sessionTerminating(VLSession* session) { ks::send<void>(this, ks::sel<"_sessionTerminating:">(), session); }
  void _updatePagesStatisticsForPage_timeInterval(KSString* page, double seconds) {
    ks::send<void>(this, ks::sel<"_updatePagesStatisticsForPage:timeInterval:">(), page, seconds);
  }
  void _updateDAStatisticsForActionNamed_timeInterval(KSString* name, double seconds) {
    ks::send<void>(this, ks::sel<"_updateDAStatisticsForActionNamed:timeInterval:">(), name, seconds);
  }
  void _updatePathsStatisticsWithPaths(KSArray* descriptions) {
    ks::send<void>(this, ks::sel<"_updatePathsStatisticsWithPaths:">(), descriptions);
  }
  void _purgePathsStatistics() { ks::send<void>(this, ks::sel<"_purgePathsStatistics">()); }

  // Readers (category PrivateAccessorMethods), each under the lock:
  // _transactionsCount, _averageTransactionTime, _movingAverageSessionLife
  // and the others the dictionary shows, counts as int, times as double
  // (sent by name where an instance variable has the same name).
  int32_t _transactionsCount() { return ks::send<int32_t>(this, ks::sel<"_transactionsCount">()); }
  double _averageTransactionTime() { return ks::send<double>(this, ks::sel<"_averageTransactionTime">()); }

  KSDictionary* _memoryUsage() { return ks::send<KSDictionary*>(this, ks::sel<"_memoryUsage">()); }
  KSDictionary* _pathsStatistics() { return ks::send<KSDictionary*>(this, ks::sel<"_pathsStatistics">()); }

};

namespace vl {
// The clock store reads, with its context; nil restores the system's.
void setStatisticsClock(VLStatisticsStore* store, VLStatisticsClock clock, void* context);
// The store's time, seconds since the reference date.
double statisticsNow(VLStatisticsStore* store);
}  // namespace vl

extern "C" {
// The process's resident ("committed") and virtual ("reserved") sizes in
// bytes, from /proc/self/status; 0 for a size it cannot read.
void vm_usage(unsigned long long* committed, unsigned long long* reserved);
}
