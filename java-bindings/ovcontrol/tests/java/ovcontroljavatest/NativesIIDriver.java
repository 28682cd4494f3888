package ovcontroljavatest;

import brisen.amberlin.keelson.KSArray;
import brisen.amberlin.keelson.KSDictionary;
import brisen.amberlin.keelson.KSException;
import brisen.amberlin.keelson.KSMutableArray;
import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.keelson.KSSelector;
import brisen.amberlin.ovcontrol.OVArrayDataSource;
import brisen.amberlin.ovcontrol.OVClassDescription;
import brisen.amberlin.ovcontrol.OVDataSource;
import brisen.amberlin.ovcontrol.OVDelayedObserver;
import brisen.amberlin.ovcontrol.OVDelayedObserverQueue;
import brisen.amberlin.ovcontrol.OVDetailDataSource;
import brisen.amberlin.ovcontrol.OVEditingContext;
import brisen.amberlin.ovcontrol.OVFaultHandler;
import brisen.amberlin.ovcontrol.OVKeyValueArchiver;
import brisen.amberlin.ovcontrol.OVKeyValueUnarchiver;
import brisen.amberlin.ovcontrol.OVNullValue;
import brisen.amberlin.ovcontrol.OVObserverCenter;
import brisen.amberlin.ovcontrol.OVObserverProxy;
import brisen.amberlin.ovcontrol.OVQualifierVariable;
import drivercases.DriverCases;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.ArrayList;
import java.util.Enumeration;
import java.util.List;
import java.util.jar.JarEntry;
import java.util.jar.JarFile;

/**
 * The cases of the class descriptions', fault handlers', null value's,
 * key-value archives', data sources' and observers' natives that Java sees
 * for itself, and the halves of the cases whose other half the test
 * program checks on the runtime side. Answers "N passed, M failed"
 * followed by a line per failure.
 */
public final class NativesIIDriver extends DriverCases {
    private NativesIIDriver() {
    }

    // Java objects of the package's classes whose slot was never filled:
    // they stand for no runtime object.
    private static final class EmptyDescription extends OVClassDescription {
        EmptyDescription() {
            super(false, 0L);
        }
    }

    private static final class EmptyHandler extends OVFaultHandler {
        EmptyHandler() {
            super(false, 0L);
        }
    }

    private static final class EmptyQueue extends OVDelayedObserverQueue {
        EmptyQueue() {
            super(false, 0L);
        }
    }

    private static final class EmptyDetail extends OVDetailDataSource {
        EmptyDetail() {
            super(false, 0L);
        }
    }

    /** An observer class the runtime knows only once the bridge makes its class. */
    public static final class Watcher extends OVDelayedObserver {
        public Watcher() {
            super();
        }
    }

    private void classDescriptions() {
        run("a description registered for a Java class is found by it until the cache is dropped", () -> {
            OVClassDescription description = new OVClassDescription();
            check(OVClassDescription.classDescriptionForClass(Person.class) == null, "none before registering");
            OVClassDescription.registerClassDescription(description, Person.class);
            check(OVClassDescription.classDescriptionForClass(Person.class) == description, "the registered one");
            OVClassDescription.invalidateClassDescriptionCache();
            check(OVClassDescription.classDescriptionForClass(Person.class) == null, "dropped with the cache");
            OVClassDescription.registerClassDescription(description, Person.class);
            check(OVClassDescription.classDescriptionForClass(Person.class) == description, "registered again");
            OVClassDescription.invalidateClassDescriptionCache();
        });
        run("the class delegate is the object set, and null clears it", () -> {
            OVDataSource delegate = new OVDataSource();
            OVClassDescription.setClassDelegate(delegate);
            check(OVClassDescription.classDelegate() == delegate, "the delegate set");
            OVClassDescription.setClassDelegate(null);
            equal(null, OVClassDescription.classDelegate(), "cleared");
        });
        run("an unknown entity has no description", () ->
            equal(null, OVClassDescription.classDescriptionForEntityName("NoSuchEntity"), "classDescriptionForEntityName"));
    }

