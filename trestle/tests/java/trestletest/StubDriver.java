package trestletest;

import brisen.amberlin.keelson.KSException;
import brisen.amberlin.keelson.KSRuntime;
import brisen.amberlin.keelson.KSSelector;
import brisen.amberlin.keelson._private.KSObrtSelector;
import drivercases.DriverCases;
import java.lang.reflect.Field;
import java.util.Objects;

/**
 * The Java test driver of the native-stub protocol: loads the test binding
 * library by name, runs every case and answers "N passed, M failed"
 * followed by a line per failure.
 */
public final class StubDriver extends DriverCases {
    private StubDriver() {
    }

    private static long slotOf(Object object) throws Exception {
        Field slot = brisen.amberlin.keelson.KSObject.class.getDeclaredField("objectSlot");
        slot.setAccessible(true);
        return slot.getLong(object);
    }

    private interface Call {
        Object call() throws Exception;
    }

    // One native of one kind, its answer and what it must be.
    private static final class Row {
        final String name;
        final Call call;
        final Object expected;

        Row(String name, Call call, Object expected) {
            this.name = name;
            this.call = call;
            this.expected = expected;
        }
    }

    private void kinds() {
        StubSample s = new StubSample(5);
        KSObrtSelector takeValue = new KSObrtSelector("takeValue:forKey:");
        Row[] rows = {
            new Row("int argument and result", () -> s.addInt(7), 12),
            new Row("instance native keeps state", s::count, 12),
            new Row("boolean YES is true", () -> s.echoBoolean(true), true),
            new Row("boolean NO is false", () -> s.echoBoolean(false), false),
            new Row("char argument", () -> s.charCode('\u03a9'), 0x3a9),
            new Row("double argument and result", () -> s.half(2.5), 1.25),
            new Row("String argument and result", () -> s.greet("\u03a9mega"), "hello, \u03a9mega"),
            new Row("null String", () -> s.greet(null), null),
            new Row("String argument answered itself", () -> s.keep("kept \u03a9"), "kept \u03a9"),
            new Row("String argument kept past its native", s::kept, "kept \u03a9"),
            new Row("Number argument and result", () -> s.twice(21), 42),
            new Row("Class result", () -> s.classNamed("TSStubSample"), StubSample.class),
            new Row("Class argument", () -> s.nameOfClass(StubSample.class), "TSStubSample"),
            new Row("selector argument", () -> s.selectorName(takeValue), "takeValue:forKey:"),
            new Row("selector result", () -> s.selectorName(s.selectorFor("count")), "count"),
            new Row("Throwable result", () -> {
                Throwable t = s.exceptionNamed("StubError");
                return ((KSException) t).name() + ": " + t.getMessage();
            }, "StubError: made here"),
            new Row("Throwable argument", () -> s.nameOfException(new IllegalStateException("x")),
                    "java/lang/IllegalStateException"),
            new Row("object argument and result", () -> s.same(s) == s, true),
            new Row("object converted both ways", () -> s.same("text"), "text"),
            new Row("static native", () -> StubSample.sum(2, 3), 5),
        };
        for (Row row : rows) {
            run(row.name, () -> equal(row.expected, row.call.call(), row.name));
        }
    }

