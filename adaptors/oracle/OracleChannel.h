// OracleChannel, the adaptor channel of the Oracle adaptor: one cursor on
// its context's logon. It parses, binds and executes expressions, parsing a
// repeated non-query statement only once; fetches query rows in arrays of
// as many rows as the fetch buffer holds; inserts, updates and deletes;
// draws new keys from the sequence "<root>_SEQ"; and turns every failure of
// the call interface into OVGeneralAdaptorException with the server's
// message. A statement run outside a transaction runs in one the channel
// begins: committed after it, rolled back after its failure, and, for a
// query, committed on the logon when its fetch ends, so that the rows a
// FOR UPDATE locked are let go.
//
//   OracleChannel* channel = ks::as<OracleChannel>(context->createAdaptorChannel());
//   channel->openChannel();                          // the first channel logs on
//   channel->evaluateExpression(expression);         // a query enters fetch mode
//   channel->setAttributesToFetch(attributes);       // defines, 54 rows a call for 3 x 100 bytes
//   while (KSMutableDictionary* row = channel->fetchRowWithZone(nullptr)) ...
//
// The category OVCursorSwapping lets the channel fetch the rows of a result
// cursor a stored procedure returned through its ordinary fetch operations;
// OVStoredProcedures runs a model's procedures (the last call's bindings
// kept in _storedProcedureBindings until the next call) and
// ModelDescription describes the database from its data dictionary.
#pragma once

#include <cstdint>

#include "adaptors/oracle/OracleCallAreas.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"

struct KSArray;
struct KSMutableArray;
struct KSString;
struct OracleContext;
struct OVEntity;
struct OVModel;
struct OVRelationship;
struct OVSQLExpression;

struct OracleChannel : OVAdaptorChannel {
  template <class Self>
  struct Meta : OVAdaptorChannel::Meta<Self> {
    // ---- ModelDescription
    // The statement describeTableNames runs: the one set for the process,
    // else the user default "OVOracleTableNamesSQL", else the user's tables
    // in name order.
    KSString* oracleTableNamesSQL() { return ks::send<KSString*>(this, ks::sel<"oracleTableNamesSQL">()); }
    // Keeps a copy for the process; nil goes back to the default.
    void setOracleTableNamesSQL(KSString* sql) { ks::send<void>(this, ks::sel<"setOracleTableNamesSQL:">(), sql); }
  };
  KS_CLASS_FACE(OracleChannel)

  OracleCursorArea* _cda;               // the cursor worked on: the channel's own, or a swapped-in one
  OVSQLExpression* _currentExpression;  // not retained; set only inside evaluateExpression:
  KSArray* _selectedAttributes;         // retained: the attributes to fetch
  KSMutableArray* _selectedColumns;     // retained: one OracleColumn per attribute to fetch
  uint32_t _fetchBufferLength;          // bytes of value slots one fetch call may use
  uint32_t _rowCapacity;                // rows asked for per fetch call
  uint32_t _rowsInBuffer;               // rows the last fetch call delivered
  uint32_t _nextRowInBuffer;            // the batch's next row to hand out
  uint32_t _rowsProcessedCount;         // rows handed out by the current fetch
  KSMutableArray* _bindVariables;       // retained: the last parse's bindings, each with its column
  KSString* _lastStatementParsed;       // retained; nil after any error
  BOOL _beganTransaction;               // the channel began the context's transaction
  BOOL _fetchInProgress;
  BOOL _opened;
  OracleCursorArea* _extraCda;          // the own cursor while a returned one is swapped in
  KSArray* _storedProcedureBindings;    // retained: the last procedure call's bindings, until the next call

