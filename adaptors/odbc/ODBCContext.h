// ODBCContext, the adaptor context of the ODBC adaptor: one ODBC connection
// with automatic commit off, connected when its first channel opens and
// dropped when its last one closes, with the transactions of that
// connection and the diagnostics every class of the adaptor reports through.
//
//   ODBCContext* context = ks::as<ODBCContext>(adaptor->createAdaptorContext());
//   context->odbcConnect();            // SQLDriverConnect, no driver prompt
//   context->beginTransaction();       // no call: the next statement opens it
//   context->commitTransaction();      // SQLTransact
//   KSDictionary* info = context->odbcDriverInfo();   // "DBMS_NAME" ...
//
// The handles are the driver manager's pointers, kept here as void* so that
// this face does not pull in the driver manager's headers (which redefine
// BOOL as a macro); adaptors/odbc/ODBCPlatform.h includes them safely.
#pragma once

#include <cstdint>

#include "ovaccess/database/adaptor/OVAdaptorContext.h"

struct KSArray;
struct KSDictionary;
struct KSString;
struct ODBCChannel;

struct ODBCContext : OVAdaptorContext {
  KS_CLASS_FACE(ODBCContext)
  KS_INIT_AS_FACE(OVAdaptorContext, initWithAdaptor)

  void* _odbcDatabaseConnection;  // SQLHDBC: 0 until first allocated; kept across disconnects until freed
  uint32_t _openChannelCount;     // channels of this context that are open
  uint32_t _fetchesInProgress;    // channels of this context in the middle of a fetch
  BOOL _isConnected;              // the handle is connected to a data source
  // Counts commits and rollbacks sent to the driver: a statement prepared
  // in one transaction is not trusted past its end, which some drivers
  // take to drop prepared statements.
  uint32_t _transactionsEnded;
  // The driver said on connecting that prepared statements outlive both a
  // commit and a rollback (SQL_CB_PRESERVE for each): a statement prepared
  // outside the caller's transaction may then run again after its own.
  BOOL _preparedOutlivesTransactions;
  // Automatic commit is on: the connection runs the one select a channel
  // began a transaction of its own for, which needs no transaction of the
  // driver (odbc::context::commitEachStatement). Everything else runs with
  // it off, as the connection was made: the switch back comes before any
  // other statement, and with the end of that transaction.
  BOOL _commitsEachStatement;
  // A statement failed with a connection-level error (SQLSTATE class 08):
  // the connection is dropped as soon as no transaction is open, so that
  // the next use connects again.
  BOOL _connectionLost;

  // Connects when not connected (unless the delegate's
  // adaptorContextShouldConnect: answers NO), with no driver prompt.
  void odbcConnect() { ks::send<void>(this, ks::sel<"odbcConnect">()); }
  // Disconnects when connected, keeping the handle for a later connect;
  // refused inside a transaction.
  void odbcDisconnect() { ks::send<void>(this, ks::sel<"odbcDisconnect">()); }
  // The connection handle (SQLHDBC), 0 before the first connect.
  void* odbcDatabaseConnection() { return ks::send<void*>(this, ks::sel<"odbcDatabaseConnection">()); }
  // Adopts a handle connected elsewhere and marks the context connected.
  void setOdbcDatabaseConnection(void* connection) {
    ks::send<void>(this, ks::sel<"setOdbcDatabaseConnection:">(), connection);
  }

  // The bookkeeping of the channels: the first to open connects, the last
  // to close disconnects; commit and rollback are refused while any fetches.
  void channelWillOpen() { ks::send<void>(this, ks::sel<"channelWillOpen">()); }
  void channelDidClose() { ks::send<void>(this, ks::sel<"channelDidClose">()); }
  void channelWillBeginFetching() { ks::send<void>(this, ks::sel<"channelWillBeginFetching">()); }
  void channelDidEndFetching() { ks::send<void>(this, ks::sel<"channelDidEndFetching">()); }

  // A new dictionary of the driver's information ("DBMS_NAME", "DRIVER_NAME",
  // ...), connecting for the call when not connected.
  KSDictionary* odbcDriverInfo() { return ks::send<KSDictionary*>(this, ks::sel<"odbcDriverInfo">()); }
  // One SQLGetInfo each, of a text, a 16-bit and a 32-bit item.
  KSString* _getStringInfoForKey(uint16_t infoType) {
    return ks::send<KSString*>(this, ks::sel<"_getStringInfoForKey:">(), infoType);
  }
  uint16_t _getShortInfoForKey(uint16_t infoType) {
    return ks::send<uint16_t>(this, ks::sel<"_getShortInfoForKey:">(), infoType);
  }
  uint32_t _getLongInfoForKey(uint16_t infoType) {
    return ks::send<uint32_t>(this, ks::sel<"_getLongInfoForKey:">(), infoType);
  }
  // Forgets the connection that was lost: every channel of the context
  // drops its statement unreported, the connection is let go and its handle
  // freed, and the next channel to open connects anew with the same
  // connection dictionary. Only while no transaction is open.
  void _dropLostConnection() { ks::send<void>(this, ks::sel<"_dropLostConnection">()); }

  // YES for the driver whose freeing of a connection crashes, read from the
  // adaptor's cached driver information only (never connecting for it).
  BOOL _driverCrashOnFreeConnect() { return ks::send<BOOL>(this, ks::sel<"_driverCrashOnFreeConnect">()); }

  // From the category _ODBCErrorNotification.
  // Connects through SQLDriverConnect; a null window means no driver prompt.
  // Answers the completed connection string.
  KSString* odbcConnectWithWindowsHandle(void* window) {
    return ks::send<KSString*>(this, ks::sel<"odbcConnectWithWindowsHandle:">(), window);
  }
  // Collects the diagnostic records of the environment, the connection and
  // the channel's statement (none for nil) after prefix: raises
  // OVGeneralAdaptorException with them when raise is YES, else logs them
  // while debugging. Answers the SQLSTATEs, or nil when there are none.
  KSArray* odbcErrorWithChannel_string_raise(ODBCChannel* channel, KSString* prefix, BOOL raise) {
    return ks::send<KSArray*>(this, ks::sel<"odbcErrorWithChannel:string:raise:">(), channel, prefix, raise);
  }
  // The same with the prefix "<functionName> in -[<sender's class> <methodName>]".
  KSArray* odbcErrorWithChannel_sender_methodName_functionName_raise(ODBCChannel* channel, id sender,
                                                                    KSString* methodName, KSString* functionName,
                                                                    BOOL raise) {
    return ks::send<KSArray*>(this, ks::sel<"odbcErrorWithChannel:sender:methodName:functionName:raise:">(), channel,
                              sender, methodName, functionName, raise);
  }
};