    private void exceptions() {
        run("framework exception reaches Java as KSException", () -> {
            StubSample s = new StubSample(1);
            Throwable t = thrown(() -> s.fail("refused here"));
            check(t instanceof KSException, "a KSException: " + t);
            equal("KSInvalidArgumentException", ((KSException) t).name(), "name");
            check(t.getMessage() != null && t.getMessage().contains("refused here"), "reason: " + t.getMessage());
            equal(1, s.count(), "the object still answers");
        });
        run("init answering nil", () -> {
            int deallocs = StubSample.deallocs();
            StubSample s = new StubSample(-1, true);
            check(s.caught instanceof NullPointerException, "a NullPointerException: " + s.caught);
            equal("alloc or init returned nil", s.caught.getMessage(), "message");
            equal(0L, slotOf(s), "the slot");
            equal(0L, StubSample.associatedAddress(s), "the association");
            equal(deallocs + 1, StubSample.deallocs(), "the object the init released");
        });
        run("init replacing its receiver", () -> {
            int deallocs = StubSample.deallocs();
            StubSample s = new StubSample(1000);
            equal(1000, s.count(), "the replacement answers");
            check(slotOf(s) != 0, "a slot");
            equal(slotOf(s), StubSample.associatedAddress(s), "associated with the replacement only");
            equal(deallocs + 1, StubSample.deallocs(), "the first receiver released");
        });
        run("constructor on an associated object re-initializes it", () -> {
            StubSample s = new StubSample(3);
            long before = slotOf(s);
            int inits = StubSample.inits();
            s.reinitialize(9);
            equal(before, slotOf(s), "the same runtime object");
            equal(9, s.count(), "initialized again");
            equal(inits + 1, StubSample.inits(), "one init");
        });
    }

    private void temporaries() {
        run("a scalar native releases what its method autoreleased", () -> {
            StubSample s = new StubSample(2);
            int before = s.madeTemporary();
            equal(before + 1, StubSample.deallocs(), "the temporary released as the native returns");
        });
    }

    private void mends() {
        run("a call on an empty slot throws without a send", () -> {
            StubSample empty = new StubSample(-1, true);
            int sends = StubSample.sends();
            Throwable t = thrown(empty::count);
            check(t instanceof KSException, "a KSException: " + t);
            equal("KSInternalInconsistencyException", ((KSException) t).name(), "name");
            check(t.getMessage().contains("trestletest.StubSample.count"), "names class and method: " + t.getMessage());
            equal(sends, StubSample.sends(), "nothing sent");
        });
        // 666 keeps its receiver, 667 releases it before raising: either way
        // the half-made object is released once.
        for (int refusal : new int[] {666, 667}) {
            run("an init that raises leaves no association (" + refusal + ")", () -> {
                int deallocs = StubSample.deallocs();
                StubSample s = new StubSample(refusal, true);
                check(s.caught instanceof KSException, "a KSException: " + s.caught);
                equal("KSInvalidArgumentException", ((KSException) s.caught).name(), "name");
                equal(0L, slotOf(s), "the slot");
                equal(0L, StubSample.associatedAddress(s), "the association");
                equal(deallocs + 1, StubSample.deallocs(), "the half-made object released");
            });
        }
    }

    private void root() {
        StubSample s = new StubSample(4);
        run("toString is the description", () -> equal("sample 4", s.toString(), "toString"));
        run("toString of a gone counterpart is empty", () -> equal("", new StubSample(-1, true).toString(), "toString"));
        run("equals and hashCode", () -> {
            check(s.equals(s), "equal to itself");
            check(!s.equals(new StubSample(4)), "not equal to another");
            check(!s.equals(null), "not equal to null");
            equal(s.hashCode(), s.hashCode(), "the same hash");
        });
        run("valueForKey and takeValueForKey", () -> {
            StubSample t = new StubSample(8);
            equal(8, t.valueForKey("count"), "valueForKey");
            t.takeValueForKey(11, "count");
            equal(11, t.count(), "after takeValueForKey");
        });
        run("copyObrtObject answers the copy's address", () -> {
            long[] address = new long[1];
            StubSample copy = s.copyOf(address);
            check(address[0] != 0 && address[0] != slotOf(s), "a new object");
            equal(address[0], slotOf(copy), "the copy's slot");
            equal(address[0], StubSample.associatedAddress(copy), "associated with the copy");
            equal(4, copy.count(), "the copy's count");
        });
        run("respondsToMethod", () -> {
            check(s.respondsToMethod(new KSObrtSelector("count")), "count");
            check(!s.respondsToMethod(new KSObrtSelector("noSuchMethodHere")), "noSuchMethodHere");
        });
        run("performMethodWithObjects sends by ordinary dispatch", () -> {
            Object answer = s.performMethodWithObjects(new KSObrtSelector("same:"), "x", null);
            equal("x", answer, "same: through perform");
        });
        run("performMethodWithObjects of a void method answers null", () -> {
            int before = s.count();
            equal(null, s.performMethodWithObjects(new KSObrtSelector("setCount:"), null, null), "setCount:");
            equal(0, s.count(), "the count set from the nil argument");
            new KSObrtSelector("setCount:").invokeSelector(s, new Object[] {before});
        });
        run("performMethodWithObjects of a method answering no object throws", () -> {
            Throwable t = thrown(() -> s.performMethodWithObjects(new KSObrtSelector("count"), null, null));
            check(t != null && String.valueOf(t.getMessage()).contains(
                    "performMethodWithObjects answers objects, and count answers the type i"), "the reason: " + t);
        });
        run("serializing is not built", () -> {
            Throwable t = thrown(() -> s.writeTo(null));
            check(t instanceof UnsupportedOperationException, "UnsupportedOperationException: " + t);
        });
        run("a new KSObject stands for a new runtime object", () -> {
            brisen.amberlin.keelson.KSObject plain = new brisen.amberlin.keelson.KSObject();
            check(slotOf(plain) != 0, "a slot");
            equal(slotOf(plain), StubSample.associatedAddress(plain), "associated");
        });
    }

