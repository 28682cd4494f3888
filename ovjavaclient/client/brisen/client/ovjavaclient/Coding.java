package brisen.client.ovjavaclient;

/**
 * An object that writes itself into a message: its wire name (the name the
 * class mapping gives it) and its body, which the server's class of that
 * name reads field for field.
 */
public interface Coding {
    String wireName(ClassMapping mapping);

    void encodeWithCoder(ReferenceRecordingCoder coder);

    /** Persistent objects keep their reference number for the session. */
    default boolean recordsCodingReferences() {
        return false;
    }
}
