package velorajavatest;

import brisen.amberlin.velora.VLApplication;
import brisen.amberlin.velora.VLComponent;
import brisen.amberlin.velora.VLRequest;

/**
 * A Java application class: counts its constructions and the calls of its
 * pageWithName override, which goes on to the framework's own through the
 * native and keeps what that answered or threw.
 */
public class TestApplication extends VLApplication {
    static int constructed;
    static int pageOverrideCalls;
    static Throwable pageNativeThrew;
    static Object pageNativeAnswered;
    static int pageForRequestCalls;

    public TestApplication() {
        super();
        constructed++;
    }

    @Override
    public VLComponent pageWithName(String name) {
        pageOverrideCalls++;
        try {
            pageNativeAnswered = pageWithNameNative(name);
        } catch (Throwable t) {
            pageNativeThrew = t;
        }
        return null;
    }

    /** The overload taking a request: runtime code's pageWithName:forRequest:. */
    @Override
    public VLComponent pageWithName(String name, VLRequest request) {
        pageForRequestCalls++;
        return null;
    }
}