    private static Object invoke(String selector, Object target, Object... arguments) {
        return new KSObrtSelector(selector).invokeSelector(target, arguments);
    }

    private static void illegal(String message, Case body) throws Failure {
        Throwable t = thrown(body);
        check(t instanceof IllegalArgumentException, "IllegalArgumentException: " + t);
        equal(message, t.getMessage(), "message");
    }

    private void selectors() {
        StubSample s = new StubSample(10);
        // code: selector, argument, answer
        Object[][] rows = {
            {"i", "add:", 5, 15},
            {"I", "twiceUnsigned:", 21, 42},
            {"L", "lowWord:", 0x12345, 0x2345},
            {"Q", "plusLong:", 1L << 40, (1L << 40) + 1},
            {"@", "same:", "text", "text"},
        };
        for (Object[] row : rows) {
            run("invokeSelector with '" + row[0] + "'", () -> equal(row[3], invoke((String) row[1], s, row[2]),
                    (String) row[1]));
        }
        run("invokeSelector with no arguments", () -> equal(15, new KSObrtSelector("count").invokeSelector(s, null),
                "count"));
        run("invokeSelector of a void method answers null", () -> equal(null, invoke("setCount:", s, 3), "setCount:"));
        run("invokeSelector: invalid number of parameters", () -> illegal("invalid number of parameters",
                () -> new KSObrtSelector("add:").invokeSelector(s, null)));
        run("invokeSelector: a structure argument", () -> illegal(
                "don't support passing types that are converted to Obrt structures.  Yet.",
                () -> invoke("pointAt:", s, 1)));
        run("invokeSelector: an unknown type", () -> illegal("invalid/unsupported parameter type",
                () -> invoke("takeClass:", s, StubSample.class)));
        run("invokeSelector: no int value", () -> illegal("can't get int value from parameter",
                () -> invoke("add:", s, "five")));
        run("invokeSelector: a selector the target lacks", () -> {
            Throwable t = thrown(() -> invoke("noSuchMethodHere", s));
            check(t instanceof NullPointerException, "NullPointerException: " + t);
            equal("target doesn't implement selector", t.getMessage(), "message");
        });
        run("selectorImplementedByClass is false", () -> check(
                !new KSObrtSelector("count").selectorImplementedByClass(StubSample.class), "false"));
    }

