package brisen.amberlin.velora;

import brisen.amberlin.keelson.KSRuntime;

/** A component: a page or part of a page, with its template and its Java or compiled code. */
public class VLComponent extends VLElement {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("VeloraJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected VLComponent(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent init. */
    public VLComponent() {
        super();
    }
}
