package brisen.amberlin.ovcontrol;

import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;

/** The queue that tells delayed observers of changes. */
public class OVDelayedObserverQueue extends KSObject {
    static {
        KSRuntime.loadObrtLibrary("OVControlJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVDelayedObserverQueue(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent init. */
    public OVDelayedObserverQueue() {
        super();
    }
}
