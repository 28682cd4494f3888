package brisen.amberlin.keelson;

/** A runtime dictionary as Java sees it: its count and its values by key. */
public class KSDictionary extends KSObject {
    protected KSDictionary(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new empty dictionary. */
    public KSDictionary() {
        super();
    }

    public native int count();

    /** The value under the key, or null. */
    public native Object objectForKey(Object key);
}
