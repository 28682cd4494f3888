package brisen.amberlin.ovcontrol;

import brisen.amberlin.keelson.KSArray;
import brisen.amberlin.keelson.KSMutableArray;
import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;
import brisen.amberlin.keelson.KSSelector;

/** A key and the comparison that orders objects by it. */
public class OVSortOrdering extends KSObject {
    static {
        KSRuntime.loadObrtLibrary("OVControlJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected OVSortOrdering(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    public OVSortOrdering(String key, KSSelector selector) {
        super(false, 0L);
        initWithKey(key, selector);
    }

    private native void initWithKey(String key, KSSelector selector);

    public static native OVSortOrdering sortOrderingWithKey(String key, KSSelector selector);

    public native String key();

    public native KSSelector selector();

    public static native KSArray sortedArrayUsingKeyOrderArray(KSArray array, KSArray orderings);

    /** Sorts the array in place. */
    public static native void sortArrayUsingKeyOrderArray(KSMutableArray array, KSArray orderings);
}
