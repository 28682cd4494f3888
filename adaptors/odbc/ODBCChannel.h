// ODBCChannel, the adaptor channel of the ODBC adaptor: one statement handle
// on its context's connection, through which expressions are evaluated with
// their bind variables, result rows are fetched through column objects and
// rows are inserted, updated and deleted. A statement run outside any
// transaction runs in one the channel opens and ends itself.
//
//   ODBCChannel* channel = ks::as<ODBCChannel>(context->createAdaptorChannel());
//   channel->openChannel();                      // the first channel connects
//   channel->evaluateExpression(expression);     // a SELECT starts a fetch
//   while (KSMutableDictionary* row = channel->fetchRowWithZone(nullptr)) ...
#pragma once

#include <cstdint>

#include "ovaccess/database/adaptor/OVAdaptorChannel.h"

struct KSArray;
struct KSData;
struct KSDictionary;
struct KSMutableArray;
struct KSMutableDictionary;
struct KSString;
struct OVEntity;
struct OVModel;
namespace odbc::channel {
struct KeptInsert;
struct KeptSelect;
}

struct ODBCChannelFlags {
  uint32_t beganTransaction : 1;      // the channel opened the current transaction and must end it
  uint32_t fetchInProgress : 1;       // a result set is open
  uint32_t isFetchingStoredProc : 1;  // the open result set comes from a stored procedure
  uint32_t isPrepared : 1;            // _reusableText is prepared on the statement handle
  uint32_t sameInputAttributes : 1;   // the last binding bound the attributes of the one before, in order
  uint32_t parametersBound : 1;       // the handle's parameters are those _inputColumns bound, and nothing else
  uint32_t resultColumnsBound : 1;    // the handle's result columns are bound by _selectedColumns, each to its own buffer, and nothing else
};

struct ODBCChannel : OVAdaptorChannel {
  KS_CLASS_FACE(ODBCChannel)
  KS_INIT_AS_FACE(OVAdaptorChannel, initWithAdaptorContext)

  void* _statement;                    // the statement handle (SQLHSTMT); null while closed
  KSArray* _attributes;                // owned: what fetched rows are made of
  KSMutableArray* _selectedColumns;    // owned: one ODBCColumn per attribute, same order; the last fetch's between fetches
  uint32_t _rowsProcessedCount;        // rows fetched so far, or affected by the last statement
  KSArray* _storedProcedureBindings;   // owned: bindings of the last stored procedure run
  ODBCChannelFlags _flags;
  // A save repeats one statement text row after row, and a page its SELECT
  // request after request. The text of the last statement that ran is
  // kept, and prepared once it comes again, for as long as the handle runs
  // nothing else and the transaction it ran in lasts (or any transaction,
  // where the driver keeps prepared statements past their end).
  KSData* _reusableText;               // owned: that text, nil when there is none
  uint32_t _reusableTransactions;      // the context's transactionsEnded when it ran
  KSMutableArray* _inputColumns;       // owned: the parameter columns of the last binding, reused by the next
  // owned: what the kept text follows from when an insert of a row made it
  // (ODBCChannel+KeptInsert.cpp); null otherwise.
  odbc::channel::KeptInsert* _keptInsert;
  // owned: the text of the last select that bound nothing, with what it
  // follows from (ODBCChannel+KeptSelect.cpp); null when none is kept.
  odbc::channel::KeptSelect* _keptSelect;
  // owned: entity name -> the key this channel last claimed from the key
  // table for it (ODBCChannel+PrimaryKeys.cpp); nil before the first.
  KSMutableDictionary* _claimedKeys;
  // owned: the text of the guarded UPDATE that claims a key from the one
  // claimed last, the same for every entity; nil before the first claim.
  KSString* _keyClaimText;

  // The statement handle (SQLHSTMT), null while the channel is closed. The
  // caller may run anything on it, so the channel prepares anew afterwards.
  void* odbcStatement() { return ks::send<void*>(this, ks::sel<"odbcStatement">()); }
  // Counts a fetch in the context and marks one in progress.
  void _beginFetch() { ks::send<void>(this, ks::sel<"_beginFetch">()); }
  // Closes the result set, ends the channel's own transaction and forgets
  // the attributes to fetch.
  void _endFetch() { ks::send<void>(this, ks::sel<"_endFetch">()); }
  // Binds each bind-variable dictionary as a parameter (numbered from 1) and
  // stores its column in it under OVBindVariableColumnKey.
  void _bindInputVariablesWithBindings(KSArray* bindings) {
    ks::send<void>(this, ks::sel<"_bindInputVariablesWithBindings:">(), bindings);
  }

  // A new type information dictionary read from the driver
  // (ODBCChannel+TypeInfo.cpp).
  KSDictionary* odbcTypeInfo() { return ks::send<KSDictionary*>(this, ks::sel<"odbcTypeInfo">()); }

  // Drops the statement handle of a connection that was lost, reporting
  // nothing: the channel is closed afterwards, as if by closeChannel, but
  // the context counts nothing (it forgets its connection whole).
  void _forgetLostStatement() { ks::send<void>(this, ks::sel<"_forgetLostStatement">()); }

  // The entities sharing entity's key sequence, one per distinct table
  // (ODBCChannel+PrimaryKeys.cpp, as is primaryKeyForNewRowWithEntity:).
  KSArray* _entityGroupForEntity(OVEntity* entity) {
    return ks::send<KSArray*>(this, ks::sel<"_entityGroupForEntity:">(), entity);
  }

  // ---- A model described from the driver's catalog
  // (ODBCChannel+ModelDescription.cpp, with describeTableNames and
  // describeModelWithTableNames:). The channel must be open.
  // Adds the columns of the entity's table as attributes, and its primary key.
  void _getAttributesForEntity(OVEntity* entity) {
    ks::send<void>(this, ks::sel<"_getAttributesForEntity:">(), entity);
  }
  // Adds the relationship pairs of the foreign keys that refer to the
  // entity's table, from tables of the entity's model.
  void _getRelationshipsForEntity(OVEntity* entity) {
    ks::send<void>(this, ks::sel<"_getRelationshipsForEntity:">(), entity);
  }
  // The name with every character other than a letter, a digit or "_"
  // made "_"; only the part after the last "." when strip is set.
  KSString* _modelObjectNameForDatabaseName_stripSchemaPrefix(KSString* name, BOOL strip) {
    return ks::send<KSString*>(this, ks::sel<"_modelObjectNameForDatabaseName:stripSchemaPrefix:">(), name, strip);
  }
  KSString* _modelObjectNameForDatabaseName(KSString* name) {
    return ks::send<KSString*>(this, ks::sel<"_modelObjectNameForDatabaseName:">(), name);
  }
};
