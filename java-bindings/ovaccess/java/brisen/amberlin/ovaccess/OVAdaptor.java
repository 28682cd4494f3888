package brisen.amberlin.ovaccess;

import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;

/** A database adaptor: the connection dictionary, its contexts and the fetched values. */
public class OVAdaptor extends KSObject {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("OVAccessJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVAdaptor(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent initWithName:. */
    public OVAdaptor(String name) {
        super(false, 0L);
        initWithName(name);
    }

    private native void initWithName(String name);

    public static native Object adaptorWithName(String name);

    public native Object createAdaptorContext();

    public native void setConnectionDictionary(Object dictionary);

    public native Number fetchedValueForNumberValue(Number value, Object attribute);
}
