package brisen.amberlin.ovaccess;

import brisen.amberlin.keelson.KSRuntime;
import brisen.amberlin.ovcontrol.OVDataSource;
import brisen.amberlin.ovcontrol.OVEditingContext;

/** A data source fetching the objects of an entity. */
public class OVDatabaseDataSource extends OVDataSource {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("OVAccessJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVDatabaseDataSource(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent initWithEditingContext:entityName:fetchSpecificationName:. */
    public OVDatabaseDataSource(OVEditingContext editingContext, String entityName, String fetchSpecificationName) {
        super(false, 0L);
        initWithEditingContextEntityNameFetchSpecificationName(editingContext, entityName, fetchSpecificationName);
    }

    private native void initWithEditingContextEntityNameFetchSpecificationName(OVEditingContext editingContext, String entityName, String fetchSpecificationName);

    /** A new runtime object, sent initWithEditingContext:entityName:. */
    public OVDatabaseDataSource(OVEditingContext editingContext, String entityName) {
        super(false, 0L);
        initWithEditingContextEntityName(editingContext, entityName);
    }

    private native void initWithEditingContextEntityName(OVEditingContext editingContext, String entityName);

    public native Object entity();

    public native Object databaseContext();

    public native Object fetchSpecification();

    public native void setFetchSpecification(Object fetchSpecification);

    public native void setFetchSpecificationByName(String name);

    public native String fetchSpecificationName();

    public native void setAuxiliaryQualifier(Object qualifier);

    public native Object auxiliaryQualifier();

    public native Object fetchSpecificationForFetch();

    public native void setFetchEnabled(boolean enabled);

    public native boolean isFetchEnabled();

    public native Object qualifierBindingKeys();

    public native void setQualifierBindings(Object bindings);

    public native Object qualifierBindings();

    public native void insertObject(Object objectValue);

    public native void deleteObject(Object objectValue);

    public native void qualifyWithRelationshipKey(String key, Object sourceObject);

    public native Object dataSourceQualifiedByKey(String key);
}