    private void plainDescription() {
        run("a plain description answers its defaults", () -> {
            OVClassDescription plain = new OVClassDescription();
            equal(0, plain.deleteRuleForRelationshipKey("items"), "deleteRuleForRelationshipKey");
            check(!plain.ownsDestinationObjectsForRelationshipKey("items"), "ownsDestinationObjectsForRelationshipKey");
            equal(null, plain.inverseForRelationshipKey("items"), "inverseForRelationshipKey");
            equal(null, plain.classDescriptionForDestinationKey("items"), "classDescriptionForDestinationKey");
            equal(null, plain.defaultFormatterForKey("items"), "defaultFormatterForKey");
            equal(null, plain.entityName(), "entityName");
        });
    }

    private void faults() {
        run("isFault before, during and after a fault", () -> {
            OVQualifierVariable variable = new OVQualifierVariable("k");
            OVFaultHandler handler = new OVFaultHandler();
            check(!OVFaultHandler.isFault(variable), "not a fault at first");
            OVFaultHandler.makeObjectIntoFault(variable, handler);
            check(OVFaultHandler.isFault(variable), "a fault");
            check(OVFaultHandler.handlerForFault(variable) == handler, "its handler");
            equal(OVQualifierVariable.class, OVFaultHandler.targetClassForFault(variable), "its target class");
            equal(OVQualifierVariable.class, handler.targetClass(), "the handler's target class");
            // Asking the handler about the fault answers for the target and does not fire it.
            Object[][] kinds = {
                {OVQualifierVariable.class, true, true},
                {KSObject.class, true, false},
                {OVNullValue.class, false, false},
            };
            for (Object[] row : kinds) {
                Class<?> asked = (Class<?>) row[0];
                equal(row[1], handler.isKindOfClass(asked, variable), "isKindOfClass " + asked.getSimpleName());
                equal(row[2], handler.isMemberOfClass(asked, variable), "isMemberOfClass " + asked.getSimpleName());
            }
            equal(OVQualifierVariable.class, handler.classForFault(variable), "classForFault");
            check(OVFaultHandler.isFault(variable), "still a fault: nothing fired it");
            OVFaultHandler.clearFault(variable);
            check(!OVFaultHandler.isFault(variable), "cleared");
            equal("k", variable.valueForKey("key"), "the object again");
        });
        run("a plain object has no handler and no target class", () -> {
            OVDataSource plain = new OVDataSource();
            equal(null, OVFaultHandler.handlerForFault(plain), "handlerForFault");
            equal(null, OVFaultHandler.targetClassForFault(plain), "targetClassForFault");
            check(thrown(() -> OVFaultHandler.clearFault(plain)) instanceof KSException, "clearFault of no fault throws");
        });
        run("the extra reference count", () -> {
            OVFaultHandler handler = new OVFaultHandler();
            equal(0, handler.extraRefCount(), "a new handler's");
            handler.incrementExtraRefCount();
            equal(1, handler.extraRefCount(), "one added");
            check(handler.decrementExtraRefCountIsZero(), "from 1 it reaches 0");
            equal(0, handler.extraRefCount(), "then 0");
            handler.incrementExtraRefCount();
            handler.incrementExtraRefCount();
            check(!handler.decrementExtraRefCountIsZero(), "from 2 it does not");
            equal(1, handler.extraRefCount(), "then 1");
        });
    }

