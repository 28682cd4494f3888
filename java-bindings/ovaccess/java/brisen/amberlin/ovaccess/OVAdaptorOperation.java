package brisen.amberlin.ovaccess;

import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;

/** One operation an adaptor channel performs on a row. */
public class OVAdaptorOperation extends KSObject {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("OVAccessJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVAdaptorOperation(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent initWithEntity:. */
    public OVAdaptorOperation(OVEntity entity) {
        super(false, 0L);
        initWithEntity(entity);
    }

    private native void initWithEntity(OVEntity entity);

    public native int adaptorOperator();

    public native void setAdaptorOperator(int adaptorOperator);

    public native Object entity();

    public native Object qualifier();

    public native void setQualifier(Object qualifier);

    public native Object changedValues();

    public native void setChangedValues(Object changedValues);

    public native Object attributes();

    public native void setAttributes(Object attributes);

    public native Object storedProcedure();

    public native void setStoredProcedure(Object storedProcedure);

    public native Throwable exception();

    public native void setException(Throwable exception);

    public native int compareAdaptorOperation(Object operation);
}
