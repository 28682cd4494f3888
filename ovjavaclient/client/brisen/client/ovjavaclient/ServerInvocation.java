package brisen.client.ovjavaclient;

import java.util.List;

/**
 * A call for the server: the target's key path (null: the distribution
 * context itself; "": its invocation target, the applet component), the
 * method name and the arguments.
 */
public final class ServerInvocation implements Coding {
    public final String pathToTarget;
    public final String method;
    public final List<Object> arguments;

    public ServerInvocation(String pathToTarget, String method, List<Object> arguments) {
        this.pathToTarget = pathToTarget;
        this.method = method;
        this.arguments = arguments;
    }

    @Override
    public String wireName(ClassMapping mapping) {
        return mapping.name("ServerInvocation");
    }

    @Override
    public void encodeWithCoder(ReferenceRecordingCoder coder) {
        coder.encodeObject(pathToTarget);
        coder.encodeObject(method);
        coder.encodeObject(arguments);
    }
}
