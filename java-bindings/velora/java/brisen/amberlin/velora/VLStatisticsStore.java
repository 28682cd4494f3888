package brisen.amberlin.velora;

import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSRuntime;

/** The application's statistics of requests, sessions and pages, and its access log. */
public class VLStatisticsStore extends KSObject {
    static {
        // The control layer's binding first, so that its objects reach Java
        // as their own classes whichever library loaded first.
        KSRuntime.loadObrtLibrary("OVControlJava");
        KSRuntime.loadObrtLibrary("VeloraJava");
    }

    /** The wrapper constructor the bridge uses for a runtime object that crosses. */
    protected VLStatisticsStore(boolean unused, long obrtObject) {
        super(unused, obrtObject);
    }

    /** A new runtime object, sent init. */
    public VLStatisticsStore() {
        super();
    }

    /**
     * Whether the password lets the application's current session see the
     * statistics; runtime code's validateLogin: reaches an override.
     */
    public boolean validateLogin(String password) {
        return validateLoginNative(password);
    }

    /**
     * Whether the password lets the session see the statistics; runtime
     * code's validateLogin:forSession: reaches an override.
     */
    public boolean validateLogin(String password, VLSession session) {
        return validateLoginForSessionNative(password, session);
    }

    public native void setTransactionMovingAverageSampleSize(int size);

    public native int transactionMovingAverageSampleSize();

    public native void setSessionMovingAverageSampleSize(int size);

    public native int sessionMovingAverageSampleSize();

    public native Object statistics();

    public native void lock();

    public native void unlock();

    public native void recordStatisticsForResponse(Object response, Object context);

    public native String descriptionForResponse(Object response, Object context);

    public native String formatDescription(String format, Object response, Object context);

    public native void setLogFile(String path, double days);

    public native String logFile();

    public native double logFileRotationFrequencyInDays();

    public native void logString(String text);

    public native void setPassword(String password);

    protected native boolean validateLoginForSessionNative(String password, Object session);

    protected native boolean validateLoginNative(String password);
}
