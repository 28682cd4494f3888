package brisen.amberlin.ovcontrol;

import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;
import brisen.amberlin.keelson.KSSelector;

/** What fires a fault: the object a fault stands for is fetched by its handler. */
public class OVFaultHandler extends KSObject {
    static {
        KSRuntime.loadObrtLibrary("OVControlJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVFaultHandler(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent init. */
    public OVFaultHandler() {
        super();
    }

    /** Turns the object into a fault that the handler fires. */
    public static native void makeObjectIntoFault(Object object, OVFaultHandler handler);

    public static native boolean isFault(Object object);

    /** Makes the fault its target class's object again, unfired; an object that is not a fault throws. */
    public static native void clearFault(Object fault);

    /** The fault's handler, null for an object that is not a fault. */
    public static native OVFaultHandler handlerForFault(Object object);

    /** The class the fault stands for, null for an object that is not a fault. */
    public static native Class<?> targetClassForFault(Object object);

    public native Class<?> targetClass();

    public native void incrementExtraRefCount();

    public native boolean decrementExtraRefCountIsZero();

    public native int extraRefCount();

    public native String descriptionForObject(Object fault);

    public native Class<?> classForFault(Object fault);

    /** Answers for the fault's target class without firing it. */
    public native boolean isKindOfClass(Class<?> javaClass, Object fault);

    public native boolean isMemberOfClass(Class<?> javaClass, Object fault);

    public native boolean respondsToSelectorForFault(KSSelector selector, Object fault);

    public native void faultWillFire(Object fault);
}
