package brisen.client.ovjavaclient;

/** One call's answer: its result, or the raise text "ServerRaise: name:reason". */
public final class ServerReturnValue {
    public final Object result;
    public final String raise;

    private ServerReturnValue(Object result, String raise) {
        this.result = result;
        this.raise = raise;
    }

    public static ServerReturnValue decode(ReferenceRecordingCoder coder) {
        Object result = coder.decodeObject();
        Object raise = coder.decodeObject();
        return new ServerReturnValue(result, (String) raise);
    }
}
