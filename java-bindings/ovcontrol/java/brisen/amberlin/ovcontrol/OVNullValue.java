package brisen.amberlin.ovcontrol;

import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;

/** The control layer's null object, which stands for a database null in arrays and dictionaries. */
public class OVNullValue extends KSObject {
    static {
        KSRuntime.loadObrtLibrary("OVControlJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVNullValue(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent init. */
    public OVNullValue() {
        super();
    }

    /** The one null object. */
    public static native OVNullValue nullValue();
}
