package brisen.amberlin.ovcontrol;

import brisen.amberlin.keelson.KSRuntime;

/** The global ID of an object not saved yet. */
public class OVTemporaryGlobalID extends OVGlobalID {
    static {
        KSRuntime.loadObrtLibrary("OVControlJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVTemporaryGlobalID(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent init. */
    public OVTemporaryGlobalID() {
        super(false, 0L);
        initNative();
    }

    private native void initNative();

    public native boolean isTemporary();
}
