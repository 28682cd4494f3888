package brisen.amberlin.keelson._private;

/** Whether the machine was started for debugging, as the bridge's start tells it. */
public final class KSJavaDebugInfo {
    private static volatile boolean javaDebugOn;

    private KSJavaDebugInfo() {
    }

    public static void forceIsJavaDebugOn() {
        javaDebugOn = true;
    }

    public static boolean isJavaDebugOn() {
        return javaDebugOn;
    }
}
