package brisen.amberlin.velora;

import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;

/** The class of direct actions: a Java subclass made with a request answers the actions of its URLs. */
public class VLDirectAction extends KSObject {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("VeloraJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected VLDirectAction(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }
}
