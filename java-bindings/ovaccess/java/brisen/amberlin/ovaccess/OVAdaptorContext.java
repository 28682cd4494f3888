package brisen.amberlin.ovaccess;

import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;

/** A transaction scope of an adaptor. */
public class OVAdaptorContext extends KSObject {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("OVAccessJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVAdaptorContext(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent initWithAdaptor:. */
    public OVAdaptorContext(OVAdaptor adaptor) {
        super(false, 0L);
        initWithAdaptor(adaptor);
    }

    private native void initWithAdaptor(OVAdaptor adaptor);

    public native Object createAdaptorChannel();
}