    private void nullAndArchives() {
        run("nullValue is one shared object", () -> {
            OVNullValue first = OVNullValue.nullValue();
            check(first != null && first == OVNullValue.nullValue() && first == OVNullValue.nullValue(), "the same object");
        });
        run("the null value's comparisons", () -> {
            OVNullValue value = OVNullValue.nullValue();
            Object[][] rows = {{value, 0, 0}, {"text", -1, 1}, {42, -1, 1}, {null, -1, 1}};
            for (Object[] row : rows) {
                String what = " with " + row[0];
                equal(row[1], value.compareAscending(row[0]), "compareAscending" + what);
                equal(row[2], value.compareDescending(row[0]), "compareDescending" + what);
                equal(row[1], value.compareCaseInsensitiveAscending(row[0]), "compareCaseInsensitiveAscending" + what);
                equal(row[2], value.compareCaseInsensitiveDescending(row[0]), "compareCaseInsensitiveDescending" + what);
            }
        });
        run("booleans and ints read back as written", () -> {
            OVKeyValueArchiver archiver = new OVKeyValueArchiver();
            archiver.encodeBool(true, "yes");
            archiver.encodeBool(false, "no");
            int[] ints = {0, -1, Integer.MAX_VALUE, Integer.MIN_VALUE};
            for (int i = 0; i < ints.length; ++i) {
                archiver.encodeInt(ints[i], "int" + i);
            }
            OVKeyValueUnarchiver unarchiver = new OVKeyValueUnarchiver(archiver.dictionary());
            check(unarchiver.decodeBoolForKey("yes"), "true");
            check(!unarchiver.decodeBoolForKey("no"), "false");
            check(!unarchiver.decodeBoolForKey("missing"), "missing");
            for (int i = 0; i < ints.length; ++i) {
                equal(ints[i], unarchiver.decodeIntForKey("int" + i), "int " + ints[i]);
            }
            equal(0, unarchiver.decodeIntForKey("missing"), "a missing int");
        });
        run("the delegates are the objects set", () -> {
            OVKeyValueArchiver archiver = new OVKeyValueArchiver();
            OVDataSource delegate = new OVDataSource();
            archiver.setDelegate(delegate);
            check(archiver.delegate() == delegate, "archiver's");
            OVKeyValueUnarchiver unarchiver = new OVKeyValueUnarchiver(archiver.dictionary());
            equal(null, unarchiver.delegate(), "none set");
            unarchiver.setDelegate(delegate);
            check(unarchiver.delegate() == delegate, "unarchiver's");
            equal(null, unarchiver.parent(), "no parent at the top");
        });
    }

    private void dataSourcesAndObservers() {
        run("the default observer queue is one object", () -> {
            OVDelayedObserverQueue queue = OVDelayedObserverQueue.defaultObserverQueue();
            check(queue != null && queue == OVDelayedObserverQueue.defaultObserverQueue(), "the same Java object");
        });
        run("suppression counts on this thread", () -> {
            int before = OVObserverCenter.observerNotificationSuppressCount();
            OVObserverCenter.suppressObserverNotification();
            OVObserverCenter.suppressObserverNotification();
            OVObserverCenter.enableObserverNotification();
            equal(before + 1, OVObserverCenter.observerNotificationSuppressCount(), "two suppressions less one");
            OVObserverCenter.enableObserverNotification();
            equal(before, OVObserverCenter.observerNotificationSuppressCount(), "back");
        });
        run("enabling what is not suppressed throws", () -> {
            equal(0, OVObserverCenter.observerNotificationSuppressCount(), "not suppressed");
            check(thrown(OVObserverCenter::enableObserverNotification) instanceof KSException, "a KSException");
            equal(0, OVObserverCenter.observerNotificationSuppressCount(), "unchanged");
        });
        run("observers of an object, found by a Java class", () -> {
            OVDataSource observed = new OVDataSource();
            Watcher watcher = new Watcher();
            equal(null, OVObserverCenter.observerForObject(observed, Watcher.class), "none yet");
            OVObserverCenter.addObserverForObject(watcher, observed);
            check(OVObserverCenter.observerForObject(observed, Watcher.class) == watcher, "found by its Java class");
            check(OVObserverCenter.observerForObject(observed, OVDelayedObserver.class) == watcher, "and a superclass");
            // A class of no runtime counterpart until the conversion makes one.
            equal(null, OVObserverCenter.observerForObject(observed, ArrayList.class), "no observer of another class");
            KSArray observers = OVObserverCenter.observersForObject(observed);
            check(observers.count() == 1 && observers.objectAtIndex(0) == watcher, "observersForObject: " + observers);
            OVObserverCenter.removeObserverForObject(watcher, observed);
            equal(null, OVObserverCenter.observerForObject(observed, Watcher.class), "removed");
        });
        run("a proxy's priority and queue", () -> {
            OVObserverProxy proxy = new OVObserverProxy(new OVDataSource(),
                new KSSelector("changed", new Class<?>[] {Object.class}), 3);
            equal(3, proxy.priority(), "priority");
            check(proxy.observerQueue() == OVDelayedObserverQueue.defaultObserverQueue(), "the default queue");
        });
        run("a detail data source answers its key as a new string", () -> {
            String key = new String("lines");
            OVDataSource master = new OVDataSource();
            OVDetailDataSource detail = new OVDetailDataSource(master, key);
            String answered = detail.detailKey();
            equal(key, answered, "detailKey");
            check(answered != key, "a new Java string");
            check(detail.masterDataSource() == master, "masterDataSource");
            equal(null, detail.masterObject(), "no master object yet");
            OVDetailDataSource fromDescription = new OVDetailDataSource(new OVClassDescription(), null);
            equal(null, fromDescription.detailKey(), "a null key answers null");
        });
        run("an array data source answers the array it holds", () -> {
            OVArrayDataSource source = new OVArrayDataSource(null, null);
            KSMutableArray array = new KSMutableArray();
            array.addObject("a");
            source.setArray(array);
            KSArray fetched = source.fetchObjects();
            check(fetched.count() == 1 && "a".equals(fetched.objectAtIndex(0)), "fetchObjects: " + fetched);
        });
    }

