package ovcontroljavatest;

import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSSelector;
import brisen.amberlin.ovcontrol.OVObserverCenter;
import brisen.amberlin.ovcontrol.OVObserverProxy;
import java.lang.ref.WeakReference;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;

/**
 * Registers plain Java observers with the observer centre and makes
 * observer proxies with plain Java targets, for the kept-observer cases
 * (the C++ side looks at the proxies' lives and announces changes).
 */
public final class KeptObserverDriver {
    private KeptObserverDriver() {
    }

    /**
     * Adds a fresh observer for object and forgets it: no Java reference is
     * left but the bridge's. After collecting, announces a change of
     * object and answers the observer (null once collected), which heard
     * it once.
     */
    public static Object observeForgetting(Object object) {
        WeakReference<PlainObserver> weak = addFresh(object);
        for (int i = 0; i < 3 && weak.get() != null; ++i) {
            System.gc();
        }
        announce(object);
        return weak.get();
    }

    private static WeakReference<PlainObserver> addFresh(Object object) {
        PlainObserver observer = new PlainObserver();
        OVObserverCenter.addObserverForObject(observer, object);
        return new WeakReference<>(observer);
    }

    /** Announces a change of object, first forgetting the thread's last announcement. */
    public static void announce(Object object) {
        OVObserverCenter.notifyObserversObjectWillChange(null);
        OVObserverCenter.notifyObserversObjectWillChange(object);
    }

    /** A proxy acting on target with changed(Object), its target's only Java reference being the caller's. */
    public static OVObserverProxy proxyFor(Object target) {
        return new OVObserverProxy(target, new KSSelector("changed", new Class<?>[] {Object.class}), 2);
    }

    /**
     * Threads each adding fresh plain observers, rounds times, for an
     * object of their own (announced, then the observer removed) and for
     * the one shared object (every other one removed again at once).
     * Answers the failures ("" for none), then the observers still
     * registered for shared, then null, then those removed from it.
     */
    public static Object[] observeFromThreads(Object shared, int threads, int rounds) throws InterruptedException {
        StringBuffer failures = new StringBuffer();
        List<Object> registered = Collections.synchronizedList(new ArrayList<>());
        List<Object> removed = Collections.synchronizedList(new ArrayList<>());
        Thread[] running = new Thread[threads];
        for (int t = 0; t < threads; ++t) {
            running[t] = new Thread(() -> {
                KSObject own = new KSObject();
                for (int i = 0; i < rounds; ++i) {
                    PlainObserver observer = new PlainObserver();
                    OVObserverCenter.addObserverForObject(observer, own);
                    announce(own);
                    if (observer.told() != 1) {
                        failures.append("an observer heard its object " + observer.told() + " times\n");
                    }
                    OVObserverCenter.removeObserverForObject(observer, own);
                    PlainObserver onShared = new PlainObserver();
                    OVObserverCenter.addObserverForObject(onShared, shared);
                    if (i % 2 == 0) {
                        registered.add(onShared);
                    } else {
                        OVObserverCenter.removeObserverForObject(onShared, shared);
                        removed.add(onShared);
                    }
                }
                announce(own);
            });
            running[t].start();
        }
        for (Thread each : running) {
            each.join();
        }
        List<Object> answer = new ArrayList<>();
        answer.add(failures.toString());
        answer.addAll(registered);
        answer.add(null);
        answer.addAll(removed);
        return answer.toArray();
    }
}
