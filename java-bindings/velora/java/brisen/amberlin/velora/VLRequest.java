package brisen.amberlin.velora;

import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;

/** One HTTP request as the application receives it: method, URI, headers, content and form values. */
public class VLRequest extends KSObject {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("VeloraJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected VLRequest(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }
}
