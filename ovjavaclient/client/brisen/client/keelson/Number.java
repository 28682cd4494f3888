package brisen.client.keelson;

import brisen.client.ovjavaclient.ClassMapping;
import brisen.client.ovjavaclient.Coding;
import brisen.client.ovjavaclient.CoderException;
import brisen.client.ovjavaclient.ReferenceRecordingCoder;

/** A number with its one-letter type, which its body names before the value. */
public final class Number implements Coding {
    public final char type;
    public final java.lang.Number value;

    public Number(char type, java.lang.Number value) {
        this.type = type;
        this.value = value;
    }

    public static Number ofInt(int value) {
        return new Number('i', value);
    }

    public long longValue() {
        return value.longValue();
    }

    @Override
    public String wireName(ClassMapping mapping) {
        return mapping.name("Number");
    }

    @Override
    public void encodeWithCoder(ReferenceRecordingCoder coder) {
        coder.encodeBytes(new byte[] {(byte) type});
        coder.encodeValue(String.valueOf(type), value);
    }

    public static Number decode(ReferenceRecordingCoder coder) {
        byte[] type = coder.decodeBytes();
        if (type.length != 1) throw new CoderException("decodeValueOfObrtType:at: unsupported type of " + type.length + " letters");
        char letter = (char) type[0];
        return new Number(letter, (java.lang.Number) coder.decodeValue(String.valueOf(letter)));
    }

    @Override
    public boolean equals(Object other) {
        if (!(other instanceof Number)) return false;
        Number number = (Number) other;
        return type == 'f' || type == 'd' || number.type == 'f' || number.type == 'd'
                ? value.doubleValue() == number.value.doubleValue()
                : value.longValue() == number.value.longValue();
    }

    @Override
    public int hashCode() {
        return Long.hashCode(value.longValue());
    }

    @Override
    public String toString() {
        return value.toString();
    }
}
