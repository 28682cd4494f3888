// OVSQLExpression, one SQL statement for one entity: a SELECT with table
// aliases and joins across relationship paths, an INSERT, UPDATE or DELETE
// of one row, or any statement given as text. An adaptor names a subclass
// that adapts the dialect through the assembling and value hooks. An
// expression is prepared once; its lists, alias table, joins and bind
// variables only grow while it is prepared, and the alias table always maps
// the empty path to "t0".
//
//   OVSQLExpression* e = TestSQLExpression::class_()->selectStatementForAttributes_lock_fetchSpecification_entity(
//       attributes, NO, fetch, entity);
//   KSString* sql = e->statement();   // "SELECT  t0.NAME  FROM  EMP t0"
#pragma once

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSDictionary;
struct KSMutableArray;
struct KSMutableDictionary;
struct KSMutableString;
struct KSString;
struct OVAttribute;
struct OVEntity;
struct OVFetchSpecification;
struct OVKeyComparisonQualifier;
struct OVKeyValueQualifier;
struct OVQualifier;
struct OVRelationship;
struct OVSortOrdering;
typedef uint16_t unichar;

extern "C" {
// The keys of a bind-variable dictionary: one value sent apart from the
// statement text, in statement order.
extern KSString* const OVBindVariableNameKey;         // "BindVariableName"
extern KSString* const OVBindVariablePlaceHolderKey;  // "BindVariablePlaceholder": the text in the SQL
extern KSString* const OVBindVariableAttributeKey;    // "BindVariableAttribute": the OVAttribute
extern KSString* const OVBindVariableValueKey;        // "BindVariableValue"
extern KSString* const OVBindVariableColumnKey;       // "BindVariableColumn"
}

extern "C" {
// The option keys of schema generation (each value equals its name without
// "OV" and "Key", first letter lower case: "dropDatabase", ...).
extern KSString* const OVDropDatabaseKey;             // default NO
extern KSString* const OVCreateDatabaseKey;           // default NO
extern KSString* const OVDropPrimaryKeySupportKey;    // default YES
extern KSString* const OVDropTablesKey;               // default YES
extern KSString* const OVCreateTablesKey;             // default YES
extern KSString* const OVCreatePrimaryKeySupportKey;  // default YES
extern KSString* const OVPrimaryKeyConstraintsKey;    // default YES
extern KSString* const OVForeignKeyConstraintsKey;    // default NO
}

