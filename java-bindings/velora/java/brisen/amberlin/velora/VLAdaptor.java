package brisen.amberlin.velora;

import brisen.amberlin.keelson.KSDictionary;
import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;

/** An adaptor: where requests come in (a port, its workers) and responses go out. */
public class VLAdaptor extends KSObject {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("VeloraJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected VLAdaptor(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime adaptor, sent initWithName:arguments:. */
    public VLAdaptor(String name, KSDictionary arguments) {
        super(false, 0L);
        initWithName(name, arguments);
    }

    private native void initWithName(String name, KSDictionary arguments);

    public native void registerForEvents();

    public native void unregisterForEvents();

    public native void runOnce();

    public native boolean doesBusyRunOnce();

    public native boolean dispatchesRequestsConcurrently();

    public native int port();
}
