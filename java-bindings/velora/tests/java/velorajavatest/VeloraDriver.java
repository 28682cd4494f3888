package velorajavatest;

import brisen.amberlin.keelson.KSData;
import brisen.amberlin.keelson.KSDate;
import brisen.amberlin.keelson.KSDictionary;
import brisen.amberlin.keelson.KSException;
import brisen.amberlin.keelson.KSMutableDictionary;
import brisen.amberlin.ovcontrol.OVValidation;
import brisen.amberlin.velora.VLAdaptor;
import brisen.amberlin.velora.VLApplication;
import brisen.amberlin.velora.VLAssociation;
import brisen.amberlin.velora.VLComponent;
import brisen.amberlin.velora.VLContext;
import brisen.amberlin.velora.VLCookie;
import brisen.amberlin.velora.VLDynamicElement;
import brisen.amberlin.velora.VLElement;
import brisen.amberlin.velora.VLRequest;
import brisen.amberlin.velora.VLRequestHandler;
import brisen.amberlin.velora.VLResponse;
import drivercases.DriverCases;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.concurrent.atomic.AtomicReference;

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

    // One validateTakeValueForKeyPath case: the key, the value given, the
    // value answered and then held (null where the call throws), and the
    // name of the exception thrown (null where it answers).
    private static final Object[][] VALIDATIONS = {
        {"age", 7, 7, null},
        {"age", -1, null, "OVValidationException"},
        {"title", "shop", "SHOP", null},
        {"nosuch", 1, null, "OVUnknownKeyException"},
    };

    // The name of what validateTakeValueForKeyPath threw, or "answered " and its answer.
    private static String validateOutcome(TestComponent component, Object value, String key) {
        try {
            return "answered " + component.validateTakeValueForKeyPath(value, key);
        } catch (OVValidation.Exception e) {
            return "validation " + e.name();
        } catch (KSException e) {
            return "exception " + e.name();
        }
    }

    /** The components, elements, associations, requests, responses, cookies and contexts Java makes. */
    public static String runComponents() {
        VeloraDriver driver = new VeloraDriver();
        for (Object[] row : VALIDATIONS) {
            String key = (String) row[0];
            driver.run("validateTakeValueForKeyPath of " + row[1] + " for " + key, () -> {
                TestComponent component = new TestComponent();
                Object before = "nosuch".equals(key) ? null : component.valueForKey(key);
                try {
                    Object answered = component.validateTakeValueForKeyPath(row[1], key);
                    check(row[3] == null, "answered " + answered + ", expected " + row[3]);
                    equal(row[2], answered, "answer");
                    equal(row[2], component.valueForKey(key), "value held");
                } catch (OVValidation.Exception e) {
                    equal(row[3], e.name(), "validation exception");
                    equal("age must not be negative", e.getMessage(), "reason");
                    KSDictionary info = e.userInfoDictionary();
                    check(info != null, "no user information");
                    equal(key, info.objectForKey("OVValidatedPropertyUserInfoKey"), "validated property");
                    check(info.objectForKey("OVValidatedObjectUserInfoKey") == component, "validated object");
                    equal(before, component.valueForKey(key), "value kept");
                } catch (KSException e) {
                    check(!(e instanceof OVValidation.Exception), "validation exception");
                    equal(row[3], e.name(), "exception");
                }
            });
        }
        driver.run("validateTakeValueForKeyPath as the first native of a new thread", () -> {
            TestComponent component = new TestComponent();
            AtomicReference<String> outcome = new AtomicReference<>();
            Thread thread = new Thread(() -> outcome.set(validateOutcome(component, 1, "nosuch")));
            thread.start();
            thread.join();
            equal("exception OVUnknownKeyException", outcome.get(), "outcome");
            AtomicReference<String> refused = new AtomicReference<>();
            thread = new Thread(() -> refused.set(validateOutcome(component, -2, "age")));
            thread.start();
            thread.join();
            equal("validation OVValidationException", refused.get(), "refused outcome");
            equal(41, component.valueForKey("age"), "age kept");
        });
        driver.run("unableToSetNullForKey names the class and the key", () -> {
            try {
                new TestComponent().unableToSetNullForKey("age");
                throw new Failure("unableToSetNullForKey returned");
            } catch (KSException e) {
                equal("KSInvalidArgumentException", e.name(), "exception");
                check(e.getMessage().contains("TestComponent") && e.getMessage().contains("age"),
                      "reason " + e.getMessage());
            }
        });
        driver.run("setCachingEnabled passes true and false", () -> {
            TestComponent component = new TestComponent();
            for (boolean flag : new boolean[] {true, false, true}) {
                component.setCachingEnabled(flag);
                equal(flag, component.isCachingEnabled(), "caching after setting " + flag);
            }
        });
        driver.run("pageName of a request and urlSessionPrefix of a context throw", () -> {
            VLRequest request = new VLRequest("GET", "/Velora/Shop.vla/wa/x", "HTTP/1.1", null, null, null);
            equal("GET", request.method(), "method");
            VLContext context = new VLContext();
            equal(null, context.contextID(), "contextID of a context made without arguments");
            for (Case raising : new Case[] {request::pageName, context::urlSessionPrefix}) {
                try {
                    raising.run();
                    throw new Failure("answered");
                } catch (KSException expected) {
                    check(expected.getMessage() != null, "no reason");
                }
            }
        });
        driver.run("a request whose method the runtime refuses throws", () -> {
            try {
                new VLRequest("BREW", "/Velora/Shop.vla/wa/x", "HTTP/1.1", null, null, null);
                throw new Failure("constructed");
            } catch (KSException e) {
                check(e.getMessage().contains("BREW"), "reason " + e.getMessage());
            }
        });
        driver.run("appendContentCharacter takes a byte and appends it as it is", () -> {
            Method method = VLResponse.class.getMethod("appendContentCharacter", byte.class);
            check(method != null, "no byte form");
            VLResponse response = new VLResponse();
            response.appendContentCharacter((byte) 0x41);
            equal("<41>", String.valueOf(response.content()), "content");
            response.appendContentCharacter((byte) 0xE9);
            equal("<41e9>", String.valueOf(response.content()), "content");
            check(response.content() instanceof KSData, "content is " + response.content().getClass().getName());
        });
        driver.run("generateResponse answers the same Java object", () -> {
            VLResponse response = new VLResponse();
            check(response.generateResponse() == response, "another object");
        });
        driver.run("each cookie factory answers a new cookie", () -> {
            VLCookie first = VLCookie.cookieWithName("a", "1");
            VLCookie second = VLCookie.cookieWithName("a", "1");
            check(first != second, "the same cookie twice");
            equal("a", first.name(), "name");
            equal("1", first.value(), "value");
            equal(null, first.path(), "path");
            equal(null, first.domain(), "domain");
            equal(null, first.expires(), "expires");
            check(!first.isSecure(), "secure");
            KSDate expiry = new KSDate();
            VLCookie full = VLCookie.cookieWithName("b", "2", "/shop", "localhost", expiry, true);
            check(full != VLCookie.cookieWithName("b", "2", "/shop", "localhost", expiry, true), "the same cookie twice");
            equal("/shop", full.path(), "path");
            equal("localhost", full.domain(), "domain");
            check(full.expires() == expiry, "expires " + full.expires());
            // A runtime date: the header carries it in the cookie date format.
            check(full.headerString().matches(".* expires=\\w+, \\d\\d-\\w+-\\d{4} \\d\\d:\\d\\d:\\d\\d GMT;.*"),
                  "header " + full.headerString());
            check(full.isSecure(), "secure");
            full.setValue("3");
            equal("3", full.value(), "value set");
        });
        driver.run("the statics reach their own class from a Java subclass", () -> {
            Object cookie = TestCookie.cookieWithName("c", "1");
            equal(VLCookie.class, cookie.getClass(), "class of a cookie made through TestCookie");
        });
        driver.run("an association of a key path, a binding name and a value", () -> {
            String[][] rows = {{"^x", "<VLBindingNameAssociation"}, {"x.y", "<VLKeyValueAssociation"}};
            for (String[] row : rows) {
                Object made = VLAssociation.associationWithKeyPath(row[0]);
                check(made instanceof VLAssociation, "not an association: " + made);
                check(String.valueOf(made).startsWith(row[1]), row[0] + " made " + made);
            }
            VLAssociation constant = (VLAssociation) VLAssociation.associationWithValue("v");
            check(constant.isValueConstant() && !constant.isValueSettable(), "constant " + constant);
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
        for (Class<?> cls : new Class<?>[] {VLApplication.class, VLAdaptor.class, VLRequestHandler.class,
                                            VLRequest.class, VLResponse.class, VLCookie.class, VLContext.class,
                                            VLAssociation.class, VLElement.class, VLDynamicElement.class,
                                            VLComponent.class}) {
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
