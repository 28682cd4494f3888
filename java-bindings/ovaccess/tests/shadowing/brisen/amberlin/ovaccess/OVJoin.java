package brisen.amberlin.ovaccess;

import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;

/** A stand-in OVJoin lacking the native isReciprocalToJoin: binding the natives raises. */
public class OVJoin extends KSObject {
    static {
        KSRuntime.loadObrtLibrary("OVAccessJava");
    }

    public native Object sourceAttribute();

    public native Object destinationAttribute();
}
