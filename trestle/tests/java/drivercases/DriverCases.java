package drivercases;

import brisen.amberlin.keelson.KSException;
import brisen.amberlin.keelson.KSMutableArray;
import java.lang.reflect.InvocationTargetException;
import java.util.ArrayList;
import java.util.List;
import java.util.Objects;

/**
 * What every Java test driver of the bridge and the binding libraries
 * keeps: a case runs and passes or adds its failure, and the driver
 * answers "N passed, M failed" followed by a line per failure, which the
 * test program reads. A driver extends it and runs its cases on an object
 * of its own.
 */
public abstract class DriverCases {
    public interface Case {
        void run() throws Exception;
    }

    /** A case's body on one of several threads, given the thread's index. */
    public interface ThreadCase {
        void run(int index) throws Exception;
    }

    public static final class Failure extends Exception {
        private static final long serialVersionUID = 1L;

        public Failure(String message) {
            super(message);
        }
    }

    protected final List<String> failures = new ArrayList<>();
    protected int passed;

    protected DriverCases() {
    }

    protected static void check(boolean condition, String what) throws Failure {
        if (!condition) {
            throw new Failure(what);
        }
    }

    protected static void equal(Object expected, Object actual, String what) throws Failure {
        if (!Objects.equals(expected, actual)) {
            throw new Failure(what + ": expected " + expected + ", got " + actual);
        }
    }

    /** What body throws, or null; of a reflective call, what the method threw, not the wrapper. */
    protected static Throwable thrown(Case body) {
        try {
            body.run();
            return null;
        } catch (InvocationTargetException e) {
            return e.getCause();
        } catch (Throwable t) {
            return t;
        }
    }

    /** body throws a runtime exception of that name. */
    protected static void throwsKSException(String name, Case body, String what) throws Failure {
        Throwable t = thrown(body);
        check(t instanceof KSException, what + ": expected a KSException, got " + t);
        equal(name, ((KSException) t).name(), what + ": the exception's name");
    }

    /** A runtime array of the objects, in order. */
    protected static KSMutableArray array(Object... objects) {
        KSMutableArray array = new KSMutableArray();
        for (Object object : objects) {
            array.addObject(object);
        }
        return array;
    }

    protected void run(String name, Case body) {
        try {
            body.run();
            ++passed;
        } catch (Throwable t) {
            failures.add(name + ": " + t);
        }
    }

    /**
     * Runs body on that many threads at once, each given its index; each
     * thread is the case "thread <index>", failing with what its body threw.
     */
    protected void runOnThreads(int count, ThreadCase body) throws InterruptedException {
        String[] problems = new String[count];
        Thread[] threads = new Thread[count];
        for (int t = 0; t < count; ++t) {
            final int index = t;
            threads[t] = new Thread(() -> {
                try {
                    body.run(index);
                } catch (Throwable e) {
                    problems[index] = e.toString();
                }
            });
            threads[t].start();
        }
        for (Thread thread : threads) {
            thread.join();
        }
        for (int t = 0; t < count; ++t) {
            final String problem = problems[t];
            run("thread " + t, () -> check(problem == null, String.valueOf(problem)));
        }
    }

    protected String answer() {
        StringBuilder text = new StringBuilder(passed + " passed, " + failures.size() + " failed");
        for (String failure : failures) {
            text.append('\n').append(failure);
        }
        return text.toString();
    }
}
