package ovcontroljavatest;

import brisen.amberlin.ovcontrol.OVKeyValueArchiver;
import brisen.amberlin.ovcontrol.OVKeyValueUnarchiver;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;

/**
 * Sets plain Java delegates on archivers and unarchivers and has them asked
 * at once, for the kept-delegate cases (the C++ side looks at the proxies'
 * lives). Each method answers what the receiver answered, or the failure.
 */
public final class KeptDelegateDriver {
    private KeptDelegateDriver() {
    }

    /** Sets the delegate (or null), then encodes a reference: what the archive holds under "key". */
    public static Object setAndArchive(OVKeyValueArchiver archiver, Object delegate) {
        archiver.setDelegate(delegate);
        archiver.encodeReferenceToObject("plain", "key");
        return archiver.dictionary().objectForKey("key");
    }

    /** Sets the delegate (or null), then decodes the reference under "key". */
    public static Object setAndUnarchive(OVKeyValueUnarchiver unarchiver, Object delegate) {
        unarchiver.setDelegate(delegate);
        return unarchiver.decodeObjectReferenceForKey("key");
    }

    /**
     * Threads each setting fresh plain delegates on the one shared
     * archiver and on an archiver of their own, rounds times, the own
     * archiver asking its delegate each time. Answers the failures ("" for
     * none) followed by every delegate set on the shared archiver.
     */
    public static Object[] setFromThreads(OVKeyValueArchiver shared, int threads, int rounds) throws InterruptedException {
        StringBuffer failures = new StringBuffer();
        List<Object> sharedDelegates = Collections.synchronizedList(new ArrayList<>());
        Thread[] running = new Thread[threads];
        for (int t = 0; t < threads; ++t) {
            running[t] = new Thread(() -> {
                OVKeyValueArchiver own = new OVKeyValueArchiver();
                for (int i = 0; i < rounds; ++i) {
                    Object answer = setAndArchive(own, new PlainArchiveDelegate());
                    if (!"reference".equals(String.valueOf(answer))) {
                        failures.append("own archiver answered " + answer + "\n");
                    }
                    // Only set: reading the delegate while another thread
                    // replaces it would read an object being let go.
                    PlainArchiveDelegate delegate = new PlainArchiveDelegate();
                    sharedDelegates.add(delegate);
                    shared.setDelegate(delegate);
                }
                own.setDelegate(null);
            });
            running[t].start();
        }
        for (Thread each : running) {
            each.join();
        }
        List<Object> answer = new ArrayList<>();
        answer.add(failures.toString());
        answer.addAll(sharedDelegates);
        return answer.toArray();
    }
}
