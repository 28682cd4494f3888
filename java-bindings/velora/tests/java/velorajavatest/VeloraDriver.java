package velorajavatest;

import brisen.amberlin.keelson.KSException;
import brisen.amberlin.keelson.KSMutableDictionary;
import brisen.amberlin.velora.VLAdaptor;
import brisen.amberlin.velora.VLApplication;
import brisen.amberlin.velora.VLRequestHandler;
import brisen.amberlin.velora.VLResponse;
import drivercases.DriverCases;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;

/**
 * The Java test driver of the web framework's binding: uses the package as
 * an application would (the library loads with the first class) and
 * answers "N passed, M failed" followed by a line per failure. The test
 * program makes the application object (a TestApplication) first.
 */
public final class VeloraDriver extends DriverCases {
    private VeloraDriver() {
    }

    /** The Java application made by runtime code, its settings and its collaborators. */
    public static String runApplication() {
        VeloraDriver driver = new VeloraDriver();
        driver.run("the application object is the Java application", () -> {
            Object app = VLApplication.application();
            check(app instanceof TestApplication, "application() answers " + app);
            equal(1, TestApplication.constructed, "Java constructions");
        });
        driver.run("a null port passes nil, and the class answers its default again", () -> {
            Number before = VLApplication.port();
            VLApplication.setPort(8081);
            VLApplication.setPort(null);
            // Nil makes the class read its user default (-1: the system
            // chooses), never a number left from before.
            equal(-1, VLApplication.port(), "port");
            VLApplication.setPort(before);
        });
        driver.run("port 8080 reads back as an Integer", () -> {
            Number before = VLApplication.port();
            VLApplication.setPort(8080);
            Number port = VLApplication.port();
            check(port instanceof Integer, "port is " + (port == null ? "null" : port.getClass().getName()));
            equal(8080, port, "port");
            VLApplication.setPort(before);
        });
        driver.run("time-outs cross as the same double", () -> {
            VLApplication app = (VLApplication) VLApplication.application();
            double before = app.timeOut();
            for (double seconds : new double[] {0.5, 0.1, 86400.000001}) {
                app.setTimeOut(seconds);
                equal(Double.doubleToRawLongBits(seconds), Double.doubleToRawLongBits(app.timeOut()),
                      "bits of the time-out " + seconds);
            }
            app.setTimeOut(before);
        });
        driver.run("class-side numbers and flags cross", () -> {
            Number before = VLApplication.sessionTimeOut();
            VLApplication.setSessionTimeOut(1234);
            equal(1234, VLApplication.sessionTimeOut(), "session time-out");
            VLApplication.setSessionTimeOut(before);
            boolean debugging = VLApplication.isDebuggingEnabled();
            VLApplication.setDebuggingEnabled(!debugging);
            equal(!debugging, VLApplication.isDebuggingEnabled(), "debugging");
            VLApplication.setDebuggingEnabled(debugging);
        });
        driver.run("a handler without handleRequest raises the subclass's duty", () -> {
            VLRequestHandler handler = new TestRequestHandler();
            try {
                handler.handleRequest(null);
                throw new Failure("handleRequest answered");
            } catch (KSException e) {
                equal("SubclassResponsibility", e.name(), "exception name");
                check(e.getMessage().contains("should have implemented method handleRequest:"),
                      "reason " + e.getMessage());
            }
        });
        driver.run("a Java adaptor is made through initWithName:arguments:", () -> {
            KSMutableDictionary arguments = new KSMutableDictionary();
            arguments.setObjectForKey("0", "VLPort");
            VLAdaptor adaptor = new TestAdaptor("JavaTestAdaptor", arguments);
            equal("JavaTestAdaptor", TestAdaptor.lastName, "name given");
            equal(0, adaptor.port(), "port");
            check(adaptor.doesBusyRunOnce(), "doesBusyRunOnce");
            check(!adaptor.dispatchesRequestsConcurrently(), "dispatchesRequestsConcurrently");
        });
        driver.run("an exception Java hands to handleException answers a response", () -> {
            VLApplication app = (VLApplication) VLApplication.application();
            VLResponse response = app.handleException(new IllegalStateException("boom"), null);
            check(response != null, "no response");
        });
        return driver.answer();
    }

    /** How many calls of the application's pageWithName override came in, and what its native did. */
    public static String pageOverride() {
        return TestApplication.pageOverrideCalls + "\n"
            + (TestApplication.pageNativeThrew == null ? "answered " + TestApplication.pageNativeAnswered
                                                         : "threw " + TestApplication.pageNativeThrew);
    }

    /** The logging natives; the test program reads the log. */
    public static String logFromJava() {
        VLApplication.logString("%@ %d from Java");
        boolean debugging = VLApplication.isDebuggingEnabled();
        VLApplication.setDebuggingEnabled(false);
        VLApplication.debugString("Java debug line while off");
        VLApplication.setDebuggingEnabled(true);
        VLApplication.debugString("Java debug line while on %d");
        VLApplication.setDebuggingEnabled(debugging);
        VLApplication.logToMonitorString("Java monitor line %@");
        return "";
    }

    /**
     * The name of the class the application makes from the script at path;
     * "(null)" for none, "threw " and the exception's name and reason when
     * the loader raised.
     */
    public static String scriptedName(String path) {
        VLApplication app = (VLApplication) VLApplication.application();
        try {
            String name = app.scriptedClassNameWithPath(path);
            return name == null ? "(null)" : name;
        } catch (KSException e) {
            return "threw " + e.name() + ": " + e.getMessage();
        }
    }

    /** For each class with natives: its natives, of them static, of them protected. */
    public static String nativeCounts() {
        StringBuilder out = new StringBuilder();
        for (Class<?> cls : new Class<?>[] {VLApplication.class, VLAdaptor.class, VLRequestHandler.class}) {
            int natives = 0;
            int statics = 0;
            int hidden = 0;
            for (Method method : cls.getDeclaredMethods()) {
                int modifiers = method.getModifiers();
                if (!Modifier.isNative(modifiers)) {
                    continue;
                }
                natives++;
                statics += Modifier.isStatic(modifiers) ? 1 : 0;
                hidden += Modifier.isPublic(modifiers) ? 0 : 1;
            }
            out.append(cls.getSimpleName()).append(' ').append(natives).append(' ').append(statics).append(' ')
                .append(hidden).append('\n');
        }
        return out.toString();
    }
}