    private void emptySlots() {
        Object[][] rows = {
            {"OVClassDescription.entityName", (Case) () -> new EmptyDescription().entityName()},
            {"OVFaultHandler.extraRefCount", (Case) () -> new EmptyHandler().extraRefCount()},
            {"OVDelayedObserverQueue.notifyObserversUpToPriority",
                (Case) () -> new EmptyQueue().notifyObserversUpToPriority(1)},
            {"OVDetailDataSource.detailKey", (Case) () -> new EmptyDetail().detailKey()},
        };
        for (Object[] row : rows) {
            run("a native on a Java object of no runtime object: " + row[0], () -> {
                Throwable failure = thrown((Case) row[1]);
                check(failure instanceof KSException && failure.getMessage().contains(row[0] + " called on a Java object"),
                    "a KSException naming the native: " + failure);
            });
        }
    }

    // The cases that touch only objects of their own (and per-thread
    // state), which two threads may run at once.
    private void ownObjects() {
        run("an editing context holds the object inserted", () -> {
            OVEditingContext context = new OVEditingContext();
            Person person = new Person();
            context.insertObject(person);
            KSArray inserted = context.insertedObjects();
            check(inserted.count() == 1 && inserted.objectAtIndex(0) == person, "insertedObjects: " + inserted);
        });
        plainDescription();
        faults();
        nullAndArchives();
        dataSourcesAndObservers();
        emptySlots();
    }

    /** Every Java-side case; the test program runs it. */
    public static String runAll() {
        NativesIIDriver driver = new NativesIIDriver();
        driver.classDescriptions();
        driver.ownObjects();
        return driver.answer();
    }

    // One round of every driver's cases of objects of their own: those of
    // the generated natives I and II and those of the package in use.
    private void ownRound() {
        ownObjects();
        passed += NativesIDriver.runOwnObjects(failures);
        passed += OVControlDriver.runOwnObjects(failures);
    }

    /**
     * The cases of objects of their own of every driver of the control
     * layer, from two Java threads at once for several rounds, each thread
     * with its editing contexts and objects. Left out, as they change what
     * the other thread's cases read: classDescriptions here (the registry of
     * class descriptions, its cache and the class delegate),
     * NativesIDriver's classWide (the editing contexts' process-wide
     * switches) and OVControlDriver's switch of the bridge's own coding.
     */
    public static String runThreads() throws InterruptedException {
        // One round here first: the classes load from the jar on this thread,
        // whose reading the machine orders with locks the sanitizer cannot see.
        NativesIIDriver all = new NativesIIDriver();
        all.ownRound();
        NativesIIDriver[] drivers = {new NativesIIDriver(), new NativesIIDriver()};
        Thread[] threads = new Thread[drivers.length];
        for (int i = 0; i < threads.length; ++i) {
            NativesIIDriver driver = drivers[i];
            threads[i] = new Thread(() -> {
                for (int round = 0; round < 5; ++round) {
                    driver.ownRound();
                }
            });
            threads[i].start();
        }
        for (int i = 0; i < threads.length; ++i) {
            threads[i].join();
            all.passed += drivers[i].passed;
            all.failures.addAll(drivers[i].failures);
        }
        return all.answer();
    }

