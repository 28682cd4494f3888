import brisen.amberlin.velora.VLSession;

/**
 * The test application's session class, in the unnamed package: the
 * framework makes one for every new session through its constructor, and
 * it counts the actions it is asked to invoke before the framework's own
 * invokeAction runs them.
 */
public class Session extends VLSession {
    public int actions;

    public Session() {
        super();
    }

    @Override
    public Object invokeAction(Object request, Object context) {
        actions++;
        return super.invokeAction(request, context);
    }
}
