// InformixChannel, the adaptor channel of the Informix adaptor: one
// statement record of the interface layer on its context's connection,
// through which statements run, rows are fetched one at a time, rows are
// inserted, updated and deleted (directly or through an entity's stored
// procedures) and new primary keys are drawn from the key procedure. A
// locking select raises the isolation level for the span of its fetch. It
// also describes its database from the system catalog: tables, a model of
// chosen tables, and stored procedures.
//
//   InformixChannel* channel = ks::as<InformixChannel>(context->createAdaptorChannel());
//   channel->openChannel();                      // the first channel connects
//   channel->selectAttributes_fetchSpecification_lock_entity(attributes, fetch, NO, entity);
//   while (KSMutableDictionary* row = channel->fetchRowWithZone(nullptr)) ...
#pragma once

#include <cstdint>

#include "adaptors/informix/InformixLayer.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"

struct InformixContext;
struct KSArray;
struct KSDictionary;
struct KSMutableArray;
struct KSMutableDictionary;
struct OVAttribute;
struct OVEntity;
struct OVModel;
struct OVQualifier;
struct OVSQLExpression;
struct OVStoredProcedure;

struct InformixChannel : OVAdaptorChannel {
  KS_CLASS_FACE(InformixChannel)

  informix_cursor _cursor;        // the channel's statement record
  id _currentExpression;          // retained while it is evaluated, for error texts
  KSArray* _selectedAttributes;   // retained: what fetched rows are made of
  KSMutableArray* _selectedColumns;  // owned: one InformixColumn per attribute, same order
  uint32_t _fetchBufferLength;
  uint32_t _rowCapacity;          // 1: each FETCH brings one row
  uint32_t _rowsInBuffer;
  uint32_t _nextRowInBuffer;
  uint32_t _rowsProcessedCount;   // rows handed out in this select
  uint8_t _fetchInProgress;
  uint8_t _opened;
  uint8_t _beganTransaction;      // the channel began the context's transaction itself
  int32_t _connection;
  OVStoredProcedure* _currentProcedure;  // retained: the one last executed

  InformixChannel* initWithInformixContext(InformixContext* context) {
    return ks::send<InformixChannel*>(this, ks::sel<"initWithInformixContext:">(), context);
  }
  // Overridden here, declared by OVAdaptorChannel: openChannel, closeChannel,
  // isOpen, evaluateExpression:, selectAttributes:fetchSpecification:lock:entity:,
  // describeResults, setAttributesToFetch:, attributesToFetch,
  // fetchRowWithZone:, cancelFetch, isFetchInProgress, insertRow:forEntity:,
  // updateValues:inRowsDescribedByQualifier:entity:,
  // deleteRowsDescribedByQualifier:entity:, primaryKeyForNewRowWithEntity:,
  // executeStoredProcedure:withValues: and
  // returnValuesForLastStoredProcedureInvocation.

  // The statement record while the channel is open, else null.
  informix_cursor* cursorDataArea() { return ks::send<informix_cursor*>(this, ks::sel<"cursorDataArea">()); }
  uint32_t fetchBufferLength() { return ks::send<uint32_t>(this, ks::sel<"fetchBufferLength">()); }
  void setFetchBufferLength(uint32_t length) { ks::send<void>(this, ks::sel<"setFetchBufferLength:">(), length); }
  // Ends the channel's own transaction as failed and raises the client
  // library's error, the statement marked with " !!! " where the server
  // found a syntax error.
  void raiseInformixError() { ks::send<void>(this, ks::sel<"raiseInformixError">()); }
  void bindInputVariablesWithBindings(KSArray* bindings) {
    ks::send<void>(this, ks::sel<"bindInputVariablesWithBindings:">(), bindings);
  }
  void defineColumnsForSelectedAttributes() { ks::send<void>(this, ks::sel<"defineColumnsForSelectedAttributes">()); }
  void enterFetchMode() { ks::send<void>(this, ks::sel<"enterFetchMode">()); }
  void exitFetchMode() { ks::send<void>(this, ks::sel<"exitFetchMode">()); }
  KSMutableDictionary* nextRowWithZone(KSZone* zone) {
    return ks::send<KSMutableDictionary*>(this, ks::sel<"nextRowWithZone:">(), zone);
  }
  // 0 restores the context's default isolation.
  void informixSetIsolationTo(int32_t level) { ks::send<void>(this, ks::sel<"informixSetIsolationTo:">(), level); }
  KSDictionary* valuesForDeleteStoredProcedureForQualifier_entity(OVQualifier* qualifier, OVEntity* entity) {
    return ks::send<KSDictionary*>(this, ks::sel<"valuesForDeleteStoredProcedureForQualifier:entity:">(), qualifier,
                                   entity);
  }
  // Every row the statement yields with attributes, the fetch ended after.
  KSArray* _fetchRowsForSQLExpression_attributes(OVSQLExpression* expression, KSArray* attributes) {
    return ks::send<KSArray*>(this, ks::sel<"_fetchRowsForSQLExpression:attributes:">(), expression, attributes);
  }

