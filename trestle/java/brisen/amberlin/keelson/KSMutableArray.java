package brisen.amberlin.keelson;

/** A runtime mutable array as Java sees it. */
public class KSMutableArray extends KSArray {
    protected KSMutableArray(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new empty mutable array. */
    public KSMutableArray() {
        super();
    }

    public native void addObject(Object object);
}
