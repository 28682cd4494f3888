package velorajavatest;

import brisen.amberlin.velora.VLAdaptor;
import brisen.amberlin.velora.VLApplication;
import brisen.amberlin.velora.VLAssociation;
import brisen.amberlin.velora.VLComponent;
import brisen.amberlin.velora.VLContext;
import brisen.amberlin.velora.VLCookie;
import brisen.amberlin.velora.VLDisplayGroup;
import brisen.amberlin.velora.VLDynamicElement;
import brisen.amberlin.velora.VLElement;
import brisen.amberlin.velora.VLRequest;
import brisen.amberlin.velora.VLRequestHandler;
import brisen.amberlin.velora.VLResponse;
import brisen.amberlin.velora.VLSession;
import brisen.amberlin.velora.VLSessionStore;
import brisen.amberlin.velora.VLStatisticsStore;
import drivercases.DriverCases;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;

/**
 * The Java driver of the session, session store and statistics store
 * natives, in the test host: the test program has made the application
 * (sessions read its time-out and tell it of their birth). Answers
 * "N passed, M failed" and a line per failure.
 */
public final class SessionDriver extends DriverCases {
    private SessionDriver() {
    }

    // Time-outs that must come back bit for bit: a fraction of a second, a
    // value with no short binary form, and the day and a half of the log.
    private static final double[] TIME_OUTS = {90.5, 0.1, 1.5 * 86400};

    /** A new session of the application, in a context of its own. */
    private static VLContext contextWithSession() throws Failure {
        VLContext context = new VLContext();
        Object session = context.session();
        check(session instanceof VLSession, "the context's session is " + session);
        return context;
    }

