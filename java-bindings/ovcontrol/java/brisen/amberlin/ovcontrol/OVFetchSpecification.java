package brisen.amberlin.ovcontrol;

import brisen.amberlin.keelson.KSArray;
import brisen.amberlin.keelson.KSDictionary;
import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;

/** What to fetch: an entity, a qualifier, sort orderings and hints. */
public class OVFetchSpecification extends KSObject {
    static {
        KSRuntime.loadObrtLibrary("OVControlJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVFetchSpecification(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent init. */
    public OVFetchSpecification() {
        super(false, 0L);
        initNative();
    }

    private native void initNative();

    public OVFetchSpecification(String entityName, OVQualifier qualifier, KSArray sortOrderings, boolean usesDistinct, boolean isDeep, KSDictionary hints) {
        super(false, 0L);
        initFetchSpec(entityName, qualifier, sortOrderings, usesDistinct, isDeep, hints);
    }

    private native void initFetchSpec(String entityName, OVQualifier qualifier, KSArray sortOrderings, boolean usesDistinct, boolean isDeep, KSDictionary hints);

    public OVFetchSpecification(String entityName, OVQualifier qualifier, KSArray sortOrderings) {
        super(false, 0L);
        initWithEntityName(entityName, qualifier, sortOrderings);
    }

    private native void initWithEntityName(String entityName, OVQualifier qualifier, KSArray sortOrderings);

    public native OVFetchSpecification fetchSpecificationWithQualifierBindings(KSDictionary bindings);

    public native void setEntityName(String value);

    public native String entityName();

    public native void setQualifier(OVQualifier value);

    public native OVQualifier qualifier();

    public native void setSortOrderings(KSArray value);

    public native KSArray sortOrderings();

    public native void setUsesDistinct(boolean value);

    public native boolean usesDistinct();

    public native void setIsDeep(boolean value);

    public native boolean isDeep();

    public native void setLocksObjects(boolean value);

    public native boolean locksObjects();

    public native void setRefreshesRefetchedObjects(boolean value);

    public native boolean refreshesRefetchedObjects();

    /** 0 is no limit; the 32 bits pass unchanged, so -1 is the runtime's largest limit. */
    public native void setFetchLimit(int value);

    public native int fetchLimit();

    public native void setPromptsAfterFetchLimit(boolean value);

    public native boolean promptsAfterFetchLimit();

    public native void setRequiresAllQualifierBindingVariables(boolean value);

    public native boolean requiresAllQualifierBindingVariables();

    public native void setPrefetchingRelationshipKeyPaths(KSArray value);

    public native KSArray prefetchingRelationshipKeyPaths();

    public native void setRawRowKeyPaths(KSArray value);

    public native KSArray rawRowKeyPaths();

    public native void setFetchesRawRows(boolean value);

    public native boolean fetchesRawRows();

    public native void setHints(KSDictionary value);

    public native KSDictionary hints();
}
