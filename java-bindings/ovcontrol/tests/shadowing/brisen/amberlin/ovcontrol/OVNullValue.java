package brisen.amberlin.ovcontrol;

import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;

/**
 * A stand-in for the package's OVNullValue that lacks the native its stub
 * table binds: put before the package's jar, it makes a row of the
 * library's entry raise.
 */
public class OVNullValue extends KSObject {
    static {
        KSRuntime.loadObrtLibrary("OVControlJava");
    }

    protected OVNullValue(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }
}