    public static String runSessions(String logDirectory) {
        SessionDriver driver = new SessionDriver();
        driver.run("setTimeOut(0) stores the far future, not 0", () -> {
            VLSession session = new VLSession();
            session.setTimeOut(0);
            // The distance to the far future is centuries of seconds.
            check(session.timeOut() > 1e9, "timeOut after 0 is " + session.timeOut());
        });
        driver.run("time-outs cross as the same double both ways", () -> {
            VLSession session = new VLSession();
            for (double seconds : TIME_OUTS) {
                session.setTimeOut(seconds);
                equal(Double.doubleToRawLongBits(seconds), Double.doubleToRawLongBits(session.timeOut()),
                      "bits of the time-out " + seconds);
            }
        });
        driver.run("awake and sleep reach the framework's empty hooks through super", () -> {
            TestSession session = new TestSession();
            session.setObjectForKey("kept", "what");
            session.setTimeOut(90.5);
            session.awake();
            session.sleep();
            equal(1, session.awakened, "the override of awake ran");
            equal(1, session.slept, "the override of sleep ran");
            equal("kept", session.objectForKey("what"), "the session's values after the hooks");
            equal(90.5, session.timeOut(), "the time-out after the hooks");
            check(!session.isTerminating(), "the hooks terminated the session");
        });
        driver.run("expirationDateForIDCookies answers null", () -> {
            equal(null, new VLSession().expirationDateForIDCookies(), "expirationDateForIDCookies");
        });
        driver.run("a session's values are set, found and removed by key", () -> {
            VLSession session = new VLSession();
            session.setObjectForKey("one", "first");
            session.setObjectForKey(Integer.valueOf(2), "second");
            equal("one", session.objectForKey("first"), "first");
            equal(2, session.objectForKey("second"), "second");
            session.removeObjectForKey("first");
            equal(null, session.objectForKey("first"), "first after its removal");
            equal(2, session.objectForKey("second"), "second after the other's removal");
            equal(null, session.objectForKey("never"), "a key never set");
        });
        driver.run("the static logString and debugString need no session", () -> {
            VLSession.logString("session log line 100% %@ from no session");
            VLSession.debugString("session debug line from no session");
        });
        driver.run("the server store is a VLSessionStore that keeps and finds a session", () -> {
            VLSessionStore store = (VLSessionStore) VLSessionStore.serverSessionStore();
            check(store != null, "serverSessionStore answered null");
            equal(VLSessionStore.class, store.getClass(), "the Java class of the server store");
            VLContext context = contextWithSession();
            VLSession session = (VLSession) context.session();
            equal(null, store.restoreSessionWithID(session.sessionID(), null), "a session before it is saved");
            store.saveSessionForContext(context);
            check(store.restoreSessionWithID(session.sessionID(), null) == session, "the saved session is found");
            equal(null, store.restoreSessionWithID("no-such-session", null), "an unknown ID");
        });
        driver.run("a Java subclass of the base store finds nothing and keeps nothing", () -> {
            TestSessionStore store = new TestSessionStore();
            VLContext context = contextWithSession();
            VLSession session = (VLSession) context.session();
            store.saveSessionForContext(context);
            equal(null, store.restoreSessionWithID(session.sessionID(), null), "restored from the base store");
        });
        driver.run("a checked-out session is checked in and out again", () -> {
            VLSessionStore store = (VLSessionStore) VLSessionStore.serverSessionStore();
            VLContext context = contextWithSession();
            VLSession session = (VLSession) context.session();
            store.saveSessionForContext(context);
            for (int round = 1; round <= 2; round++) {
                check(store.checkOutSessionWithID(session.sessionID(), null) == session,
                      "round " + round + ": the checked-out session");
                store.checkInSessionForContext(context);
            }
            equal(null, store.checkOutSessionWithID("no-such-session", null), "checking out an unknown ID");
            // The unknown ID was given back: it checks out again at once.
            equal(null, store.checkOutSessionWithID("no-such-session", null), "the unknown ID again");
        });
        driver.run("the log file's rotation frequency crosses as the same double", () -> {
            VLStatisticsStore store = new VLStatisticsStore();
            String path = logDirectory + "/access.log";
            store.setLogFile(path, 1.5);
            equal(path, store.logFile(), "logFile");
            equal(Double.doubleToRawLongBits(1.5), Double.doubleToRawLongBits(store.logFileRotationFrequencyInDays()),
                  "bits of the rotation frequency");
        });
        driver.run("the sample sizes cross as ints", () -> {
            VLStatisticsStore store = new VLStatisticsStore();
            store.setTransactionMovingAverageSampleSize(7);
            store.setSessionMovingAverageSampleSize(3);
            equal(7, store.transactionMovingAverageSampleSize(), "transaction sample size");
            equal(3, store.sessionMovingAverageSampleSize(), "session sample size");
        });
        driver.run("validateLogin answers booleans for the session and without one", () -> {
            VLStatisticsStore store = new VLStatisticsStore();
            VLSession session = (VLSession) contextWithSession().session();
            equal(false, store.validateLogin("sesame", session), "before a password is set");
            store.setPassword("sesame");
            equal(false, store.validateLogin("wrong", session), "a wrong password");
            equal(true, store.validateLogin("sesame", session), "the password");
            equal(false, store.validateLogin("wrong"), "a wrong password for the current session");
            equal(true, store.validateLogin("sesame"), "the password for the current session");
        });
        driver.run("runtime code's validateLogin:forSession: reaches a Java override", () -> {
            TestStatisticsStore store = new TestStatisticsStore();
            // The one-argument form's native sends validateLogin:forSession:
            // to the store, which the registered descriptor maps to the override.
            equal(true, store.validateLogin("java"), "the override's password");
            equal(false, store.validateLogin("sesame"), "another password");
            equal(2, store.asked, "the override's calls");
        });
        driver.run("lock and unlock pair, recursively, and then let another thread in", () -> {
            VLStatisticsStore store = new VLStatisticsStore();
            store.lock();
            store.lock();
            store.unlock();
            store.unlock();
            // Held by nobody now: another thread takes and gives it back.
            Thread other = new Thread(() -> {
                store.lock();
                store.unlock();
            });
            other.start();
            other.join(10000);
            check(!other.isAlive(), "another thread was still held by the lock");
        });
        return driver.answer();
    }

    /** "Class.method" of every native that the package's classes with tables declare, a line each. */
    public static String nativeMethods() {
        StringBuilder out = new StringBuilder();
        for (Class<?> cls : new Class<?>[] {VLApplication.class, VLAdaptor.class, VLRequestHandler.class,
                                            VLRequest.class, VLResponse.class, VLCookie.class, VLContext.class,
                                            VLAssociation.class, VLElement.class, VLDynamicElement.class,
                                            VLComponent.class, VLSession.class, VLSessionStore.class,
                                            VLStatisticsStore.class, VLDisplayGroup.class}) {
            for (Method method : cls.getDeclaredMethods()) {
                if (Modifier.isNative(method.getModifiers())) {
                    out.append(cls.getSimpleName()).append('.').append(method.getName())
                        .append(Modifier.isStatic(method.getModifiers()) ? " static" : "").append('\n');
                }
            }
        }
        return out.toString();
    }
}
