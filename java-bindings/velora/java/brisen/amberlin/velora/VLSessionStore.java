package brisen.amberlin.velora;

import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;

/**
 * Where the application keeps its sessions between requests. The store
 * serverSessionStore answers keeps them in memory; it has no Java class of
 * its own and reaches Java as a VLSessionStore.
 */
public class VLSessionStore extends KSObject {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("VeloraJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected VLSessionStore(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent init. */
    public VLSessionStore() {
        super();
    }

    public native Object restoreSessionWithID(String sessionID, Object request);

    public native void saveSessionForContext(Object context);

    public native Object checkOutSessionWithID(String sessionID, Object request);

    public native void checkInSessionForContext(Object context);

    public static native Object serverSessionStore();

    public native Object restoreSession();

    public native void saveSession(Object session);
}
