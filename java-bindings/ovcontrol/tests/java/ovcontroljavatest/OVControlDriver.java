package ovcontroljavatest;

import brisen.amberlin.keelson.KSDictionary;
import brisen.amberlin.keelson.KSException;
import brisen.amberlin.keelson.KSMutableArray;
import brisen.amberlin.ovcontrol.OVClassDescription;
import brisen.amberlin.ovcontrol.OVCustomObject;
import brisen.amberlin.ovcontrol.OVDataSource;
import brisen.amberlin.ovcontrol.OVEditingContext;
import brisen.amberlin.ovcontrol.OVFetchSpecification;
import brisen.amberlin.ovcontrol.OVKeyGlobalID;
import brisen.amberlin.ovcontrol.OVNullValue;
import brisen.amberlin.ovcontrol.OVObjectStoreCoordinator;
import brisen.amberlin.ovcontrol.OVValidation;
import drivercases.DriverCases;
import java.util.ArrayList;
import java.util.List;

/**
 * The Java test driver of the control layer's binding: uses the package as
 * an application would (the library loads with the first class) and
 * answers "N passed, M failed" followed by a line per failure.
 */
public final class OVControlDriver extends DriverCases {
    private OVControlDriver() {
    }

    /** Switches the bridge's own key-value coding of Java objects on or off (the test program binds it). */
    private static native void useStandardKeyValueCoding(boolean flag);

    // One key read of one object and what it must answer.
    private static final class Read {
        final String what;
        final OVCustomObject object;
        final String key;
        final boolean stored;
        final Object expected;

        Read(String what, OVCustomObject object, String key, boolean stored, Object expected) {
            this.what = what;
            this.object = object;
            this.key = key;
            this.stored = stored;
            this.expected = expected;
        }
    }

    private void registration() {
        run("the null object crosses both ways", () -> {
            OVNullValue value = OVNullValue.nullValue();
            check(value != null && value.getClass() == OVNullValue.class, "null object's class: " + value);
            equal("<null>", value.toString(), "its description");
            KSMutableArray array = new KSMutableArray();
            array.addObject(value);
            check(array.objectAtIndex(0) == value, "the null object back from the runtime is the same Java object");
            check(OVNullValue.nullValue() == value, "one null object");
        });
        run("an editing context with a parent store and without", () -> {
            OVObjectStoreCoordinator store = new OVObjectStoreCoordinator();
            OVEditingContext child = new OVEditingContext(store);
            check(child.parentObjectStore() == store, "initWithParentObjectStore: keeps the parent");
            OVEditingContext plain = new OVEditingContext();
            check(plain.parentObjectStore() instanceof OVObjectStoreCoordinator, "init takes the default parent");
            check(plain.parentObjectStore() != store, "init does not take the other parent");
        });
        run("a class without constructors maps the plain one to init", () -> {
            OVDataSource source = new OVDataSource();
            check(source.toString().length() > 0, "an OVDataSource stands for a runtime object");
        });
    }

