package ovcontroljavatest;

import java.util.ArrayList;
import java.util.List;
import java.util.Objects;

/**
 * What every driver of the control layer's binding keeps: a case runs and
 * passes or adds its failure, and the driver answers "N passed, M failed"
 * followed by a line per failure, which the test program reads.
 */
abstract class DriverCases {
    interface Case {
        void run() throws Exception;
    }

    static final class Failure extends Exception {
        private static final long serialVersionUID = 1L;

        Failure(String message) {
            super(message);
        }
    }

    final List<String> failures = new ArrayList<>();
    int passed;

    static void check(boolean condition, String what) throws Failure {
        if (!condition) {
            throw new Failure(what);
        }
    }

    static void equal(Object expected, Object actual, String what) throws Failure {
        if (!Objects.equals(expected, actual)) {
            throw new Failure(what + ": expected " + expected + ", got " + actual);
        }
    }

    static Throwable thrown(Case body) {
        try {
            body.run();
            return null;
        } catch (Throwable t) {
            return t;
        }
    }

    void run(String name, Case body) {
        try {
            body.run();
            ++passed;
        } catch (Throwable t) {
            failures.add(name + ": " + t);
        }
    }

    String answer() {
        StringBuilder text = new StringBuilder(passed + " passed, " + failures.size() + " failed");
        for (String failure : failures) {
            text.append('\n').append(failure);
        }
        return text.toString();
    }
}
