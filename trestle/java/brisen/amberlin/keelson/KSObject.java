package brisen.amberlin.keelson;

/**
 * The root of every Java class that stands for a runtime object. Its first
 * field is the object slot: the address of the runtime object this Java
 * object stands for, or 0. Native code reads and writes it by field ID; it
 * is a long because addresses here take 64 bits.
 *
 * <p>The natives are implemented by the bridge library. A wrapper that the
 * bridge makes for a runtime object comes through the (boolean, long)
 * constructor; a Java subclass's own constructors reach their runtime init
 * through natives of their binding library.
 */
public class KSObject {
    private long objectSlot;

    /** A new runtime object of this class, sent init, stands for this one. */
    public KSObject() {
        allocateObrtObject();
    }

    /**
     * The wrapper constructor: this Java object stands for the runtime
     * object at the address. The flag marks the bridge's call (it passes
     * false) and leaves every constructor of a subclass free.
     */
    protected KSObject(boolean unused, long obrtObject) {
        objectSlot = obrtObject;
    }

    // Gives the runtime object up: the association ends, and the object is
    // released now or by the bridge's reaper thread.
    private native void nukeObrtObject();

    private native void allocateObrtObject();

    /** Associates copy with a copy of the runtime object; answers its address. */
    protected native long copyObrtObject(Object copy, boolean mutable);

    @Override
    public native String toString();

    @Override
    public native int hashCode();

    @Override
    public native boolean equals(Object other);

    public native boolean respondsToMethod(KSSelector selector);

    public native Object performMethodWithObjects(KSSelector selector, Object first, Object second);

    public native Object valueForKey(String key);

    public native void takeValueForKey(Object value, String key);

    protected native void serializeObrtObject(java.io.ObjectOutputStream stream);

    protected native void deserializeObrtObject(java.io.ObjectInputStream stream);

    /**
     * A finalizer, not a Cleaner: giving the runtime object up removes this
     * Java object's association, which the native finds by this object
     * itself, and a Cleaner's action must not hold the object it cleans.
     * A wrapper whose slot is 0 stands for nothing and has nothing to give up.
     */
    @Override
    @SuppressWarnings({"removal", "deprecation"})
    protected void finalize() throws Throwable {
        try {
            if (objectSlot != 0) {
                nukeObrtObject();
            }
        } finally {
            super.finalize();
        }
    }
}
