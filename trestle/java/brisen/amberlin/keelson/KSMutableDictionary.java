package brisen.amberlin.keelson;

/** A runtime mutable dictionary as Java sees it. */
public class KSMutableDictionary extends KSDictionary {
    protected KSMutableDictionary(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new empty mutable dictionary. */
    public KSMutableDictionary() {
        super();
    }

    public native void setObjectForKey(Object value, Object key);
}
