package trestletest;

import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSSelector;

/**
 * The Java class of the test binding library's TSStubSample: a native of
 * every kind and shape, bound from the library's stub table.
 */
public class StubSample extends KSObject {
    /** What the constructor caught from its init, when asked to catch. */
    public RuntimeException caught;

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected StubSample(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    public StubSample(int count) {
        super(false, 0L);
        initWithCount(count);
    }

    /** Keeps what the init throws, so that the half-made object can be looked at. */
    public StubSample(int count, boolean catching) {
        super(false, 0L);
        try {
            initWithCount(count);
        } catch (RuntimeException e) {
            caught = e;
        }
    }

    /** Runs the constructor's native again on this object. */
    public void reinitialize(int count) {
        initWithCount(count);
    }

    private native void initWithCount(int count);

    /** Serializes the runtime object to the stream (not built: throws). */
    public void writeTo(java.io.ObjectOutputStream stream) {
        serializeObrtObject(stream);
    }

    /** A new Java object standing for a copy of this one's runtime object. */
    public StubSample copyOf(long[] addressOut) {
        StubSample copy = new StubSample(false, 0L);
        addressOut[0] = copyObrtObject(copy, false);
        return copy;
    }

    public native int count();

    /** Autoreleases a temporary; answers the deallocs before it goes. */
    public native int madeTemporary();

    public native int addInt(int amount);

    public native boolean echoBoolean(boolean value);

    public native int charCode(char value);

    public native double half(double value);

    public native String greet(String name);

    /** Keeps the string (retained) and answers it, the very object. */
    public native String keep(String value);

    /** The string keep kept last. */
    public native String kept();

    public native Number twice(Number number);

    public native Class<?> classNamed(String name);

    public native String nameOfClass(Class<?> cls);

    public native String selectorName(KSSelector selector);

    public native KSSelector selectorFor(String name);

    public native Throwable exceptionNamed(String name);

    public native String nameOfException(Throwable exception);

    public native Object same(Object object);

    public native void fail(String reason);

    public static native int sum(int a, int b);

    public static native int sends();

    public static native int inits();

    public static native int deallocs();

    public static native int entryCalls();

    /** Whether KSJavaVirtualMachine answers the machine this code runs in. */
    public static native boolean bridgeMachineIsThisOne();

    /** The address of the runtime object associated with the object, 0 for none. */
    public static native long associatedAddress(Object object);
}
