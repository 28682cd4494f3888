// ODBCSQLExpression, the SQL expression class of the ODBC adaptor: every
// value travels as a bind variable "?", an outer join is written as the
// { oj ... } escape in the FROM list, a case-insensitive LIKE uses the UCASE
// function escape where the driver offers it, row locks follow the data
// source, and CREATE TABLE follows what the driver reports. Its decisions
// read the driver and type information cached in the connection dictionary
// of the entity's model; quoting, locking and column types have it filled
// (connecting once) when the entry is absent. Both flags are set only while
// one SELECT is being prepared and are clear at every other time.
//
//   ODBCSQLExpression* e = ODBCSQLExpression::class_()->selectStatementForAttributes_lock_fetchSpecification_entity(
//       attributes, YES, fetch, entity);
//   e->statement();   // "SELECT  t0.NAME FROM EMP t0  WHERE t0.EMP_ID = ? FOR UPDATE"
#pragma once

#include "ovaccess/database/adaptor/OVSQLExpression.h"

struct KSArray;
struct KSDictionary;
struct KSString;
struct OVAttribute;
struct OVRelationship;

struct ODBCSQLExpressionFlags {
  uint32_t inSelect : 1;         // a SELECT is being prepared: outer joins are allowed
  uint32_t lockInTableList : 1;  // a locking SELECT writes HOLDLOCK after each table
};

struct ODBCSQLExpression : OVSQLExpression {
  // The category OVSchemaGeneration (ODBCSQLExpression+SchemaGeneration.cpp)
  // overrides, through OVSQLExpression's face: the class operations
  // createTableStatementsForEntityGroup: (one CREATE TABLE with quoted names
  // for entities sharing one table), dropTableStatementsForEntityGroup:
  // (the name quoted as CREATE TABLE wrote it), foreignKeyConstraintStatementsForRelationship:
  // (empty unless the driver reports the integrity enhancement facility) and,
  // empty since keys come from the key table and the key clause is part of
  // CREATE TABLE, primaryKeyConstraintStatementsForEntityGroup:,
  // primaryKeySupportStatementsForEntityGroup: and
  // dropPrimaryKeySupportStatementsForEntityGroup:; the instance operations
  // columnTypeStringForAttribute: (the external type, with "(width)" or
  // "(precision,scale)" as the type's create parameters in the type
  // information ask), allowsNullClauseForConstraint: ("NOT NULL" only where
  // the driver reports non-nullable columns) and addCreateClauseForAttribute:
  // (the column name quoted).
  KS_CLASS_FACE(ODBCSQLExpression)

  ODBCSQLExpressionFlags _flags;
  // The quote character last read and the model's connection dictionary
  // holding the driver information it was read from (both retained; nil
  // when the model holds none): a statement quotes every name it writes,
  // and the information rarely changes while a statement is built.
  KSDictionary* _quoteConnection;
  KSString* _quote;

  // The overrides of OVSQLExpression (ODBCSQLExpression.cpp) are reached
  // through its face: +useBindVariables, +formatValue:forAttribute: ("NULL"),
  // shouldUseBindVariableForAttribute:, mustUseBindVariableForAttribute:,
  // bindVariableDictionaryForAttribute:value:, externalNameQuoteCharacter,
  // lockClause, description, prepareSelectExpressionWithAttributes:lock:fetchSpecification:,
  // assembleSelectStatementWithAttributes:..., tableListWithRootEntity:,
  // addJoinClauseWithLeftName:rightName:joinSemantic:,
  // sqlStringForValue:caseInsensitiveLikeKey: and addOrderByAttributeOrdering:;
  // the categories Like (ODBCSQLExpression+Like.cpp) and Strings
  // (ODBCSQLExpression+Strings.cpp) override sqlStringForKeyValueQualifier:
  // for like operators and sqlStringForString:insideQuote:.

  // ", PRIMARY KEY ( ... )" or "".
  KSString* _stringClauseForPrimaryKey() { return ks::send<KSString*>(this, ks::sel<"_stringClauseForPrimaryKey">()); }
};
