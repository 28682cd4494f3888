package javavmtest;

/** Methods of every argument and result kind for the layer's calls. */
public class Calls {
    private final int base;
    private final String label;

    public Calls(int base, String label) {
        this.base = base;
        this.label = label;
    }

    private Calls(long base) {
        this((int) base, "private");
    }

    public static int addInts(int a, int b) {
        return a + b;
    }

    public static long addLongs(long a, long b) {
        return a + b;
    }

    public static float halve(float x) {
        return x / 2;
    }

    public static double divide(double x, double by) {
        return x / by;
    }

    public static String describe(Object object) {
        return object == null ? "null" : object.getClass().getName() + ":" + object;
    }

    /** Every kind in one call, written back as text. */
    public static String every(boolean z, byte b, char c, short s, int i, long j, float f, double d, Object o) {
        return z + " " + b + " " + (int) c + " " + s + " " + i + " " + j + " " + f + " " + d + " " + o;
    }

    public int plus(int x) {
        return base + x;
    }

    public long times(long x) {
        return base * x;
    }

    public double fraction(double x) {
        return x / base;
    }

    public String label() {
        return label;
    }

    public static void fail(String message) {
        throw new IllegalStateException(message);
    }

    /** Registered by the test that makes it throw in C++. */
    public static native int nativeCall(int value);

    public static int callsNative(int value) {
        return nativeCall(value) + 1;
    }
}
