package brisen.client.ovaccess;

import brisen.client.ovjavaclient.ReferenceRecordingCoder;

/** An attribute the client sees: name, value class (its wire name), width, whether it allows null. */
public final class Attribute {
    public final String name;
    public final String valueClassName;
    public final int width;
    public final boolean allowsNull;

    private Attribute(String name, String valueClassName, int width, boolean allowsNull) {
        this.name = name;
        this.valueClassName = valueClassName;
        this.width = width;
        this.allowsNull = allowsNull;
    }

    public static Attribute decode(ReferenceRecordingCoder coder) {
        String name = (String) coder.decodeObject();
        String valueClass = coder.decodeClass();
        int width = coder.decodeInt();
        boolean allowsNull = coder.decodeByte() != 0;
        return new Attribute(name, valueClass, width, allowsNull);
    }
}
