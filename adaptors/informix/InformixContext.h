// InformixContext, the adaptor context of the Informix adaptor: one
// connection of the interface layer and its transaction. It connects when
// its first channel opens, sends the connection settings, learns from the
// connect's warnings what kind of database and engine it reached, and runs
// BEGIN, COMMIT and ROLLBACK as that kind of database needs them.
//
//   InformixContext* context = ks::as<InformixContext>(adaptor->createAdaptorContext());
//   context->informixChannelWillOpen(nil);   // connects on first use
//   context->beginTransaction();             // BEGIN WORK on a logged, non-ANSI database
//   context->commitTransaction();
#pragma once

#include <cstdint>

#include "ovaccess/database/adaptor/OVAdaptorContext.h"

struct InformixAdaptor;
struct KSString;
struct OVAdaptorChannel;

struct InformixContext : OVAdaptorContext {
  KS_CLASS_FACE(InformixContext)

  uint16_t _fetchesInProgress;  // channels of this context that are fetching
  uint16_t _openCursors;        // channels of this context that are open
  BOOL _hasTransactions;        // the database keeps a transaction log
  BOOL _isANSI;                 // the database is ANSI compliant
  BOOL _isOnLine;               // the server is an on-line engine
  BOOL _connected;
  int32_t _infVers;           // the engine's major version
  int32_t _defaultIsolation;  // 1 dirty read, 2 committed read, 3 cursor stability, 4 repeatable read
  int32_t _last_serial;       // serial value of the last insert
  int32_t _connection;        // the interface layer's connection number

  InformixContext* initWithInformixAdaptor(InformixAdaptor* adaptor) {
    return ks::send<InformixContext*>(this, ks::sel<"initWithInformixAdaptor:">(), adaptor);
  }

  // Overridden here, declared by OVAdaptorContext: beginTransaction,
  // commitTransaction, rollbackTransaction, canNestTransactions (NO) and
  // createAdaptorChannel (of the adaptor's channel class).
  BOOL isConnected() { return ks::send<BOOL>(this, ks::sel<"isConnected">()); }
  // Raises OVGeneralAdaptorException when the connect is refused, when
  // "dbName" is empty, and when a settings statement fails (the context
  // then stays connected).
  void connect() { ks::send<void>(this, ks::sel<"connect">()); }
  void disconnect() { ks::send<void>(this, ks::sel<"disconnect">()); }

  int32_t connection() { return ks::send<int32_t>(this, ks::sel<"connection">()); }
  BOOL isOnLine() { return ks::send<BOOL>(this, ks::sel<"isOnLine">()); }
  BOOL hasTransactions() { return ks::send<BOOL>(this, ks::sel<"hasTransactions">()); }
  int32_t defaultIsolation() { return ks::send<int32_t>(this, ks::sel<"defaultIsolation">()); }
  void setInformixSerialValue(int32_t value) { ks::send<void>(this, ks::sel<"setInformixSerialValue:">(), value); }
  int32_t getInformixSerialValue() { return ks::send<int32_t>(this, ks::sel<"getInformixSerialValue">()); }

  // The channels' bookkeeping: opening connects first; commit and rollback
  // are refused while any channel fetches.
  uint16_t fetchesInProgress() { return ks::send<uint16_t>(this, ks::sel<"fetchesInProgress">()); }
  BOOL informixChannelWillBeginFetching(OVAdaptorChannel* channel) {
    return ks::send<BOOL>(this, ks::sel<"informixChannelWillBeginFetching:">(), channel);
  }
  void informixChannelDidEndFetching(OVAdaptorChannel* channel) {
    ks::send<void>(this, ks::sel<"informixChannelDidEndFetching:">(), channel);
  }
  void informixChannelWillOpen(OVAdaptorChannel* channel) {
    ks::send<void>(this, ks::sel<"informixChannelWillOpen:">(), channel);
  }
  void informixChannelDidClose(OVAdaptorChannel* channel) {
    ks::send<void>(this, ks::sel<"informixChannelDidClose:">(), channel);
  }

  // "SET PDQPRIORITY <priority>" on an on-line engine of version 7 or later.
  void setInformixPDQPriority(const char* priority) {
    ks::send<void>(this, ks::sel<"setInformixPDQPriority:">(), priority);
  }
  void raiseInformixError(KSString* extra) { ks::send<void>(this, ks::sel<"raiseInformixError:">(), extra); }
};
