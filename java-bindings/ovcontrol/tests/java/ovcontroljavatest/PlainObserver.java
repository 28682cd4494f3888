package ovcontroljavatest;

import java.util.concurrent.atomic.AtomicInteger;

/**
 * An observer of runtime objects written as a plain Java class (no
 * KSObject): it crosses as a proxy that only the observer centre's natives
 * keep. It counts the announcements it hears and, as an observer proxy's
 * target, the actions sent to it. An announcement of no object, which
 * reaches omniscient observers too, is not counted.
 */
public class PlainObserver {
    private final AtomicInteger told = new AtomicInteger();

    public void objectWillChange(Object object) {
        if (object != null) {
            told.incrementAndGet();
        }
    }

    /** The action of an observer proxy whose target this is. */
    public void changed(Object proxy) {
        told.incrementAndGet();
    }

    public int told() {
        return told.get();
    }
}
