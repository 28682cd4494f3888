package brisen.amberlin.velora;

import brisen.amberlin.keelson.KSObject;

/**
 * A stand-in for the package's VLRequestHandler that lacks the native
 * unlock: put before the package's jar, it makes the entry's binding of
 * the natives raise.
 */
public class VLRequestHandler extends KSObject {
    protected VLRequestHandler(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    public native Object handleRequest(Object request);

    public native void lock();
}