struct OVSQLExpression : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // ---- Statement builders (OVSQLExpression.cpp): each answers a new
    // autoreleased expression of the receiving class.
    // Raw SQL: the statement is the text itself, the entity nil.
    Self* expressionForString(KSString* statement) {
      return ks::send<Self*>(this, ks::sel<"expressionForString:">(), statement);
    }
    Self* insertStatementForRow_entity(KSDictionary* row, OVEntity* entity) {
      return ks::send<Self*>(this, ks::sel<"insertStatementForRow:entity:">(), row, entity);
    }
    Self* updateStatementForRow_qualifier_entity(KSDictionary* row, OVQualifier* qualifier, OVEntity* entity) {
      return ks::send<Self*>(this, ks::sel<"updateStatementForRow:qualifier:entity:">(), row, qualifier, entity);
    }
    // A nil qualifier writes a DELETE without WHERE.
    Self* deleteStatementWithQualifier_entity(OVQualifier* qualifier, OVEntity* entity) {
      return ks::send<Self*>(this, ks::sel<"deleteStatementWithQualifier:entity:">(), qualifier, entity);
    }
    Self* selectStatementForAttributes_lock_fetchSpecification_entity(KSArray* attributes, BOOL lock,
                                                                      OVFetchSpecification* fetch,
                                                                      OVEntity* entity) {
      return ks::send<Self*>(this, ks::sel<"selectStatementForAttributes:lock:fetchSpecification:entity:">(),
                             attributes, lock, fetch, entity);
    }

    // ---- Values, quoting and bind variables (OVSQLExpression+Values.cpp
    // and its neighbours).
    // The string as an SQL string literal, inner single quotes doubled.
    KSMutableString* formatStringValue(KSString* string) {
      return ks::send<KSMutableString*>(this, ks::sel<"formatStringValue:">(), string);
    }
    // The value's SQL literal; a concrete class writes its database's forms.
    id formatValue_forAttribute(id value, OVAttribute* attribute) {
      return ks::send<id>(this, ks::sel<"formatValue:forAttribute:">(), value, attribute);
    }
    // The format with "%P" or "%V" replaced by the string, "%%" by "%";
    // a nil or blank format answers the string.
    KSString* formatSQLString_format(KSString* string, KSString* format) {
      return ks::send<KSString*>(this, ks::sel<"formatSQLString:format:">(), string, format);
    }
    BOOL useQuotedExternalNames() { return ks::send<BOOL>(this, ks::sel<"useQuotedExternalNames">()); }
    void setUseQuotedExternalNames(BOOL flag) { ks::send<void>(this, ks::sel<"setUseQuotedExternalNames:">(), flag); }
    BOOL useBindVariables() { return ks::send<BOOL>(this, ks::sel<"useBindVariables">()); }
    void setUseBindVariables(BOOL flag) { ks::send<void>(this, ks::sel<"setUseBindVariables:">(), flag); }
    // A shell pattern (*, ?, [...]) as an SQL LIKE pattern.
    KSString* sqlPatternFromShellPattern(KSString* pattern) {
      return ks::send<KSString*>(this, ks::sel<"sqlPatternFromShellPattern:">(), pattern);
    }
    KSString* sqlPatternFromShellPattern_withEscapeCharacter(KSString* pattern, unichar escape) {
      return ks::send<KSString*>(this, ks::sel<"sqlPatternFromShellPattern:withEscapeCharacter:">(), pattern,
                                 escape);
    }

    // ---- Schema generation (OVSQLExpression+SchemaGeneration.cpp): each
    // answers a KSArray of expressions; an adaptor overrides any step.
    // A group is a KSArray of entities sharing one table or one root entity.
    KSArray* createTableStatementsForEntityGroup(KSArray* group) {
      return ks::send<KSArray*>(this, ks::sel<"createTableStatementsForEntityGroup:">(), group);
    }
    KSArray* dropTableStatementsForEntityGroup(KSArray* group) {
      return ks::send<KSArray*>(this, ks::sel<"dropTableStatementsForEntityGroup:">(), group);
    }
    KSArray* primaryKeyConstraintStatementsForEntityGroup(KSArray* group) {
      return ks::send<KSArray*>(this, ks::sel<"primaryKeyConstraintStatementsForEntityGroup:">(), group);
    }
    KSArray* primaryKeySupportStatementsForEntityGroup(KSArray* group) {
      return ks::send<KSArray*>(this, ks::sel<"primaryKeySupportStatementsForEntityGroup:">(), group);
    }
    KSArray* dropPrimaryKeySupportStatementsForEntityGroup(KSArray* group) {
      return ks::send<KSArray*>(this, ks::sel<"dropPrimaryKeySupportStatementsForEntityGroup:">(), group);
    }
    KSArray* createTableStatementsForEntityGroups(KSArray* groups) {
      return ks::send<KSArray*>(this, ks::sel<"createTableStatementsForEntityGroups:">(), groups);
    }
    KSArray* dropTableStatementsForEntityGroups(KSArray* groups) {
      return ks::send<KSArray*>(this, ks::sel<"dropTableStatementsForEntityGroups:">(), groups);
    }
    KSArray* primaryKeyConstraintStatementsForEntityGroups(KSArray* groups) {
      return ks::send<KSArray*>(this, ks::sel<"primaryKeyConstraintStatementsForEntityGroups:">(), groups);
    }
    KSArray* primaryKeySupportStatementsForEntityGroups(KSArray* groups) {
      return ks::send<KSArray*>(this, ks::sel<"primaryKeySupportStatementsForEntityGroups:">(), groups);
    }
    KSArray* dropPrimaryKeySupportStatementsForEntityGroups(KSArray* groups) {
      return ks::send<KSArray*>(this, ks::sel<"dropPrimaryKeySupportStatementsForEntityGroups:">(), groups);
    }
    // Empty unless the relationship is a to-one in its own model whose
    // inverse is to-many.
    KSArray* foreignKeyConstraintStatementsForRelationship(OVRelationship* relationship) {
      return ks::send<KSArray*>(this, ks::sel<"foreignKeyConstraintStatementsForRelationship:">(), relationship);
    }
    // Empty in the base class, which knows no such statement.
    KSArray* createDatabaseStatementsForConnectionDictionary_administrativeConnectionDictionary(
        KSDictionary* connection, KSDictionary* administrative) {
      return ks::send<KSArray*>(
          this, ks::sel<"createDatabaseStatementsForConnectionDictionary:administrativeConnectionDictionary:">(),
          connection, administrative);
    }
    KSArray* dropDatabaseStatementsForConnectionDictionary_administrativeConnectionDictionary(
        KSDictionary* connection, KSDictionary* administrative) {
      return ks::send<KSArray*>(
          this, ks::sel<"dropDatabaseStatementsForConnectionDictionary:administrativeConnectionDictionary:">(),
          connection, administrative);
    }
    KSArray* tableEntityGroupsForEntities(KSArray* entities) {
      return ks::send<KSArray*>(this, ks::sel<"tableEntityGroupsForEntities:">(), entities);
    }
    KSArray* primaryKeyEntityGroupsForEntities(KSArray* entities) {
      return ks::send<KSArray*>(this, ks::sel<"primaryKeyEntityGroupsForEntities:">(), entities);
    }
    // Options are the OV...Key strings with "Y..."/"N..." values.
    KSArray* schemaCreationStatementsForEntities_options(KSArray* entities, KSDictionary* options) {
      return ks::send<KSArray*>(this, ks::sel<"schemaCreationStatementsForEntities:options:">(), entities, options);
    }
    // Every statement followed by ";" and a blank line.
    KSString* schemaCreationScriptForEntities_options(KSArray* entities, KSDictionary* options) {
      return ks::send<KSString*>(this, ks::sel<"schemaCreationScriptForEntities:options:">(), entities, options);
    }
    void appendExpression_toScript(OVSQLExpression* expression, KSMutableString* script) {
      ks::send<void>(this, ks::sel<"appendExpression:toScript:">(), expression, script);
    }
    void _appendExpression_toScript(OVSQLExpression* expression, KSMutableString* script) {
      ks::send<void>(this, ks::sel<"_appendExpression:toScript:">(), expression, script);
    }
    id _selectStatementForContainerOptions() { return ks::send<id>(this, ks::sel<"_selectStatementForContainerOptions">()); }
  };
  KS_CLASS_FACE(OVSQLExpression)

  KSMutableDictionary* _aliasesByRelationshipPath;  // path -> "t<n>"; "" -> "t0"
  OVEntity* _entity;                                // retained; the root entity
  KSMutableString* _listString;                     // select, insert column or update list
  KSMutableString* _valueListString;                // insert value list
  KSString* _whereClauseString;                     // retained; nil without a qualifier
  KSMutableString* _joinClauseString;
  KSMutableString* _orderByString;
  id* _bindings;                  // retained bind-variable dictionaries in statement order
  uint32_t _bindingCount;
  uint32_t _bindingRoom;
  KSMutableArray* _contextStack;  // of KSMutableString: the path attribute SQL is made under; nil until needed
  KSString* _statement;           // retained
  BOOL _useAliases;

  // ---- The object (OVSQLExpression.cpp)
  OVSQLExpression* initWithEntity(OVEntity* entity) {
    return ks::send<OVSQLExpression*>(this, ks::sel<"initWithEntity:">(), entity);
  }
  OVEntity* entity() { return ks::send<OVEntity*>(this, ks::sel<"entity">()); }
  KSString* statement() { return ks::send<KSString*>(this, ks::sel<"statement">()); }
  void setStatement(KSString* statement) { ks::send<void>(this, ks::sel<"setStatement:">(), statement); }
  KSString* whereClauseString() { return ks::send<KSString*>(this, ks::sel<"whereClauseString">()); }
  void setWhereClauseString(KSString* where) { ks::send<void>(this, ks::sel<"setWhereClauseString:">(), where); }
  // Each made empty on first use.
  KSMutableString* listString() { return ks::send<KSMutableString*>(this, ks::sel<"listString">()); }
  KSMutableString* valueList() { return ks::send<KSMutableString*>(this, ks::sel<"valueList">()); }
  KSMutableString* joinClauseString() { return ks::send<KSMutableString*>(this, ks::sel<"joinClauseString">()); }
  KSMutableString* orderByString() { return ks::send<KSMutableString*>(this, ks::sel<"orderByString">()); }
  KSMutableDictionary* aliasesByRelationshipPath() {
    return ks::send<KSMutableDictionary*>(this, ks::sel<"aliasesByRelationshipPath">());
  }
  BOOL useAliases() { return ks::send<BOOL>(this, ks::sel<"useAliases">()); }
  void setUseAliases(BOOL flag) { ks::send<void>(this, ks::sel<"setUseAliases:">(), flag); }

  // ---- Preparing (OVSQLExpression+Statements.cpp)
  void prepareInsertExpressionWithRow(KSDictionary* row) {
    ks::send<void>(this, ks::sel<"prepareInsertExpressionWithRow:">(), row);
  }
  void prepareUpdateExpressionWithRow_qualifier(KSDictionary* row, OVQualifier* qualifier) {
    ks::send<void>(this, ks::sel<"prepareUpdateExpressionWithRow:qualifier:">(), row, qualifier);
  }
  void prepareDeleteExpressionForQualifier(OVQualifier* qualifier) {
    ks::send<void>(this, ks::sel<"prepareDeleteExpressionForQualifier:">(), qualifier);
  }
  void prepareSelectExpressionWithAttributes_lock_fetchSpecification(KSArray* attributes, BOOL lock,
                                                                     OVFetchSpecification* fetch) {
    ks::send<void>(this, ks::sel<"prepareSelectExpressionWithAttributes:lock:fetchSpecification:">(), attributes,
                   lock, fetch);
  }

  // ---- Assembling hooks (OVSQLExpression+Statements.cpp); a subclass may
  // override them. A nil column list writes an INSERT without one; a nil
  // where clause a DELETE without WHERE.
  KSString* assembleInsertStatementWithRow_tableList_columnList_valueList(KSDictionary* row, KSString* tableList,
                                                                          KSString* columnList,
                                                                          KSString* valueList) {
    return ks::send<KSString*>(this, ks::sel<"assembleInsertStatementWithRow:tableList:columnList:valueList:">(),
                               row, tableList, columnList, valueList);
  }
  KSString* assembleUpdateStatementWithRow_qualifier_tableList_updateList_whereClause(KSDictionary* row,
                                                                                      OVQualifier* qualifier,
                                                                                      KSString* tableList,
                                                                                      KSString* updateList,
                                                                                      KSString* whereClause) {
    return ks::send<KSString*>(
        this, ks::sel<"assembleUpdateStatementWithRow:qualifier:tableList:updateList:whereClause:">(), row,
        qualifier, tableList, updateList, whereClause);
  }
  KSString* assembleDeleteStatementWithQualifier_tableList_whereClause(OVQualifier* qualifier, KSString* tableList,
                                                                       KSString* whereClause) {
    return ks::send<KSString*>(this, ks::sel<"assembleDeleteStatementWithQualifier:tableList:whereClause:">(),
                               qualifier, tableList, whereClause);
  }
  KSString*
  assembleSelectStatementWithAttributes_lock_qualifier_fetchOrder_selectString_columnList_tableList_whereClause_joinClause_orderByClause_lockClause(
      KSArray* attributes, BOOL lock, OVQualifier* qualifier, KSArray* fetchOrder, KSString* selectString,
      KSString* columnList, KSString* tableList, KSString* whereClause, KSString* joinClause,
      KSString* orderByClause, KSString* lockClause) {
    return ks::send<KSString*>(
        this,
        ks::sel<"assembleSelectStatementWithAttributes:lock:qualifier:fetchOrder:selectString:columnList:tableList:"
                "whereClause:joinClause:orderByClause:lockClause:">(),
        attributes, lock, qualifier, fetchOrder, selectString, columnList, tableList, whereClause, joinClause,
        orderByClause, lockClause);
  }
  KSString* assembleJoinClauseWithLeftName_rightName_joinSemantic(KSString* left, KSString* right,
                                                                  int32_t semantic) {
    return ks::send<KSString*>(this, ks::sel<"assembleJoinClauseWithLeftName:rightName:joinSemantic:">(), left,
                               right, semantic);
  }

  // ---- Parts of statements (OVSQLExpression+Statements.cpp)
  KSString* tableListWithRootEntity(OVEntity* entity) {
    return ks::send<KSString*>(this, ks::sel<"tableListWithRootEntity:">(), entity);
  }
  // "HOLDLOCK" in the base.
  KSString* lockClause() { return ks::send<KSString*>(this, ks::sel<"lockClause">()); }
  void joinExpression() { ks::send<void>(this, ks::sel<"joinExpression">()); }
  void addJoinClauseWithLeftName_rightName_joinSemantic(KSString* left, KSString* right, int32_t semantic) {
    ks::send<void>(this, ks::sel<"addJoinClauseWithLeftName:rightName:joinSemantic:">(), left, right, semantic);
  }
  void addSelectListAttribute(OVAttribute* attribute) {
    ks::send<void>(this, ks::sel<"addSelectListAttribute:">(), attribute);
  }
  void addInsertListAttribute_value(OVAttribute* attribute, id value) {
    ks::send<void>(this, ks::sel<"addInsertListAttribute:value:">(), attribute, value);
  }
  void addUpdateListAttribute_value(OVAttribute* attribute, id value) {
    ks::send<void>(this, ks::sel<"addUpdateListAttribute:value:">(), attribute, value);
  }
  void addOrderByAttributeOrdering(OVSortOrdering* ordering) {
    ks::send<void>(this, ks::sel<"addOrderByAttributeOrdering:">(), ordering);
  }
  // Appends item, after ", " unless the list is empty.
  void appendItem_toListString(KSString* item, KSMutableString* list) {
    ks::send<void>(this, ks::sel<"appendItem:toListString:">(), item, list);
  }

  // ---- Attribute SQL (OVSQLExpression+Attributes.cpp)
  // A key or key path of the entity; nil when a component is missing.
  KSString* sqlStringForAttributeNamed(KSString* name) {
    return ks::send<KSString*>(this, ks::sel<"sqlStringForAttributeNamed:">(), name);
  }
  KSString* sqlStringForAttribute(OVAttribute* attribute) {
    return ks::send<KSString*>(this, ks::sel<"sqlStringForAttribute:">(), attribute);
  }
  // Relationships ending with an attribute.
  KSString* sqlStringForAttributePath(KSArray* path) {
    return ks::send<KSString*>(this, ks::sel<"sqlStringForAttributePath:">(), path);
  }

  // ---- Private (OVSQLExpression+Attributes.cpp)
  // Registers the (flattened) path and its prefixes when they are new.
  KSString* _aliasForRelationshipPath(KSString* path) {
    return ks::send<KSString*>(this, ks::sel<"_aliasForRelationshipPath:">(), path);
  }
  KSString* _aliasForRelatedAttribute_relationshipPath(OVAttribute* attribute, KSString* path) {
    return ks::send<KSString*>(this, ks::sel<"_aliasForRelatedAttribute:relationshipPath:">(), attribute, path);
  }
  // The path with every flattened relationship replaced by its definition.
  KSString* _flattenRelPath_entity(KSString* path, OVEntity* entity) {
    return ks::send<KSString*>(this, ks::sel<"_flattenRelPath:entity:">(), path, entity);
  }
  OVEntity* _rootEntityForExpression() { return ks::send<OVEntity*>(this, ks::sel<"_rootEntityForExpression">()); }
  // "*" when the join semantic is full outer or equals the side (2 left, 3 right).
  KSString* _sqlStringForJoinSemantic_matchSemantic(int32_t semantic, int32_t side) {
    return ks::send<KSString*>(this, ks::sel<"_sqlStringForJoinSemantic:matchSemantic:">(), semantic, side);
  }
  OVEntity* _entityForRelationshipPath_origin(KSString* path, OVEntity* origin) {
    return ks::send<OVEntity*>(this, ks::sel<"_entityForRelationshipPath:origin:">(), path, origin);
  }

  // ---- Values, quoting and bind variables (OVSQLExpression+Values.cpp and
  // its neighbours)
  // A string argument of SQL text: with quote 0 a whole string literal (the
  // class's formatStringValue:), else the text to stand inside a section the
  // statement opened with that quote character (the quote doubled). A class
  // whose database reads more than the quote specially writes it so that it
  // stays one value.
  KSString* sqlStringForString_insideQuote(KSString* string, unichar quote) {
    return ks::send<KSString*>(this, ks::sel<"sqlStringForString:insideQuote:">(), string, quote);
  }
  // A bind-variable placeholder or a literal for a value compared with or
  // written to the attribute at name (a key or key path).
  KSString* sqlStringForValue_attributeNamed(id value, KSString* name) {
    return ks::send<KSString*>(this, ks::sel<"sqlStringForValue:attributeNamed:">(), value, name);
  }
  // Abstract: a concrete class answers the dictionary with the keys above.
  KSMutableDictionary* bindVariableDictionaryForAttribute_value(OVAttribute* attribute, id value) {
    return ks::send<KSMutableDictionary*>(this, ks::sel<"bindVariableDictionaryForAttribute:value:">(), attribute,
                                          value);
  }
  BOOL shouldUseBindVariableForAttribute(OVAttribute* attribute) {
    return ks::send<BOOL>(this, ks::sel<"shouldUseBindVariableForAttribute:">(), attribute);
  }
  BOOL mustUseBindVariableForAttribute(OVAttribute* attribute) {
    return ks::send<BOOL>(this, ks::sel<"mustUseBindVariableForAttribute:">(), attribute);
  }
  // One double quote when quoting is on, else "".
  KSString* externalNameQuoteCharacter() { return ks::send<KSString*>(this, ks::sel<"externalNameQuoteCharacter">()); }
  // A table or column name as written into SQL; a dotted name quoted per part.
  KSString* sqlStringForSchemaObjectName(KSString* name) {
    return ks::send<KSString*>(this, ks::sel<"sqlStringForSchemaObjectName:">(), name);
  }
  // An autoreleased immutable copy; nil when there are none.
  KSArray* bindVariableDictionaries() { return ks::send<KSArray*>(this, ks::sel<"bindVariableDictionaries">()); }
  void addBindVariableDictionary(KSDictionary* binding) {
    ks::send<void>(this, ks::sel<"addBindVariableDictionary:">(), binding);
  }

  // ---- Schema generation (OVSQLExpression+SchemaGeneration.cpp).
  // "type(precision,scale)", "type(width)" or the bare external type.
  KSString* columnTypeStringForAttribute(OVAttribute* attribute) {
    return ks::send<KSString*>(this, ks::sel<"columnTypeStringForAttribute:">(), attribute);
  }
  // "NOT NULL" or "".
  KSString* allowsNullClauseForConstraint(BOOL allowsNull) {
    return ks::send<KSString*>(this, ks::sel<"allowsNullClauseForConstraint:">(), allowsNull);
  }
  // Appends "name type null-clause" to the list string.
  void addCreateClauseForAttribute(OVAttribute* attribute) {
    ks::send<void>(this, ks::sel<"addCreateClauseForAttribute:">(), attribute);
  }
  // Raises when the two entities lie in different models.
  void prepareConstraintStatementForRelationship_sourceColumns_destinationColumns(OVRelationship* relationship,
                                                                                 KSArray* sourceColumns,
                                                                                 KSArray* destinationColumns) {
    ks::send<void>(this, ks::sel<"prepareConstraintStatementForRelationship:sourceColumns:destinationColumns:">(),
                   relationship, sourceColumns, destinationColumns);
  }

  // ---- Qualifiers to SQL (OVSQLExpression+Qualifiers.cpp); hooks a
  // concrete class may override.
  KSString* sqlStringForKeyValueQualifier(OVKeyValueQualifier* qualifier) {
    return ks::send<KSString*>(this, ks::sel<"sqlStringForKeyValueQualifier:">(), qualifier);
  }
  KSString* sqlStringForKeyComparisonQualifier(OVKeyComparisonQualifier* qualifier) {
    return ks::send<KSString*>(this, ks::sel<"sqlStringForKeyComparisonQualifier:">(), qualifier);
  }
  KSString* sqlStringForConjoinedQualifiers(KSArray* qualifiers) {
    return ks::send<KSString*>(this, ks::sel<"sqlStringForConjoinedQualifiers:">(), qualifiers);
  }
  KSString* sqlStringForDisjoinedQualifiers(KSArray* qualifiers) {
    return ks::send<KSString*>(this, ks::sel<"sqlStringForDisjoinedQualifiers:">(), qualifiers);
  }
  KSMutableString* sqlStringForArrayOfQualifiers_operation(KSArray* qualifiers, KSString* operation) {
    return ks::send<KSMutableString*>(this, ks::sel<"sqlStringForArrayOfQualifiers:operation:">(), qualifiers,
                                      operation);
  }
  KSString* sqlStringForNegatedQualifier(OVQualifier* qualifier) {
    return ks::send<KSString*>(this, ks::sel<"sqlStringForNegatedQualifier:">(), qualifier);
  }
  KSString* sqlStringForSelector_value(SEL selector, id value) {
    return ks::send<KSString*>(this, ks::sel<"sqlStringForSelector:value:">(), selector, value);
  }
  // The whole case-insensitive comparison; the base raises.
  KSString* sqlStringForValue_caseInsensitiveLikeKey(KSString* valueSQL, KSString* keySQL) {
    return ks::send<KSString*>(this, ks::sel<"sqlStringForValue:caseInsensitiveLikeKey:">(), valueSQL, keySQL);
  }
};
