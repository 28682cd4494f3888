package brisen.client.ovjavaclient;

/** A message that cannot be written or read; the coder's tables are then out of step with the peer's. */
public final class CoderException extends RuntimeException {
    private static final long serialVersionUID = 1L;

    public CoderException(String message) {
        super(message);
    }
}