  // ---- Model description (InformixChannel+ModelDescription.cpp), besides
  // the overrides of describeTableNames, describeModelWithTableNames:,
  // describeStoredProcedureNames and addStoredProceduresNamed:toModel:.
  // Each raises KSInternalInconsistencyException on a closed channel.

  // The table-listing query: the one set for the process, else the
  // setting "InformixInformixTableNamesSQL", else the catalog's user
  // tables (with "InformixShowSystables" YES its own tables too).
  KSString* informixTableNamesSQL() { return ks::send<KSString*>(this, ks::sel<"informixTableNamesSQL">()); }
  void setInformixTableNamesSQL(KSString* sql) { ks::send<void>(this, ks::sel<"setInformixTableNamesSQL:">(), sql); }
  // New entities (names and external names only) of the listed tables.
  KSArray* describeEntities() { return ks::send<KSArray*>(this, ks::sel<"describeEntities">()); }
  KSArray* describeRelationshipsForEntity(OVEntity* entity) {
    return ks::send<KSArray*>(this, ks::sel<"describeRelationshipsForEntity:">(), entity);
  }
  // New attributes of the entity's table columns, not added to it.
  KSArray* describeAttributesForEntity(OVEntity* entity) {
    return ks::send<KSArray*>(this, ks::sel<"describeAttributesForEntity:">(), entity);
  }
  // Value type, value class name and external type copied from the
  // catalog; NO when the table (or the attribute's column) is not found.
  BOOL readTypesForEntity(OVEntity* entity) { return ks::send<BOOL>(this, ks::sel<"readTypesForEntity:">(), entity); }
  BOOL readTypeForAttribute(OVAttribute* attribute) {
    return ks::send<BOOL>(this, ks::sel<"readTypeForAttribute:">(), attribute);
  }
  // Every row of the expression, keyed "Attribute0", ..., in a transaction
  // rolled back after.
  KSArray* arrayOfDictForSQLString(OVSQLExpression* expression) {
    return ks::send<KSArray*>(this, ks::sel<"arrayOfDictForSQLString:">(), expression);
  }
  void _describeRelationshipsForModel_withBeautify(OVModel* model, BOOL beautify) {
    ks::send<void>(this, ks::sel<"_describeRelationshipsForModel:withBeautify:">(), model, beautify);
  }

  // ---- Procedures from the catalog (InformixChannel+DescriptionPrivate.cpp)
  void addStoredProcedureWithInfo_toModel(KSDictionary* info, OVModel* model) {
    ks::send<void>(this, ks::sel<"addStoredProcedureWithInfo:toModel:">(), info, model);
  }
  // Appends segment `sequence` of each procedure's text to its "body";
  // answers the procedures that had no such segment.
  KSArray* fetchCodeSegmentsForStoredProcedures_withSequence(KSArray* procedures, int32_t sequence) {
    return ks::send<KSArray*>(this, ks::sel<"fetchCodeSegmentsForStoredProcedures:withSequence:">(), procedures,
                              sequence);
  }
  // YES when the argument list is complete in the text so far.
  BOOL parseArgumentsForStoredProcedureDictionary(KSMutableDictionary* info) {
    return ks::send<BOOL>(this, ks::sel<"parseArgumentsForStoredProcedureDictionary:">(), info);
  }
  OVAttribute* argumentFromDescription(KSString* description) {
    return ks::send<OVAttribute*>(this, ks::sel<"argumentFromDescription:">(), description);
  }
  KSString* correctedTypeFromString(KSString* type) {
    return ks::send<KSString*>(this, ks::sel<"correctedTypeFromString:">(), type);
  }
  OVAttribute* describeColumnNamed_inTableNamed(KSString* column, KSString* table) {
    return ks::send<OVAttribute*>(this, ks::sel<"describeColumnNamed:inTableNamed:">(), column, table);
  }
};
