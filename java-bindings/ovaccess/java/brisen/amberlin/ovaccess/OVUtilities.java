package brisen.amberlin.ovaccess;

import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;

/**
 * The editing-context utilities as static methods, each taking the editing
 * context first: fetching all objects of an entity or those matching
 * values or a qualifier format, the one object matching them, raw rows and
 * SQL, stored procedures, keys, and finding models and entities. A null
 * editing context answers null (objectWithQualifierFormat throws its
 * not-found exception).
 */
public class OVUtilities extends KSObject {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("OVAccessJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVUtilities(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent init. */
    public OVUtilities() {
        super();
    }

    public static native Object objectsForEntityNamed(Object editingContext, String entityName);

    public static native Object objectsOfClass(Object editingContext, Class<?> objectClass);

    public static native Object objectsWithFetchSpecificationAndBindings(Object editingContext, String entityName, String fetchSpecificationName, Object bindings);

    public static native Object objectsWithQualifierFormat(Object editingContext, String entityName, String qualifierFormat, Object arguments);

    public static native Object objectsMatchingKeyAndValue(Object editingContext, String entityName, String key, Object value);

    public static native Object objectsMatchingValues(Object editingContext, String entityName, Object values);

    public static native Object objectWithFetchSpecificationAndBindings(Object editingContext, String entityName, String fetchSpecificationName, Object bindings);

    public static native Object objectWithQualifierFormat(Object editingContext, String entityName, String qualifierFormat, Object arguments);

    public static native Object objectMatchingKeyAndValue(Object editingContext, String entityName, String key, Object value);

    public static native Object objectMatchingValues(Object editingContext, String entityName, Object values);

    public static native Object objectWithPrimaryKeyValue(Object editingContext, String entityName, Object value);

    public static native Object objectWithPrimaryKey(Object editingContext, String entityName, Object primaryKey);

    public static native Object rawRowsWithQualifierFormat(Object editingContext, String entityName, String qualifierFormat, Object arguments);

    public static native Object rawRowsMatchingKeyAndValue(Object editingContext, String entityName, String key, Object value);

    public static native Object rawRowsMatchingValues(Object editingContext, String entityName, Object values);

    public static native Object rawRowsForSQL(Object editingContext, String modelName, String sql);

    public static native Object rawRowsForStoredProcedureNamed(Object editingContext, String procedureName, Object arguments);

    public static native Object executeStoredProcedureNamed(Object editingContext, String procedureName, Object arguments);

    public static native Object objectFromRawRow(Object editingContext, String entityName, Object row);

    public static native Object databaseContextForModelNamed(Object editingContext, String modelName);

    public static native void connectWithModelNamed(Object editingContext, String modelName, Object connectionInfo);

    public static native Object primaryKeyForObject(Object editingContext, Object object);

    public static native Object destinationKeyForSourceObject(Object editingContext, Object object, String relationshipName);

    public static native Object localInstanceOfObject(Object editingContext, Object object);

    public static native Object localInstancesOfObjects(Object editingContext, Object objects);

    public static native Object modelGroup(Object editingContext);

    public static native Object entityNamed(Object editingContext, String entityName);

    public static native Object entityForClass(Object editingContext, Class<?> objectClass);

    public static native Object entityForObject(Object editingContext, Object object);
}
