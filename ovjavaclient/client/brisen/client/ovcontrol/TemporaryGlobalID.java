package brisen.client.ovcontrol;

import java.util.Arrays;

import brisen.client.ovjavaclient.ClassMapping;
import brisen.client.ovjavaclient.CoderException;
import brisen.client.ovjavaclient.ReferenceRecordingCoder;

/** The global ID of an object not saved yet: 12 bytes the server handed out. */
public final class TemporaryGlobalID implements GlobalID {
    private final byte[] bytes;

    public TemporaryGlobalID(byte[] bytes) {
        if (bytes.length != 12) throw new CoderException("temporary global ID of " + bytes.length + " bytes; 12 expected");
        this.bytes = bytes.clone();
    }

    @Override
    public String wireName(ClassMapping mapping) {
        return mapping.name("TemporaryGlobalID");
    }

    @Override
    public void encodeWithCoder(ReferenceRecordingCoder coder) {
        coder.encodeBytes(bytes);
    }

    public static TemporaryGlobalID decode(ReferenceRecordingCoder coder) {
        return new TemporaryGlobalID(coder.decodeBytes());
    }

    @Override
    public boolean equals(Object other) {
        return other instanceof TemporaryGlobalID && Arrays.equals(bytes, ((TemporaryGlobalID) other).bytes);
    }

    @Override
    public int hashCode() {
        return Arrays.hashCode(bytes);
    }
}