    private void keyValueCoding() {
        Person person = new Person();
        Shadowed shadowed = new Shadowed();
        UnderscoreMethod underscored = new UnderscoreMethod();
        UnderscoreGetter getter = new UnderscoreGetter();
        Read[] reads = {
            new Read("method getName beats field name", person, "name", false, "method-name"),
            new Read("stored reading takes the field name", person, "name", true, "field-name"),
            new Read("stored reading prefers the field _name", shadowed, "name", true, "underscore-field"),
            new Read("stored reading prefers the method _name", underscored, "name", true, "underscore-method"),
            new Read("stored reading prefers the method _getName", getter, "name", true, "underscore-getter"),
            new Read("plain reading prefers getName to _getName", getter, "name", false, "method-name"),
            new Read("an int field", person, "age", false, 7),
            new Read("a long field as a long number", person, "big", false, 5000000000L),
            new Read("a boolean field as 1", person, "flag", false, 1),
            new Read("a char field as its code", person, "initial", false, 65),
            new Read("the key URL reads getURL", person, "URL", false, "url-method"),
            new Read("the key uRL reads getURL too", person, "uRL", false, "url-method"),
            new Read("stored, the key uRL reads its field", person, "uRL", true, "url-field"),
        };
        for (Read read : reads) {
            run(read.what, () -> {
                Object value = read.stored ? read.object.storedValueForKey(read.key) : read.object.valueForKey(read.key);
                equal(read.expected, value, read.key);
            });
        }
        run("a void method binds and answers null", () -> {
            int before = person.touched;
            equal(null, person.valueForKey("touch"), "touch");
            equal(before + 1, person.touched, "calls of touch");
        });
        run("a method managing memory is no key", () -> {
            for (String key : new String[] {"retain", "autorelease", "copy"}) {
                check(thrown(() -> person.valueForKey(key)) instanceof KSException, key + " is unbound");
            }
        });
        run("an array field is no key", () -> {
            check(thrown(() -> person.valueForKey("numbers")) instanceof KSException, "numbers is unbound");
        });
        run("a class refusing direct access binds no field", () -> {
            Throwable failure = thrown(() -> new Unexposed().valueForKey("hidden"));
            check(failure instanceof KSException, "hidden is unbound: " + failure);
        });
        run("writing an int field", () -> {
            person.takeValueForKey(41, "age");
            equal(41, person.age, "the field");
            equal(41, person.valueForKey("age"), "read back");
        });
        run("a boolean field set from 2 holds true and reads 1", () -> {
            person.takeValueForKey(0, "flag");
            equal(false, person.flag, "set from 0");
            person.takeValueForKey(2, "flag");
            equal(true, person.flag, "set from 2");
            equal(1, person.valueForKey("flag"), "read back");
        });
        run("nil into an int field reaches unableToSetNilForKey:", () -> {
            Throwable failure = thrown(() -> person.takeValueForKey(null, "age"));
            check(failure instanceof KSException
                    && failure.getMessage().contains("Failed to assign nil to key 'age'"), "the refusal: " + failure);
            equal(41, person.age, "the field keeps its value");
        });
        run("an object of another class into a String field is refused", () -> {
            Throwable failure = thrown(() -> person.takeValueForKey(5, "name"));
            check(failure instanceof KSException && failure.getMessage().contains("does not fit the Java field name"),
                  "the refusal: " + failure);
            equal("field-name", person.name, "the field keeps its value");
        });
    }

    private void bridgeCodingSwitch() {
        run("the bridge's own coding on and off", () -> {
            Counted counted = new Counted();
            useStandardKeyValueCoding(true);
            try {
                Throwable failure = thrown(() -> counted.valueForKey("tally"));
                check(failure instanceof KSException, "no binder consulted: " + failure);
            } finally {
                useStandardKeyValueCoding(false);
            }
            equal(3, counted.valueForKey("tally"), "the binder again");
        });
    }

    private void validation() {
        Person person = new Person();
        run("a validate method's failure names the object and the key", () -> {
            Throwable failure = thrown(() -> person.validateValueForKey(-1, "age"));
            check(failure instanceof OVValidation.Exception, "a validation exception: " + failure);
            KSDictionary info = ((OVValidation.Exception) failure).userInfoDictionary();
            check(info != null, "user information");
            equal("age", info.objectForKey("OVValidatedPropertyUserInfoKey"), "the key");
            check(info.objectForKey("OVValidatedObjectUserInfoKey") == person, "the object");
            equal("negative", info.objectForKey("why"), "the method's own entry");
        });
        run("a valid value passes", () -> equal(3, person.validateValueForKey(3, "age"), "the value"));
        run("a non-validation exception is raised again, not answered", () -> {
            Throwable failure = thrown(() -> person.validateValueForKey("x", "nickname"));
            check(failure instanceof KSException && !(failure instanceof OVValidation.Exception),
                  "the other exception: " + failure);
            check(failure.getMessage().contains("nicknames are not checked here"), "its reason: " + failure);
        });
        run("a validate method's answer replaces nothing", () -> {
            equal("original", person.validateValueForKey("original", "title"), "the value");
        });
        run("saving an invalid object throws the validation exception", () -> {
            OVEditingContext context = new OVEditingContext();
            context.insertObject(new Refusing());
            Throwable failure = thrown(context::saveChanges);
            check(failure instanceof OVValidation.Exception, "a validation exception: " + failure);
            check(failure.getMessage().contains("this object refuses to be saved"), "its reason: " + failure);
            KSDictionary info = ((OVValidation.Exception) failure).userInfoDictionary();
            check(info != null && "refusing".equals(info.objectForKey("who")), "its user information: " + info);
        });
    }

    /** The class description's returning validation: passing answers nil, failing an exception of another name. */
    public static String runClassDescription(OVClassDescription passing, OVClassDescription failing) {
        OVControlDriver driver = new OVControlDriver();
        driver.run("validateObjectForSave answering nil returns", () -> passing.validateObjectForSave("anything"));
        driver.run("validateObjectForSave answering an exception throws", () -> {
            Throwable failure = thrown(() -> failing.validateObjectForSave("anything"));
            check(failure instanceof OVValidation.Exception, "a validation exception: " + failure);
            check(failure.getMessage().contains("description refuses"), "its reason: " + failure);
        });
        return driver.answer();
    }

