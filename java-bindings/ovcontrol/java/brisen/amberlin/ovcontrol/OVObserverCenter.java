package brisen.amberlin.ovcontrol;

import brisen.amberlin.keelson.KSArray;
import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;

/** The registry of the observers of objects. */
public class OVObserverCenter extends KSObject {
    static {
        KSRuntime.loadObrtLibrary("OVControlJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVObserverCenter(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent init. */
    public OVObserverCenter() {
        super();
    }

    /** Registers the observer to be told before the object changes. */
    public static void addObserverForObject(Object observer, Object object) {
        addObserverForObjectNative(observer, object);
    }

    public static void removeObserverForObject(Object observer, Object object) {
        removeObserverForObjectNative(observer, object);
    }

    private static native void addObserverForObjectNative(Object observer, Object object);

    private static native void removeObserverForObjectNative(Object observer, Object object);

    public static native void notifyObserversObjectWillChange(Object object);

    public static native KSArray observersForObject(Object object);

    /** Suppression counts per thread: each call needs its enableObserverNotification. */
    public static native void suppressObserverNotification();

    public static native void enableObserverNotification();

    public static native int observerNotificationSuppressCount();

    public static native void addOmniscientObserver(Object observer);

    public static native void removeOmniscientObserver(Object observer);

    /** The object's first observer of the class, null when it has none. */
    public static native Object observerForObject(Object object, Class<?> observerClass);
}
