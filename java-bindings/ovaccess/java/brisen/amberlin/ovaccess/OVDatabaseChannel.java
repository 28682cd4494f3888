package brisen.amberlin.ovaccess;

import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;

/** A channel of a database context, fetching through its adaptor channel. */
public class OVDatabaseChannel extends KSObject {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("OVAccessJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVDatabaseChannel(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent initWithDatabaseContext:. */
    public OVDatabaseChannel(OVDatabaseContext databaseContext) {
        super(false, 0L);
        initWithDatabaseContext(databaseContext);
    }

    private native void initWithDatabaseContext(OVDatabaseContext databaseContext);

    public native void setCurrentEntity(Object entity);

    public native void setCurrentEditingContext(Object editingContext);

    public native void selectObjectsWithFetchSpecification(Object fetchSpecification, Object editingContext);

    public native Object fetchObject();

    public native boolean isFetchInProgress();

    public native void cancelFetch();

    public native Object databaseContext();

    public native Object adaptorChannel();

    public native boolean isRefreshingObjects();

    public native void setIsRefreshingObjects(boolean refreshing);

    public native boolean isLocking();

    public native void setIsLocking(boolean locking);

    public native void setDelegate(Object delegate);

    public native Object delegate();
}