    private void extensions() {
        run("a null key array", () -> {
            Throwable failure = thrown(() -> OVKeyGlobalID.globalIDWithEntityName("Person", null));
            check(failure instanceof NullPointerException && "null key array".equals(failure.getMessage()),
                  "the refusal: " + failure);
        });
        run("no keys", () -> {
            OVKeyGlobalID gid = OVKeyGlobalID.globalIDWithEntityName("Person", new Object[0]);
            equal(0, gid.keyCount(), "key count");
            equal(0, gid.keyValues().length, "key values");
            equal("Person", gid.entityName(), "entity");
        });
        run("200 keys", () -> {
            Object[] keys = new Object[200];
            for (int i = 0; i < keys.length; ++i) {
                keys[i] = i * 3;
            }
            OVKeyGlobalID gid = OVKeyGlobalID.globalIDWithEntityName("Person", keys);
            equal(200, gid.keyCount(), "key count");
            Object[] values = gid.keyValues();
            equal(200, values.length, "key values");
            for (int i = 0; i < values.length; ++i) {
                equal(keys[i], values[i], "key " + i);
            }
            check(gid.equals(OVKeyGlobalID.globalIDWithEntityName("Person", keys.clone())), "equal to itself again");
        });
        run("the fetch specification's three-argument form", () -> {
            OVFetchSpecification three = new OVFetchSpecification("Person", null, null);
            equal("Person", three.entityName(), "entity");
            equal(false, three.usesDistinct(), "distinct");
            equal(false, three.isDeep(), "deep");
            check(three.hints() == null || three.hints().count() == 0, "no hints: " + three.hints());
            OVFetchSpecification six = new OVFetchSpecification("Person", null, null, true, true, null);
            check(six.usesDistinct() && six.isDeep(), "the six-argument form sets both");
        });
        run("a custom object from null arguments", () -> {
            OVCustomObject object = new OVCustomObject(null, null, null);
            check(object.toString().length() > 0, "it stands for a runtime object");
        });
    }

    // Every case but the switch of the bridge's coding: each works on objects
    // it makes itself, so two threads may run them at once.
    private void ownObjects() {
        registration();
        keyValueCoding();
        validation();
        extensions();
    }

    /** Every case of the package in use; the first line counts them. */
    public static String runAll() {
        OVControlDriver driver = new OVControlDriver();
        driver.ownObjects();
        driver.bridgeCodingSwitch();
        return driver.answer();
    }

    /**
     * The cases of objects of their own, for the thread test: adds the
     * failures to the list and answers how many passed. The switch of the
     * bridge's own coding stays out: it is one flag of the process, which
     * would turn the other thread's key reads away from their binders.
     */
    static int runOwnObjects(List<String> failures) {
        OVControlDriver driver = new OVControlDriver();
        driver.ownObjects();
        failures.addAll(driver.failures);
        return driver.passed;
    }

    /**
     * Four threads read and write keys of shared objects and of objects of
     * their own while the bindings are made and cached: every read answers
     * what the field holds.
     */
    public static String runThreads() throws InterruptedException {
        OVControlDriver driver = new OVControlDriver();
        Person shared = new Person();
        List<String> wrong = java.util.Collections.synchronizedList(new ArrayList<>());
        Thread[] threads = new Thread[4];
        for (int t = 0; t < threads.length; ++t) {
            final int seed = t;
            threads[t] = new Thread(() -> {
                for (int i = 0; i < 200; ++i) {
                    Person own = new Person();
                    own.takeValueForKey(seed * 1000 + i, "age");
                    if (!Integer.valueOf(seed * 1000 + i).equals(own.valueForKey("age"))) {
                        wrong.add("own age " + own.valueForKey("age"));
                    }
                    if (!"method-name".equals(shared.valueForKey("name"))) {
                        wrong.add("shared name " + shared.valueForKey("name"));
                    }
                    if (!Integer.valueOf(65).equals(shared.valueForKey("initial"))) {
                        wrong.add("shared initial " + shared.valueForKey("initial"));
                    }
                }
            });
            threads[t].start();
        }
        for (Thread thread : threads) {
            thread.join();
        }
        driver.run("reads from four threads", () -> check(wrong.isEmpty(), "wrong reads: " + wrong));
        return driver.answer();
    }

    /** A new Person, for the test program's own checks. */
    public static Person newPerson() {
        return new Person();
    }
}
