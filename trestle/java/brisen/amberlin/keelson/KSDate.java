package brisen.amberlin.keelson;

/**
 * A runtime date as Java sees it: the type the binding libraries'
 * signatures name (a cookie's expiry), with no operations of its own
 * beyond KSObject's.
 */
public class KSDate extends KSObject {
    protected KSDate(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new date of the present moment. */
    public KSDate() {
        super();
    }
}