    /** Asks for the description of Person's class, which has none: the test program watches the request. */
    public static OVClassDescription askForPersonsDescription() {
        return OVClassDescription.classDescriptionForClass(Person.class);
    }

    /** An archive made in Java, which the test program reads with the runtime's unarchiver. */
    public static KSDictionary archiveFromJava() {
        OVKeyValueArchiver archiver = new OVKeyValueArchiver();
        archiver.encodeObject("a string", "text");
        archiver.encodeBool(true, "yes");
        archiver.encodeBool(false, "no");
        archiver.encodeInt(Integer.MIN_VALUE, "lowest");
        archiver.encodeInt(-1, "minusOne");
        return archiver.dictionary();
    }

    /** Reads the runtime's archive of the same values as archiveFromJava writes. */
    public static String readArchive(KSDictionary archive) {
        NativesIIDriver driver = new NativesIIDriver();
        driver.run("an archive of the runtime read in Java", () -> {
            OVKeyValueUnarchiver unarchiver = new OVKeyValueUnarchiver(archive);
            equal("a string", unarchiver.decodeObjectForKey("text"), "text");
            check(unarchiver.decodeBoolForKey("yes"), "yes");
            check(!unarchiver.decodeBoolForKey("no"), "no");
            equal(Integer.MIN_VALUE, unarchiver.decodeIntForKey("lowest"), "lowest");
            equal(-1, unarchiver.decodeIntForKey("minusOne"), "minusOne");
            unarchiver.finishInitializationOfObjects();
            unarchiver.awakeObjects();
        });
        return driver.answer();
    }

    /** Sends notifyObserversUpToPriority to the queue with each value. */
    public static void notifyUpTo(OVDelayedObserverQueue queue, int[] priorities) {
        for (int priority : priorities) {
            queue.notifyObserversUpToPriority(priority);
        }
    }

    /** A proxy sending changed: to the target, and one without an action; the first is told its subject changed. */
    public static OVObserverProxy[] proxies(Object target) {
        OVObserverProxy acting = new OVObserverProxy(target, new KSSelector("changed", new Class<?>[] {Object.class}), 2);
        OVObserverProxy idle = new OVObserverProxy(target, null, 5);
        acting.subjectChanged();
        return new OVObserverProxy[] {acting, idle};
    }

    private static String signatureOf(Class<?> type) {
        if (type == void.class) {
            return "V";
        }
        if (type.isPrimitive()) {
            return String.valueOf("ZBCSIJFD".charAt(
                List.of(boolean.class, byte.class, char.class, short.class, int.class, long.class, float.class,
                    double.class).indexOf(type)));
        }
        if (type.isArray()) {
            return type.getName().replace('.', '/');
        }
        return "L" + type.getName().replace('.', '/') + ";";
    }

    /**
     * "class method signature" of every native a class of the package in the
     * jar declares (the class's simple name first).
     */
    public static String[] declaredNatives(String jarPath) throws Exception {
        List<String> natives = new ArrayList<>();
        try (JarFile jar = new JarFile(jarPath)) {
            for (Enumeration<JarEntry> entries = jar.entries(); entries.hasMoreElements();) {
                String name = entries.nextElement().getName();
                if (!name.startsWith("brisen/amberlin/ovcontrol/") || !name.endsWith(".class")) {
                    continue;
                }
                Class<?> cls = Class.forName(name.substring(0, name.length() - 6).replace('/', '.'));
                for (Method method : cls.getDeclaredMethods()) {
                    if (!Modifier.isNative(method.getModifiers())) {
                        continue;
                    }
                    StringBuilder signature = new StringBuilder("(");
                    for (Class<?> parameter : method.getParameterTypes()) {
                        signature.append(signatureOf(parameter));
                    }
                    signature.append(')').append(signatureOf(method.getReturnType()));
                    natives.add(cls.getName() + " " + method.getName() + " " + signature);
                }
            }
        }
        return natives.toArray(new String[0]);
    }
}
