package ovaccessjavatest;

import brisen.amberlin.keelson.KSArray;
import brisen.amberlin.keelson.KSMutableArray;
import brisen.amberlin.keelson.KSMutableDictionary;
import brisen.amberlin.keelson.KSSelector;
import brisen.amberlin.ovaccess.OVAdaptor;
import brisen.amberlin.ovaccess.OVAdaptorOperation;
import brisen.amberlin.ovaccess.OVAttribute;
import brisen.amberlin.ovaccess.OVDatabase;
import brisen.amberlin.ovaccess.OVDatabaseContext;
import brisen.amberlin.ovaccess.OVEntity;
import brisen.amberlin.ovaccess.OVJoin;
import brisen.amberlin.ovaccess.OVModel;
import brisen.amberlin.ovaccess.OVSQLExpression;
import drivercases.DriverCases;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;

/**
 * The Java test driver of the access layer's binding: uses the package as
 * an application would (the library loads with the first class) and
 * answers "N passed, M failed" followed by a line per failure.
 */
public final class OVAccessDriver extends DriverCases {
    /** The 25 classes of the package, in their registration order. */
    private static final String[] CLASSES = {
        "OVDatabaseChannel", "OVSQLExpression", "OVAdaptor", "OVDatabase", "OVJoin", "OVModelGroup",
        "OVAccessFaultHandler", "OVRelationship", "OVEntityClassDescription", "OVAdaptorOperation", "OVModel",
        "OVStoredProcedure", "OVAdaptorContext", "OVAttribute", "OVDatabaseOperation", "OVDatabaseDataSource",
        "OVSQLQualifier", "OVAccessGenericFaultHandler", "OVAccessArrayFaultHandler", "OVDatabaseContext",
        "OVAdaptorChannel", "OVEntity", "OVLoginPanel", "OVUtilities", "OVAutoMorphedObject",
    };

    private OVAccessDriver() {
    }

    private static OVAdaptor odbc() throws Failure {
        Object adaptor = OVAdaptor.adaptorWithName("ODBC");
        check(adaptor != null, "no ODBC adaptor");
        check(adaptor instanceof OVAdaptor, "the ODBC adaptor is a " + adaptor.getClass());
        return (OVAdaptor) adaptor;
    }

    private static OVAttribute attribute(OVEntity entity, int index) {
        return (OVAttribute) ((KSArray) entity.valueForKey("attributes")).objectAtIndex(index);
    }

    /** A database made with the ODBC adaptor loaded by name holds that adaptor. */
    public static String runStartup() {
        OVAccessDriver driver = new OVAccessDriver();
        driver.run("a database made with an adaptor", () -> {
            OVAdaptor adaptor = odbc();
            OVDatabase database = new OVDatabase(adaptor);
            check(database.adaptor() == adaptor, "initWithAdaptor: did not keep the adaptor");
            OVDatabaseContext context = new OVDatabaseContext(database);
            check(context.valueForKey("database") == database, "the context's database");
        });
        return driver.answer();
    }

