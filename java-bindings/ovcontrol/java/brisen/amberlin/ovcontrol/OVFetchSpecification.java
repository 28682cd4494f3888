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
        super();
    }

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

    public native String entityName();

    public native boolean usesDistinct();

    public native boolean isDeep();

    public native KSDictionary hints();
}
