package brisen.amberlin.velora;

import brisen.amberlin.keelson.KSRuntime;

/** A page that answers a redirection to a URL. */
public class VLRedirect extends VLComponent {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("VeloraJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected VLRedirect(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent init. */
    public VLRedirect() {
        super();
    }
}