  OracleChannel* initWithOracleContext(OracleContext* context) {
    return ks::send<OracleChannel*>(this, ks::sel<"initWithOracleContext:">(), context);
  }
  // The cursor while open, else null.
  OracleCursorArea* cursorDataArea() { return ks::send<OracleCursorArea*>(this, ks::sel<"cursorDataArea">()); }
  // 4 pages at first; the next setAttributesToFetch: uses a new length.
  uint32_t fetchBufferLength() { return ks::send<uint32_t>(this, ks::sel<"fetchBufferLength">()); }
  void setFetchBufferLength(uint32_t length) { ks::send<void>(this, ks::sel<"setFetchBufferLength:">(), length); }
  // Forgets the last parse and raises OVGeneralAdaptorException with the
  // server's message for the cursor's return code, followed by the current
  // statement with " !!! " at the parse error offset when it lies inside.
  [[noreturn]] void raiseOracleError() {
    ks::send<void>(this, ks::sel<"raiseOracleError">());
    __builtin_unreachable();
  }
  // Makes and defines the columns of the attributes to fetch.
  void defineColumnsForSelectedAttributes() { ks::send<void>(this, ks::sel<"defineColumnsForSelectedAttributes">()); }
  // Ends the fetch: columns dropped, a swapped-in cursor swapped out, the
  // channel's own transaction committed.
  void exitFetchMode() { ks::send<void>(this, ks::sel<"exitFetchMode">()); }
  KSMutableDictionary* nextRowWithZone(KSZone* zone) {
    return ks::send<KSMutableDictionary*>(this, ks::sel<"nextRowWithZone:">(), zone);
  }
  // YES for the statement parsed last, unless it is a query or binds a
  // column that cannot take arrays.
  BOOL shouldReuseLastParseForExpression(OVSQLExpression* expression) {
    return ks::send<BOOL>(this, ks::sel<"shouldReuseLastParseForExpression:">(), expression);
  }
  // Every row of the expression's result for the attributes, in a
  // transaction the context only counts.
  KSArray* _fetchRowsForSQLExpression_attributes(OVSQLExpression* expression, KSArray* attributes) {
    return ks::send<KSArray*>(this, ks::sel<"_fetchRowsForSQLExpression:attributes:">(), expression, attributes);
  }

  // ---- OVCursorSwapping
  // The returned cursor becomes the channel's until its last row passed.
  void swapInReturnedCursor(OracleCursorArea* cursor) {
    ks::send<void>(this, ks::sel<"swapInReturnedCursor:">(), cursor);
  }
  void swapOutReturnedCursor() { ks::send<void>(this, ks::sel<"swapOutReturnedCursor">()); }
  BOOL enterFetchMode() { return ks::send<BOOL>(this, ks::sel<"enterFetchMode">()); }

  // ---- ModelDescription (OracleChannel+ModelDescription.cpp)
  // Gives the entity an attribute for each item of "SELECT * FROM" its
  // external name; a failure is logged, not raised.
  void addAttributesForEntity(OVEntity* entity) {
    ks::send<void>(this, ks::sel<"addAttributesForEntity:">(), entity);
  }
  // Every row of the expression, keyed "Attribute0", "Attribute1", ...,
  // in a transaction rolled back afterwards when none was open.
  KSArray* arrayOfDictForSQLString(OVSQLExpression* expression) {
    return ks::send<KSArray*>(this, ks::sel<"arrayOfDictForSQLString:">(), expression);
  }
  // A new array of the dictionaries whose value for key equals object.
  KSArray* findDictionariesWithObject_forKey_inArray(id object, KSString* key, KSArray* dictionaries) {
    return ks::send<KSArray*>(this, ks::sel<"findDictionariesWithObject:forKey:inArray:">(), object, key,
                              dictionaries);
  }
  // Its joins go to every primary-key attribute of the destination.
  BOOL isRelationToOne(OVRelationship* relationship) {
    return ks::send<BOOL>(this, ks::sel<"isRelationToOne:">(), relationship);
  }
  void setPrimaryKeysForModel_withConstraints_consColumns(OVModel* model, KSArray* constraints, KSArray* columns) {
    ks::send<void>(this, ks::sel<"setPrimaryKeysForModel:withConstraints:consColumns:">(), model, constraints,
                   columns);
  }
  // The base name when no property of the entity has it, else the first
  // free "<base>_<n>" from 0.
  KSString* validRelationshipNameForBaseName_forEntity(KSString* base, OVEntity* entity) {
    return ks::send<KSString*>(this, ks::sel<"validRelationshipNameForBaseName:forEntity:">(), base, entity);
  }
  void createRelationshipsForModel_withConstraints_withConsColumns(OVModel* model, KSArray* constraints,
                                                                   KSArray* columns) {
    ks::send<void>(this, ks::sel<"createRelationshipsForModel:withConstraints:withConsColumns:">(), model,
                   constraints, columns);
  }
  void addPrimaryKeysAndRelationshipsForModel(OVModel* model) {
    ks::send<void>(this, ks::sel<"addPrimaryKeysAndRelationshipsForModel:">(), model);
  }
  // Describes one procedure through the call interface and adds it; a
  // procedure the server cannot describe adds nothing.
  void addStoredProcedure_toModel(KSString* name, OVModel* model) {
    ks::send<void>(this, ks::sel<"addStoredProcedure:toModel:">(), name, model);
  }
};
