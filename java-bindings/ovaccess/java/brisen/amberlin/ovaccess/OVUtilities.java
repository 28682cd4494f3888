package brisen.amberlin.ovaccess;

import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;

/** The class methods that fetch and find objects for an editing context. */
public class OVUtilities extends KSObject {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("OVAccessJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVUtilities(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent init. */
    public OVUtilities() {
        super();
    }
}
