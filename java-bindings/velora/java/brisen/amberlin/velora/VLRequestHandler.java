package brisen.amberlin.velora;

import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;

/**
 * A request handler: turns the requests of its key into responses. A Java
 * subclass overrides handleRequest; the framework's own raises that a
 * subclass must implement it.
 */
public class VLRequestHandler extends KSObject {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("VeloraJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected VLRequestHandler(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent init. */
    public VLRequestHandler() {
        super();
    }

    public native Object handleRequest(Object request);

    public native void lock();

    public native void unlock();
}
