package brisen.amberlin.ovcontrol;

import brisen.amberlin.keelson.KSRuntime;

/** The root object store, which cooperating stores join. */
public class OVObjectStoreCoordinator extends OVObjectStore {
    static {
        KSRuntime.loadObrtLibrary("OVControlJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVObjectStoreCoordinator(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent init. */
    public OVObjectStoreCoordinator() {
        super();
    }
}
