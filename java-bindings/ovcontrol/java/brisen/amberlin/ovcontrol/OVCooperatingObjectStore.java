package brisen.amberlin.ovcontrol;

import brisen.amberlin.keelson.KSRuntime;

/** An object store serving a coordinator. */
public class OVCooperatingObjectStore extends OVObjectStore {
    static {
        KSRuntime.loadObrtLibrary("OVControlJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVCooperatingObjectStore(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent init. */
    public OVCooperatingObjectStore() {
        super();
    }
}
