// OracleSQLExpression, the SQL expression class of the Oracle adaptor:
// bind variables named after their columns (":EMPNO0"), outer joins marked
// "(+)" in the WHERE clause, UPPER ... LIKE ... ESCAPE '\' for
// case-insensitive matches, TO_DATE literals and the FOR UPDATE [NOWAIT]
// lock clause at the end of a SELECT. An empty string is null here, as on
// the server. LONG and LONG RAW attributes are always bound and never
// compared.
//
//   OracleSQLExpression* e = ks::asClass<OracleSQLExpression>(adaptor->expressionClass())
//       ->selectStatementForAttributes_lock_fetchSpecification_entity(attributes, YES, fetch, entity);
//   e->statement();   // "SELECT t0.NAME FROM EMP t0 WHERE t0.EMPNO = :EMPNO0 FOR UPDATE"
//
// The category OVSchemaGeneration (OracleSQLExpression+SchemaGeneration.cpp)
// drops tables with their constraints, gives every key group a sequence
// "<root>_SEQ" seeded above the largest key in use, writes scripts with
// "/" lines and makes and drops database users; the password a CREATE USER
// carries is shown as "********" in every text but the statement run.
#pragma once

#include <cstdint>

#include "ovaccess/database/adaptor/OVSQLExpression.h"

struct KSString;
struct OVAttribute;
struct OVModel;

struct OracleSQLExpression : OVSQLExpression {
  template <class Self>
  struct Meta : OVSQLExpression::Meta<Self> {
    // Whether lock clauses say NOWAIT: the boolean user default
    // "OVOracleUseNoWaitLocks" (NO when absent) until set; class-wide.
    BOOL useNoWaitLocks() { return ks::send<BOOL>(this, ks::sel<"useNoWaitLocks">()); }
    void setUseNoWaitLocks(BOOL flag) { ks::send<void>(this, ks::sel<"setUseNoWaitLocks:">(), flag); }
    // The server's type id of an external type name: NUMBER and FLOAT 2,
    // VARCHAR 1, DATE 12, CHAR 96, RAW 23, ROWID 11, MLSLABEL 106 (each by
    // its beginning), LONG 8, LONG RAW 24; any other name raises
    // KSInvalidArgumentException.
    int32_t serverTypeIdForName(KSString* name) {
      return ks::send<int32_t>(this, ks::sel<"serverTypeIdForName:">(), name);
    }
    // NO for LONG and LONG RAW, which no qualifier may compare.
    BOOL isValidQualifierType_model(KSString* typeName, OVModel* model) {
      return ks::send<BOOL>(this, ks::sel<"isValidQualifierType:model:">(), typeName, model);
    }
    // "select TABLESPACE_NAME from dba_tablespaces": the tablespaces a new
    // user may get as default.
    OVSQLExpression* selectStatementForContainerOptions() {
      return ks::send<OVSQLExpression*>(this, ks::sel<"selectStatementForContainerOptions">());
    }
    // Overridden here, declared by OVSQLExpression's class side:
    // formatValue:forAttribute: (a literal only from a value of the
    // attribute's kind: a number for NUMBER, data for RAW and LONG RAW;
    // else KSInvalidArgumentException) and sqlPatternFromShellPattern:
    // (with "\" as escape character).
  };
  KS_CLASS_FACE(OracleSQLExpression)

  // "<column><n>", n the bind variables already held; a name beginning
  // with "_" gets "x" in front (":x_FLAG0").
  KSString* bindVariableNameForAttribute(OVAttribute* attribute) {
    return ks::send<KSString*>(this, ks::sel<"bindVariableNameForAttribute:">(), attribute);
  }
  // Overridden here, declared by OVSQLExpression: lockClause,
  // assembleSelectStatement..., assembleJoinClauseWithLeftName:rightName:joinSemantic:,
  // bindVariableDictionaryForAttribute:value:, shouldUseBindVariableForAttribute:,
  // mustUseBindVariableForAttribute:, sqlStringForValue:attributeNamed:,
  // sqlStringForSelector:value:, sqlStringForKeyValueQualifier: and
  // description (a CREATE USER's password masked).
};
