// InformixSQLExpression, the SQL expression class of the Informix adaptor:
// value literals in the server's forms (DATE '12/31/1999', DATETIME(...)
// YEAR TO SECOND), OUTER before the tables whose rows may be missing in the
// FROM list, MATCHES for case-insensitive matches, no lock clause (a lock is
// taken through the isolation level) and bind variables for BYTE and TEXT
// values only. Its category InformixSchemaGeneration writes the key table
// and the key procedure that hands out primary keys.
//
//   OVSQLExpression* e = InformixSQLExpression::class_()->selectStatementForAttributes_lock_fetchSpecification_entity(
//       attributes, NO, fetch, entity);
//   e->statement();   // "SELECT t0.NAME, t1.NUMBER FROM OFFICE t0, OUTER PHONE t1 WHERE t0.PHONE_ID = t1.ID"
#pragma once

#include <cstdint>

#include "ovaccess/database/adaptor/OVSQLExpression.h"

struct KSMutableDictionary;
struct KSString;
struct OVModel;

struct InformixSQLExpression : OVSQLExpression {
  template <class Self>
  struct Meta : OVSQLExpression::Meta<Self> {
    // The server type code an external type name begins with ("DECIMAL" 5,
    // "VARCHAR" 13, ...); any other name raises KSInvalidArgumentException.
    int32_t serverTypeIdForName(KSString* name) {
      return ks::send<int32_t>(this, ks::sel<"serverTypeIdForName:">(), name);
    }
    // NO for SERIAL, BYTE and TEXT, which the server cannot compare.
    BOOL isValidQualifierType_model(KSString* type, OVModel* model) {
      return ks::send<BOOL>(this, ks::sel<"isValidQualifierType:model:">(), type, model);
    }
    // Overridden here, declared by OVSQLExpression's class side:
    // formatValue:forAttribute: and sqlPatternFromShellPattern: (backslash
    // as the escape character); the category InformixSchemaGeneration
    // overrides dropTableStatementsForEntityGroup:,
    // primaryKeyConstraintStatementsForEntityGroup:, the key support
    // statements for groups and for one group, the drop of the key support,
    // the create and drop database statements and
    // selectStatementForContainerOptions (nil).
  };
  KS_CLASS_FACE(InformixSQLExpression)

  // Alias ("t1") to "OUTER" for the tables whose rows an outer join may
  // miss: filled by the join conditions of this expression and read (and
  // emptied) by its FROM list. Owned; nil until the first outer join.
  KSMutableDictionary* _outerAliases;

  // Overridden here, declared by OVSQLExpression: assembleSelectStatement...,
  // lockClause (empty), assembleJoinClauseWithLeftName:rightName:joinSemantic:,
  // tableListWithRootEntity:, addOrderByAttributeOrdering:,
  // sqlStringForKeyValueQualifier:, sqlStringForValue:caseInsensitiveLikeKey:,
  // bindVariableDictionaryForAttribute:value:, mustUseBindVariableForAttribute:
  // and shouldUseBindVariableForAttribute: (BYTE and TEXT); the category
  // InformixSchemaGeneration columnTypeStringForAttribute: and
  // prepareConstraintStatementForRelationship:sourceColumns:destinationColumns:.
};