    private void loading() {
        run("the entry ran once", () -> equal(1, StubSample.entryCalls(), "entry calls"));
        run("tarvoRootPath is TARVO_ROOT", () -> {
            String root = System.getenv("TARVO_ROOT");
            equal(root == null ? "" : root, KSRuntime.tarvoRootPath(), "root");
        });
        run("search paths start with ./", () -> {
            String[] paths = KSRuntime.initialSearchPaths();
            check(paths.length >= 2, "at least two paths");
            equal("./", paths[0], "first path");
        });
    }

    /** The loader's cases: entries found by both names of a dotted library, and the errors. */
    public static String runLoading() {
        StubDriver driver = new StubDriver();
        driver.run("a three-part name tries the underscored entry first", () -> {
            KSRuntime.loadObrtLibrary("Trestle.Stub.Underscored");
            equal("underscored", System.getProperty("trestle.stub.entry"), "the entry that ran");
        });
        driver.run("a three-part name then tries the first two parts", () -> {
            KSRuntime.loadObrtLibrary("Trestle.Stub.Dotted");
            equal("dotted", System.getProperty("trestle.stub.entry"), "the entry that ran");
        });
        driver.run("a library without the entry", () -> {
            Throwable t = thrown(() -> KSRuntime.loadObrtLibrary("TrestleStubNoEntry"));
            check(t instanceof UnsatisfiedLinkError, "UnsatisfiedLinkError: " + t);
            equal("can't find wrapper library initialization function TrestleStubNoEntryInitialization",
                    t.getMessage(), "message");
        });
        driver.run("an entry that raises", () -> {
            Throwable t = thrown(() -> KSRuntime.loadObrtLibrary("TrestleStubRaising"));
            check(t instanceof KSException, "KSException: " + t);
            equal("KSInvalidArgumentException", ((KSException) t).name(), "name");
            equal("the entry refuses", t.getMessage(), "reason");
        });
        driver.run("a library no folder has", () -> {
            Throwable t = thrown(() -> KSRuntime.loadObrtLibrary("TrestleStubNowhere"));
            check(t instanceof UnsatisfiedLinkError, "UnsatisfiedLinkError: " + t);
            check(t.getMessage().startsWith("can't find libTrestleStubNowhere.so in ./"), "message: " + t.getMessage());
        });
        return driver.answer();
    }

    /**
     * Four threads call natives on objects of their own while the objects
     * they dropped are finalized (their releases queued for the reaper).
     */
    public static String runThreads() throws InterruptedException {
        StubDriver driver = new StubDriver();
        final int rounds = 400;
        String[] problems = new String[4];
        Thread[] threads = new Thread[4];
        for (int t = 0; t < threads.length; ++t) {
            final int index = t;
            threads[t] = new Thread(() -> {
                try {
                    for (int round = 0; round < rounds; ++round) {
                        StubSample s = new StubSample(round);
                        if (s.addInt(1) != round + 1 || !s.greet("t").equals("hello, t")
                                || !Objects.equals(s.twice(index), index * 2)) {
                            problems[index] = "wrong answer in round " + round;
                            return;
                        }
                        if (round % 100 == 0) {
                            System.gc();
                        }
                    }
                } catch (RuntimeException e) {
                    problems[index] = e.toString();
                }
            }, "stub-thread-" + t);
        }
        for (Thread thread : threads) {
            thread.start();
        }
        for (Thread thread : threads) {
            thread.join();
        }
        for (int t = 0; t < threads.length; ++t) {
            final String problem = problems[t];
            driver.run("thread " + t, () -> check(problem == null, String.valueOf(problem)));
        }
        return driver.answer();
    }

    /** Loads the test library, runs every case; the first line is the count. */
    public static String runAll() {
        StubDriver driver = new StubDriver();
        driver.run("load the test binding library by name", () -> KSRuntime.loadObrtLibrary("TrestleStubTest"));
        if (driver.failures.isEmpty()) {
            driver.loading();
            driver.kinds();
            driver.exceptions();
            driver.temporaries();
            driver.mends();
            driver.root();
            driver.selectors();
        }
        return driver.answer();
    }
}
