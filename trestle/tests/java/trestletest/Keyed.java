package trestletest;

import brisen.amberlin.keelson.KSException;

/**
 * A plain Java class whose keys the bridge's key-value coding reaches:
 * a method and a field of one name, a getter taking an argument beside a
 * field, a setter that marks what it stored, a Number, a String, and
 * scalar fields of every width.
 */
public class Keyed {
    public String both = "field";
    public int withArgument = 7;
    public int written;
    public Number amount;
    public String title = "untitled";
    public short small = -3;
    public char letter = 'A';
    public byte tiny = -1;
    public boolean flag = true;
    public long big = 1L << 40;
    public float part = 0.25f;
    public int[] numbers = {1};

    public Keyed() {
    }

    public Keyed(String title, float part, long big) {
        this.title = title;
        this.part = part;
        this.big = big;
    }

    public String both() {
        return "method";
    }

    public int withArgument(int factor) {
        return factor * 100;
    }

    public int count() {
        return 42;
    }

    public double third() {
        return 1.0 / 3.0;
    }

    public static int twice(int value) {
        return value * 2;
    }

    /** Marks what came through the setter, so a field write shows. */
    public void setWritten(int value) {
        written = value + 1000;
    }

    public String amountClass() {
        return amount == null ? "null" : amount.getClass().getName();
    }

    /** "bad" is refused with a KSException; anything else comes back upper-cased. */
    public Object validateValue(Object value, String key) {
        if ("bad".equals(value)) {
            return new KSException("KSValidationException", key + " may not be bad", null);
        }
        return value == null ? null : value.toString().toUpperCase();
    }

    public int retain() {
        return 1;
    }

    public int odd$name() {
        return 2;
    }
}
