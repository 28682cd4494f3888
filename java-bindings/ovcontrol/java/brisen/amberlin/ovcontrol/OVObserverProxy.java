package brisen.amberlin.ovcontrol;

import brisen.amberlin.keelson.KSRuntime;
import brisen.amberlin.keelson.KSSelector;

/** A delayed observer that sends an action to a target. */
public class OVObserverProxy extends OVDelayedObserver {
    static {
        KSRuntime.loadObrtLibrary("OVControlJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVObserverProxy(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    public OVObserverProxy(Object target, KSSelector action, int priority) {
        super(false, 0L);
        initWithTarget(target, action, priority);
    }

    private native void initWithTarget(Object target, KSSelector action, int priority);
}
