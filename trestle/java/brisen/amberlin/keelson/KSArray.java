package brisen.amberlin.keelson;

/** A runtime array as Java sees it: its count and its elements by index. */
public class KSArray extends KSObject {
    /** The wrapper constructor the bridge uses for a runtime array that crosses. */
    protected KSArray(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new empty array. */
    public KSArray() {
        super();
    }

    public native int count();

    /** The element at the index; an index out of range throws the runtime's range exception. */
    public native Object objectAtIndex(int index);
}
