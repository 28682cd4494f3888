package brisen.client.ovjavaclient;

/** Reads the body of one wire class into a new object. */
@FunctionalInterface
public interface Decoder {
    Object decode(ReferenceRecordingCoder coder);
}
