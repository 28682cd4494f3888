package brisen.amberlin.velora;

import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;

/** A binding of a dynamic element: a constant, or a key path read from and written to a component. */
public class VLAssociation extends KSObject {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("VeloraJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected VLAssociation(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent init. */
    public VLAssociation() {
        super();
    }
}
