package brisen.amberlin.ovaccess;

import brisen.amberlin.keelson.KSRuntime;
import brisen.amberlin.ovcontrol.OVFaultHandler;

/** What the access layer's fault handlers share. */
public class OVAccessGenericFaultHandler extends OVFaultHandler {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("OVAccessJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVAccessGenericFaultHandler(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent init. */
    public OVAccessGenericFaultHandler() {
        super();
    }

    public native void linkAfterHandler(Object handler, int generation);

    public native Object next();

    public native Object previous();

    public native int generation();
}
