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
}
