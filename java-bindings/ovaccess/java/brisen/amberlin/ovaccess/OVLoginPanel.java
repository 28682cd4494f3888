package brisen.amberlin.ovaccess;

import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;

/** The panel that asks for a connection dictionary. */
public class OVLoginPanel extends KSObject {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("OVAccessJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVLoginPanel(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent init. */
    public OVLoginPanel() {
        super();
    }

    public native Object runPanelForAdaptor(Object adaptor, boolean validate, boolean allowsCreation);

    public native Object administrativeConnectionDictionaryForAdaptor(Object adaptor);
}
