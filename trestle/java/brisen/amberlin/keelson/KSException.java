package brisen.amberlin.keelson;

import java.io.PrintWriter;
import java.io.StringWriter;

/**
 * A runtime exception as Java sees it: its name, its reason as the
 * message, and its user information.
 */
public class KSException extends RuntimeException {
    private static final long serialVersionUID = 1L;

    private final String name;
    // Whatever the runtime attached; a serialized exception loses it.
    private final transient Object userInfo;

    public KSException(String name, String reason, Object userInfo) {
        super(reason);
        this.name = name;
        this.userInfo = userInfo;
    }

    public String name() {
        return name;
    }

    public Object userInfo() {
        return userInfo;
    }

    /** The throwable's stack trace as printStackTrace writes it. */
    public static String getStackTrace(Throwable throwable) {
        StringWriter text = new StringWriter();
        try (PrintWriter writer = new PrintWriter(text)) {
            throwable.printStackTrace(writer);
        }
        return text.toString();
    }
}
