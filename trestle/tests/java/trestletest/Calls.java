package trestletest;

import brisen.amberlin.keelson.KSException;

/** What the bridge's tests call: one method per result kind, a float and int constructor, throwers and natives. */
public class Calls {
    public final float f;
    public final int i;

    public Calls() {
        this(0.0f, 0);
    }

    public Calls(float f, int i) {
        this.f = f;
        this.i = i;
    }

    public float f() {
        return f;
    }

    public int i() {
        return i;
    }

    public boolean isOdd(int value) {
        return (value & 1) != 0;
    }

    public byte negatedByte(int value) {
        return (byte) -value;
    }

    public char nextChar(int value) {
        return (char) (value + 1);
    }

    public short doubledShort(int value) {
        return (short) (value * 2);
    }

    public int plusOne(int value) {
        return value + 1;
    }

    public long shifted(int value) {
        return ((long) value) << 40;
    }

    public float halfFloat(float value) {
        return value / 2;
    }

    public double halfDouble(double value) {
        return value / 2;
    }

    public String describe(String text, int count, double amount) {
        return text + "/" + count + "/" + amount;
    }

    public int length(int[] values) {
        return values.length;
    }

    public static boolean staticIsOdd(int value) {
        return (value & 1) != 0;
    }

    public static byte staticNegatedByte(int value) {
        return (byte) -value;
    }

    public static char staticNextChar(int value) {
        return (char) (value + 1);
    }

    public static short staticDoubledShort(int value) {
        return (short) (value * 2);
    }

    public static int staticPlusOne(int value) {
        return value + 1;
    }

    public static long staticShifted(int value) {
        return ((long) value) << 40;
    }

    public static float staticHalfFloat(float value) {
        return value / 2;
    }

    public static double staticHalfDouble(double value) {
        return value / 2;
    }

    public static String staticEcho(String text) {
        return text;
    }

    public static void fail(String message) {
        throw new IllegalStateException(message);
    }

    public static void failWithoutMessage() {
        throw new IllegalStateException();
    }

    // The throwable a round trip must bring back unchanged.
    public static final IllegalStateException thrown = new IllegalStateException("thrown in Java");

    public static void throwThrown() {
        throw thrown;
    }

    /** Calls the runtime, which calls throwThrown and posts what it caught back to Java. */
    public static native void crossAndBack();

    /** The runtime raises an exception of that name, which it posts to Java. */
    public static native void raiseFromRuntime(String name);

    public static boolean roundTripKeepsThrowable() {
        try {
            crossAndBack();
        } catch (Throwable caught) {
            return caught == thrown;
        }
        return false;
    }

    public static String nameOfRuntimeRaise(String name) {
        try {
            raiseFromRuntime(name);
        } catch (KSException caught) {
            return caught.name();
        }
        return null;
    }

    /** Three words of three kinds, as the receiving method sees them. */
    public String describe(Object object, int number, brisen.amberlin.keelson.KSSelector selector) {
        return object.getClass().getName() + "," + number + "," + selector.name();
    }
}
