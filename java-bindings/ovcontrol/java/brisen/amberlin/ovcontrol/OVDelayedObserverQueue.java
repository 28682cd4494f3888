package brisen.amberlin.ovcontrol;

import brisen.amberlin.keelson.KSArray;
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

    /** The process's queue, made on first use. */
    public static native OVDelayedObserverQueue defaultObserverQueue();

    public native void enqueueObserver(OVDelayedObserver observer);

    public native void dequeueObserver(OVDelayedObserver observer);

    public native void notifyObserversUpToPriority(int priority);

    public native void setRunLoopModes(KSArray modes);

    public native KSArray runLoopModes();
}