    /** One case per kind and mark, on the model at path (entities Kind and Plain). */
    public static String runKinds(String path) {
        OVAccessDriver driver = new OVAccessDriver();
        OVModel model = new OVModel(path);
        OVEntity entity = (OVEntity) model.entityNamed("Kind");
        driver.run("obj: an object and null both ways", () -> {
            OVDatabase database = new OVDatabase(odbc());
            KSMutableArray cache = new KSMutableArray();
            database.setResultCache(cache, "Kind");
            check(database.resultCacheForEntityNamed("Kind") == cache, "the object back is the object given");
            equal(null, database.resultCacheForEntityNamed("Plain"), "nil back");
            equal(null, database.entityForObject(null), "entityForObject of null");
        });
        driver.run("str: a string and null both ways", () -> {
            check(entity != null, "entityNamed found no Kind");
            equal("Kind", entity.valueForKey("name"), "the entity's name");
            equal("Kinds", model.name(), "the model's name");
            equal(null, model.entityNamed(null), "entityNamed of null");
            equal(null, model.entityNamed("Missing"), "entityNamed of a missing name");
            equal(null, new OVModel(new KSMutableDictionary(), null).name(), "the name of a model without a path");
        });
        driver.run("num: a number and null both ways", () -> {
            OVAdaptor adaptor = odbc();
            equal(41, adaptor.fetchedValueForNumberValue(41, attribute(entity, 0)), "the number back");
            equal(null, adaptor.fetchedValueForNumberValue(null, attribute(entity, 0)), "null back");
        });
        driver.run("bool: 1 and 0", () -> {
            OVAttribute a = attribute(entity, 0);
            OVAttribute b = attribute(entity, 1);
            OVJoin forth = new OVJoin(a, b);
            check(forth.sourceAttribute() == a && forth.destinationAttribute() == b, "the join's attributes");
            check(forth.isReciprocalToJoin(new OVJoin(b, a)), "a reversed join is reciprocal");
            check(!forth.isReciprocalToJoin(new OVJoin(a, b)), "the same join is not reciprocal");
        });
        driver.run("char: U+0141 arrives as 16 bits", () -> {
            equal("a\u0141%b", OVSQLExpression.sqlPatternFromShellPatternWithEscapeCharacter("a%b", '\u0141'),
                  "the escaped pattern");
        });
        driver.run("int: an unsigned count of 2^31 bit for bit", () -> {
            entity.setMaxNumberOfInstancesToBatchFetch(Integer.MIN_VALUE);
            equal(Integer.MIN_VALUE, entity.maxNumberOfInstancesToBatchFetch(), "the count back");
            entity.setMaxNumberOfInstancesToBatchFetch(0);
        });
        driver.run("exc: a throwable stored and given back", () -> {
            OVAdaptorOperation operation = new OVAdaptorOperation(entity);
            equal(null, operation.exception(), "no exception at first");
            IllegalStateException failure = new IllegalStateException("stored");
            operation.setException(failure);
            check(operation.exception() == failure, "exception gave back " + operation.exception());
        });
        driver.run("sel: a selector and null", () -> {
            KSSelector factory = attribute(entity, 1).valueFactoryMethod();
            check(factory != null, "no factory selector");
            equal(null, attribute(entity, 0).valueFactoryMethod(), "an attribute without a factory");
        });
        driver.run("class: a class both ways", () -> {
            Class<?> before = OVDatabaseContext.contextClassToRegister();
            OVDatabaseContext.setContextClassToRegister(OVDatabaseContext.class);
            equal(OVDatabaseContext.class, OVDatabaseContext.contextClassToRegister(), "the class back");
            OVDatabaseContext.setContextClassToRegister(before);
        });
        driver.run("static: the ODBC adaptor as a Java OVAdaptor", () -> {
            equal(OVAdaptor.class, odbc().getClass(), "the adaptor's Java class");
        });
        driver.run("a Java override calling super reaches the runtime once", () -> {
            CountingJoin join = new CountingJoin(attribute(entity, 0), attribute(entity, 1));
            check(join.isReciprocalToJoin(new OVJoin(attribute(entity, 1), attribute(entity, 0))), "the answer");
            equal(1, join.calls, "calls of the override");
        });
        driver.run("an init that raises leaves the Java object without a runtime object", () -> {
            throwsKSException("KSInvalidArgumentException", () -> new OVModel(path + "/no/such.ovmodeld"),
                              "a missing model file");
            BareModel bare = new BareModel();
            Method init = OVModel.class.getDeclaredMethod("initWithContentsOfFile", String.class);
            init.setAccessible(true);
            throwsKSException("KSInvalidArgumentException", () -> init.invoke(bare, path + "/no/such.ovmodeld"),
                              "the constructor native");
            throwsKSException("KSInternalInconsistencyException", bare::name, "a native after the failed init");
        });
        return driver.answer();
    }

    /** contextClassToRegister's Java class's name, for the test program. */
    public static String contextClassName() {
        return OVDatabaseContext.contextClassToRegister().getName();
    }

    /** "Class.method" of every native the package's classes declare, one a line. */
    public static String nativeMethods() throws ClassNotFoundException {
        StringBuilder text = new StringBuilder();
        for (String name : CLASSES) {
            for (Method method : Class.forName("brisen.amberlin.ovaccess." + name).getDeclaredMethods()) {
                if (Modifier.isNative(method.getModifiers())) {
                    text.append(name).append('.').append(method.getName()).append('\n');
                }
            }
        }
        return text.toString();
    }

    /** Two Java threads calling natives, each on objects of its own. */
    public static String runThreads() throws Exception {
        OVAccessDriver driver = new OVAccessDriver();
        odbc();  // the adaptor's bundle loads once, before the threads
        final int rounds = 200;
        driver.runOnThreads(2, index -> {
            for (int i = 0; i < rounds; ++i) {
                OVAdaptor adaptor = odbc();
                OVDatabase database = new OVDatabase(adaptor);
                KSMutableArray cache = new KSMutableArray();
                database.setResultCache(cache, "Kind");
                check(database.resultCacheForEntityNamed("Kind") == cache, "round " + i + ": the cache");
                check(database.adaptor() == adaptor, "round " + i + ": the adaptor");
            }
        });
        return driver.answer();
    }
}
