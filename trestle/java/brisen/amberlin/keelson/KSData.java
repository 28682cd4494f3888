package brisen.amberlin.keelson;

/**
 * A runtime byte buffer as Java sees it: the type the binding libraries'
 * signatures name (a request's content), with no operations of its own
 * beyond KSObject's.
 */
public class KSData extends KSObject {
    protected KSData(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new empty byte buffer. */
    public KSData() {
        super();
    }
}
