package brisen.amberlin.ovaccess;

import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;
import brisen.amberlin.keelson.KSSelector;

/** An SQL statement being built for an entity. */
public class OVSQLExpression extends KSObject {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("OVAccessJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVSQLExpression(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent initWithEntity:. */
    public OVSQLExpression(OVEntity entity) {
        super(false, 0L);
        initWithEntity(entity);
    }

    private native void initWithEntity(OVEntity entity);

    public static native Object expressionForString(String string);

    public static native Object insertStatementForRow(Object row, Object entity);

    public static native Object updateStatementForRow(Object row, Object qualifier, Object entity);

    public static native Object deleteStatementWithQualifier(Object qualifier, Object entity);

    public static native Object selectStatementForAttributes(Object attributes, boolean lock, Object fetchSpecification, Object entity);

    public static native String formatStringValue(String value);

    public static native Object formatValueForAttribute(Object value, Object attribute);

    public static native String formatSQLString(String string, String format);

    public static native boolean useQuotedExternalNames();

    public static native void setUseQuotedExternalNames(boolean useQuotedExternalNames);

    public static native String sqlPatternFromShellPattern(String shellPattern);

    public static native String sqlPatternFromShellPatternWithEscapeCharacter(String shellPattern, char escapeCharacter);

    public static native boolean useBindVariables();

    public static native void setUseBindVariables(boolean useBindVariables);

    public static native Object foreignKeyConstraintStatementsForRelationship(Object relationship);

    public static native Object createTableStatementsForEntityGroup(Object entityGroup);

    public static native Object dropTableStatementsForEntityGroup(Object entityGroup);

    public static native Object primaryKeyConstraintStatementsForEntityGroup(Object entityGroup);

    public static native Object primaryKeySupportStatementsForEntityGroup(Object entityGroup);

    public static native Object dropPrimaryKeySupportStatementsForEntityGroup(Object entityGroup);

    public static native Object createTableStatementsForEntityGroups(Object entityGroups);

    public static native Object dropTableStatementsForEntityGroups(Object entityGroups);

    public static native Object primaryKeyConstraintStatementsForEntityGroups(Object entityGroups);

    public static native Object primaryKeySupportStatementsForEntityGroups(Object entityGroups);

    public static native Object dropPrimaryKeySupportStatementsForEntityGroups(Object entityGroups);

    public static native String appendExpression(Object expression, String script);

    public static native String schemaCreationScriptForEntities(Object entities, Object options);

    public static native Object schemaCreationStatementsForEntities(Object entities, Object options);

    public static native Object createDatabaseStatementsForConnectionDictionary(Object connectionDictionary, Object administrativeConnectionDictionary);

    public static native Object dropDatabaseStatementsForConnectionDictionary(Object connectionDictionary, Object administrativeConnectionDictionary);

    public static native String sqlStringForString(String string);

    public static native String sqlStringForNumber(Number number);

    public native Object aliasesByRelationshipPath();

    public native Object entity();

    public native String listString();

    public native String valueList();

    public native String joinClauseString();

    public native String orderByString();

    public native String whereClauseString();

    public native String statement();

    public native void setStatement(String statement);

    public native String lockClause();

    public native String tableListWithRootEntity(Object rootEntity);

    public native void prepareInsertExpressionWithRow(Object row);

    public native void prepareUpdateExpressionWithRow(Object row, Object qualifier);

    public native void prepareDeleteExpressionForQualifier(Object qualifier);

    public native void prepareSelectExpressionWithAttributes(Object attributes, boolean lock, Object fetchSpecification);

    public native String assembleJoinClause(String leftName, String rightName, int joinSemantic);

    public native void addJoinClause(String leftName, String rightName, int joinSemantic);

    public native void joinExpression();

    public native String assembleInsertStatementWithRow(Object row, String tableList, String columnList, String valueList);

    public native String assembleUpdateStatementWithRow(Object row, Object qualifier, String tableList, String updateList, String whereClause);

    public native String assembleDeleteStatementWithQualifier(Object qualifier, String tableList, String whereClause);

    public native String assembleSelectStatementWithAttributes(Object attributes, boolean lock, Object qualifier, Object fetchOrder, String selectString, String columnList, String tableList, String whereClause, String joinClause, String orderByClause, String lockClause);

    public native void addSelectListAttribute(Object attribute);

    public native void addInsertListAttribute(Object attribute, String value);

    public native void addUpdateListAttribute(Object attribute, String value);

    public native String sqlStringForConjoinedQualifiers(Object conjoinedQualifiers);

    public native String sqlStringForDisjoinedQualifiers(Object disjoinedQualifiers);

    public native String sqlStringForNegatedQualifier(Object negatedQualifier);

    public native String sqlStringForKeyValueQualifier(Object keyValueQualifier);

    public native String sqlStringForKeyComparisonQualifier(Object keyComparisonQualifier);

    private native String sqlStringForValueCaseInsensitiveLikeKeyNative(String value, String caseInsensitiveLikeKey);

    public native void addOrderByAttributeOrdering(Object ordering);

    public native String externalNameQuoteCharacter();

    public native void setUseAliases(boolean useAliases);

    public native boolean useAliases();

    public native String sqlStringForSchemaObjectName(String schemaObjectName);

    public native String sqlStringForAttributeNamed(String attributeNamed);

    public native String sqlStringForSelector(KSSelector selector, Object value);

    private native String sqlStringForValueAttributeNamedNative(Object value, String attributeNamed);

    public native String sqlStringForAttribute(Object attribute);

    public native String sqlStringForAttributePath(Object attributePath);

    public native String appendItemToListString(String item, String listString);

    public native Object bindVariableDictionaryForAttribute(Object attribute, Object value);

    public native boolean shouldUseBindVariableForAttribute(Object attribute);

    public native boolean mustUseBindVariableForAttribute(Object attribute);

    public native Object bindVariableDictionaries();

    public native void addBindVariableDictionary(Object dictionary);

    public native String columnTypeStringForAttribute(Object attribute);

    public native String allowsNullClauseForConstraint(boolean constraint);

    public native void addCreateClauseForAttribute(Object attribute);

    public native void prepareConstraintStatementForRelationship(Object relationship, Object sourceColumns, Object destinationColumns);

    public native String sqlStringForQualifier(Object qualifier);

    /** The SQL of a value for the attribute of that name. */
    public String sqlStringForValue(Object value, String attributeName) {
        return sqlStringForValueAttributeNamedNative(value, attributeName);
    }

    /** The case-insensitive comparison of a value's SQL with a key's SQL. */
    public String sqlStringForValue(String valueSQL, String keySQL) {
        return sqlStringForValueCaseInsensitiveLikeKeyNative(valueSQL, keySQL);
    }
}
