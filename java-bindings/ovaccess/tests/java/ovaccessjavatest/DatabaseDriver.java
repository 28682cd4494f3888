package ovaccessjavatest;

import brisen.amberlin.keelson.KSArray;
import brisen.amberlin.keelson.KSMutableArray;
import brisen.amberlin.keelson.KSMutableDictionary;
import brisen.amberlin.ovaccess.OVAccessArrayFaultHandler;
import brisen.amberlin.ovaccess.OVAccessFaultHandler;
import brisen.amberlin.ovaccess.OVAccessGenericFaultHandler;
import brisen.amberlin.ovaccess.OVAdaptorChannel;
import brisen.amberlin.ovaccess.OVAdaptorOperation;
import brisen.amberlin.ovaccess.OVDatabase;
import brisen.amberlin.ovaccess.OVDatabaseChannel;
import brisen.amberlin.ovaccess.OVDatabaseContext;
import brisen.amberlin.ovaccess.OVDatabaseDataSource;
import brisen.amberlin.ovaccess.OVDatabaseOperation;
import brisen.amberlin.ovaccess.OVEntity;
import brisen.amberlin.ovcontrol.OVDetailDataSource;
import brisen.amberlin.ovcontrol.OVEditingContext;
import brisen.amberlin.ovcontrol.OVFetchSpecification;
import brisen.amberlin.ovcontrol.OVGlobalID;
import brisen.amberlin.ovcontrol.OVKeyGlobalID;
import drivercases.DriverCases;

/**
 * The Java driver of the database suites: the database context, its
 * channels, operations, data sources and fault handlers over the Company
 * sample that the test program hands it. Each method answers
 * "N passed, M failed" followed by a line per failure; the test program
 * looks at the statements sent and at the runtime side.
 */
public final class DatabaseDriver extends DriverCases {
    private DatabaseDriver() {
    }

    private static OVFetchSpecification fetchOf(String entityName) {
        return new OVFetchSpecification(entityName, null, null);
    }

    private static OVKeyGlobalID gid(String entityName, int key) {
        return OVKeyGlobalID.globalIDWithEntityName(entityName, new Object[] {key});
    }

    private static KSMutableDictionary row(String name) {
        KSMutableDictionary row = new KSMutableDictionary();
        row.setObjectForKey(name, "name");
        return row;
    }

    private static Object nameOf(Object snapshot) {
        return snapshot == null ? null : ((KSMutableDictionary) snapshot).objectForKey("name");
    }

    private static Object named(KSArray objects, String key, Object value) {
        for (int i = 0; i < objects.count(); ++i) {
            Object candidate = objects.objectAtIndex(i);
            if (value.equals(((brisen.amberlin.keelson.KSObject) candidate).valueForKey(key))) {
                return candidate;
            }
        }
        return null;
    }

    /**
     * A channel made in Java fetches the departments row by row, is cancelled
     * after one row of a second select, and keeps its flags; a channel
     * delegate refusing a select of the customers leaves no fetch running.
     */
    public static String runChannel(OVDatabaseContext context, OVEditingContext editingContext) {
        DatabaseDriver driver = new DatabaseDriver();
        OVDatabaseChannel channel = new OVDatabaseChannel(context);
        driver.run("the channel is registered and opened by the context", () -> {
            check(channel.databaseContext() == context, "the channel's context");
            check(channel.adaptorChannel() instanceof OVAdaptorChannel, "the adaptor channel " + channel.adaptorChannel());
            check(!context.hasBusyChannels(), "busy channels before the select");
            context.registerChannel(channel);
            KSArray registered = (KSArray) context.registeredChannels();
            equal(1, registered.count(), "registered channels");
            check(registered.objectAtIndex(0) == channel, "the registered channel");
            check(context.availableChannel() == channel, "availableChannel gave " + context.availableChannel());
        });
        driver.run("fetchObject answers each row, then null", () -> {
            OVEntity entity = (OVEntity) ((OVDatabase) context.database()).entityNamed("Department");
            check(!channel.isFetchInProgress(), "a fetch in progress before the select");
            channel.setCurrentEntity(entity);
            channel.setCurrentEditingContext(editingContext);
            channel.selectObjectsWithFetchSpecification(fetchOf("Department"), editingContext);
            check(channel.isFetchInProgress(), "no fetch in progress after the select");
            check(context.hasBusyChannels(), "the context has no busy channel while it fetches");
            int rows = 0;
            for (Object fetched = channel.fetchObject(); fetched != null; fetched = channel.fetchObject()) {
                ++rows;
                check(editingContext.globalIDForObject(fetched) != null, "row " + rows + " is not in the editing context");
            }
            equal(10, rows, "the rows fetched");
            check(!channel.isFetchInProgress(), "a fetch in progress after the last row");
            equal(null, channel.fetchObject(), "fetchObject once the fetch ended");
        });
        driver.run("cancelFetch ends a fetch after its first row", () -> {
            channel.selectObjectsWithFetchSpecification(fetchOf("Department"), editingContext);
            check(channel.fetchObject() != null, "no first row");
            check(channel.isFetchInProgress(), "no fetch in progress after the first row");
            channel.cancelFetch();
            check(!channel.isFetchInProgress(), "a fetch in progress after cancelFetch");
            equal(null, channel.fetchObject(), "fetchObject after cancelFetch");
        });
        driver.run("the locking and refreshing flags both ways", () -> {
            for (boolean flag : new boolean[] {true, false}) {
                channel.setIsLocking(flag);
                equal(flag, channel.isLocking(), "isLocking");
                channel.setIsRefreshingObjects(flag);
                equal(flag, channel.isRefreshingObjects(), "isRefreshingObjects");
            }
        });
        SelectRefusingDelegate refusing = new SelectRefusingDelegate();
        driver.run("a Java channel delegate refusing the select", () -> {
            channel.setDelegate(refusing);
            check(channel.delegate() == refusing, "the channel's delegate is " + channel.delegate());
            channel.selectObjectsWithFetchSpecification(fetchOf("Customer"), editingContext);
            equal(1, refusing.asked, "the delegate's questions");
            check(!channel.isFetchInProgress(), "a refused select left a fetch in progress");
            equal(null, channel.fetchObject(), "fetchObject after the refused select");
        });
        channel.setDelegate(null);
        context.unregisterChannel(channel);
        return driver.answer();
    }

    /**
     * A Java delegate of the context answers one fetch of the employees with
     * no objects and lets the next go on; one without those methods lets
     * the fetch of the customers go on.
     */
    public static String runContextDelegate(OVDatabaseContext context, OVEditingContext editingContext) {
        DatabaseDriver driver = new DatabaseDriver();
        FetchAnsweringDelegate answering = new FetchAnsweringDelegate();
        driver.run("the delegate's empty answer is the fetch's result", () -> {
            context.setDelegate(answering);
            check(context.delegate() == answering, "the context's delegate is " + context.delegate());
            equal(0, editingContext.objectsWithFetchSpecification(fetchOf("Employee")).count(), "the answered fetch");
            equal(1, answering.asked, "the delegate's questions");
        });
        driver.run("a null answer lets the fetch go on", () -> {
            equal(10, editingContext.objectsWithFetchSpecification(fetchOf("Employee")).count(), "the employees");
            equal(2, answering.asked, "the delegate's questions");
        });
        QuietDelegate quiet = new QuietDelegate();
        driver.run("a delegate without the messages lets fetches go on", () -> {
            context.setDelegate(quiet);
            check(context.delegate() == quiet, "the context's delegate is " + context.delegate());
            equal(2, editingContext.objectsWithFetchSpecification(fetchOf("Customer")).count(), "the customers");
            equal(0, quiet.told, "the quiet delegate was sent a message");
        });
        context.setDelegate(null);
        return driver.answer();
    }

    /** Snapshots recorded on the database, and the context refusing one outside a transaction. */
    public static String runDatabaseSnapshots(OVDatabase database, OVDatabaseContext context) {
        DatabaseDriver driver = new DatabaseDriver();
        OVKeyGlobalID first = gid("Department", 1);
        driver.run("recordSnapshotForGlobalID on the database", () -> {
            KSMutableDictionary snapshot = row("Recorded");
            database.recordSnapshotForGlobalID(snapshot, first);
            check(database.snapshotForGlobalID(first) == snapshot, "the database's snapshot");
            equal("Recorded", nameOf(context.snapshotForGlobalID(first)), "the context reads the database's");
            equal(null, context.localSnapshotForGlobalID(first), "the context's own");
        });
        driver.run("the context refuses to record outside a transaction", () -> {
            throwsKSException("KSInvalidArgumentException",
                              () -> context.recordSnapshotForGlobalID(row("Refused"), gid("Department", 2)),
                              "recordSnapshotForGlobalID on the context");
            equal(null, database.snapshotForGlobalID(gid("Department", 2)), "the database got the refused one");
        });
        driver.run("snapshotForSourceGlobalID answers the recorded global IDs", () -> {
            KSMutableArray members = new KSMutableArray();
            members.addObject(gid("Employee", 1));
            database.recordSnapshotForSourceGlobalID(members, first, "employees");
            check(database.snapshotForSourceGlobalID(first, "employees") == members, "the to-many snapshot");
            equal(null, database.snapshotForSourceGlobalID(first, "projects"), "another relationship's");
        });
        driver.run("forgetAllSnapshots forgets both kinds", () -> {
            database.forgetAllSnapshots();
            equal(null, database.snapshotForGlobalID(first), "the snapshot");
            equal(null, database.snapshotForSourceGlobalID(first, "employees"), "the to-many snapshot");
        });
        return driver.answer();
    }

    /** Inside a transaction the context records into its own layer, not the database. */
    public static String runContextSnapshots(OVDatabase database, OVDatabaseContext context) {
        DatabaseDriver driver = new DatabaseDriver();
        driver.run("recordSnapshotForGlobalID on the context", () -> {
            OVKeyGlobalID second = gid("Department", 2);
            KSMutableDictionary snapshot = row("Layered");
            context.recordSnapshotForGlobalID(snapshot, second);
            check(context.localSnapshotForGlobalID(second) == snapshot, "the context's own snapshot");
            check(context.snapshotForGlobalID(second) == snapshot, "the context's snapshot");
            equal(null, database.snapshotForGlobalID(second), "the database's");
        });
        return driver.answer();
    }

    /**
     * The two lock questions (on the context the test program hands over),
     * the update strategy, and a Java subclass's overrides reached by the
     * editing context's sends.
     */
    public static String runContextMethods(OVDatabaseContext context, OVEditingContext editingContext) {
        DatabaseDriver driver = new DatabaseDriver();
        driver.run("a registered lock answers both questions", () -> {
            OVGlobalID locked = gid("Department", 3);
            check(!context.isObjectLockedWithGlobalID(locked), "locked before registering");
            context.registerLockedObjectWithGlobalID(locked);
            check(context.isObjectLockedWithGlobalID(locked), "the one-argument question");
            check(context.isObjectLockedWithGlobalID(locked, editingContext), "the two-argument question");
            context.forgetAllLocks();
            check(!context.isObjectLockedWithGlobalID(locked, editingContext), "locked after forgetAllLocks");
        });
        driver.run("the ownership questions", () -> {
            check(context.ownsGlobalID(gid("Department", 1)), "ownsGlobalID of a Company global ID");
            check(!context.ownsGlobalID(gid("Nobody", 1)), "ownsGlobalID of an unknown entity's");
            check(context.handlesFetchSpecification(fetchOf("Employee")), "handlesFetchSpecification");
        });
        driver.run("an update strategy that names none, bit for bit", () -> {
            int before = context.updateStrategy();
            for (int strategy : new int[] {77, -1, Integer.MIN_VALUE}) {
                context.setUpdateStrategy(strategy);
                equal(strategy, context.updateStrategy(), "the strategy back");
            }
            context.setUpdateStrategy(before);
        });
        return driver.answer();
    }

    /** The one-argument and the two-argument lock questions' answers, "true,false" say. */
    public static String lockAnswers(OVDatabaseContext context, OVEditingContext editingContext) {
        OVGlobalID probe = gid("Department", 4);
        return context.isObjectLockedWithGlobalID(probe) + "," + context.isObjectLockedWithGlobalID(probe, editingContext);
    }

    /** Leaves the update strategy at strategy, for the test program to read. */
    public static void setUpdateStrategy(OVDatabaseContext context, int strategy) {
        context.setUpdateStrategy(strategy);
    }

    /** An editing context over a Java subclass of the context: its sends reach the overrides. */
    public static String runOverrides(OVDatabase database) {
        DatabaseDriver driver = new DatabaseDriver();
        CountingContext context = new CountingContext(database);
        OVEditingContext editingContext = new OVEditingContext(context);
        driver.run("objectsWithFetchSpecification", () -> {
            equal(10, editingContext.objectsWithFetchSpecification(fetchOf("Department")).count(), "the departments");
            equal(1, context.fetches, "the override's calls");
        });
        driver.run("faultForRawRow", () -> {
            KSMutableDictionary raw = new KSMutableDictionary();
            raw.setObjectForKey(5, "deptID");
            Object object = editingContext.faultForRawRow(raw, "Department");
            check(object != null, "no object for the raw row");
            equal(gid("Department", 5), editingContext.globalIDForObject(object), "the object's global ID");
            equal(1, context.rawRows, "the override's calls");
        });
        driver.run("isObjectLockedWithGlobalID", () -> {
            check(!editingContext.isObjectLockedWithGlobalID(gid("Department", 5), editingContext), "locked");
            equal(1, context.lockQuestions, "the override's calls");
        });
        return driver.answer();
    }

    /** Registers FreshContext, which has no runtime class until now, as the context class. */
    public static String registerFreshContext() {
        DatabaseDriver driver = new DatabaseDriver();
        driver.run("setContextClassToRegister with a class the runtime lacks", () -> {
            OVDatabaseContext.setContextClassToRegister(FreshContext.class);
            equal(FreshContext.class, OVDatabaseContext.contextClassToRegister(), "the class back");
        });
        return driver.answer();
    }

    /**
     * Both data source constructors (a null fetch specification name and a
     * missing one), qualifying by a relationship and the detail data source.
     */
    public static String runDataSources(OVDatabaseContext context, OVEditingContext editingContext) {
        DatabaseDriver driver = new DatabaseDriver();
        driver.run("the three-argument constructor with a null name", () -> {
            OVDatabaseDataSource employees = new OVDatabaseDataSource(editingContext, "Employee", null);
            equal(null, employees.fetchSpecificationName(), "the name");
            equal("Employee", ((OVFetchSpecification) employees.fetchSpecification()).entityName(), "the fetch's entity");
            check(employees.isFetchEnabled(), "fetching is off");
            equal(10, employees.fetchObjects().count(), "the employees");
        });
        driver.run("the three-argument constructor with a missing name", () -> {
            throwsKSException("KSObjectNotAvailableException",
                              () -> new OVDatabaseDataSource(editingContext, "Employee", "missing"), "a missing name");
        });
        driver.run("the two-argument constructor", () -> {
            OVDatabaseDataSource departments = new OVDatabaseDataSource(editingContext, "Department");
            equal("Department", ((OVEntity) departments.entity()).valueForKey("name"), "the entity");
            check(departments.databaseContext() == context, "the context is " + departments.databaseContext());
            equal(null, departments.fetchSpecificationName(), "the name");
            departments.setFetchEnabled(false);
            check(!departments.isFetchEnabled(), "fetching is on");
            equal(0, departments.fetchObjects().count(), "a fetch while fetching is off");
        });
        driver.run("qualifyWithRelationshipKey and dataSourceQualifiedByKey", () -> {
            OVDatabaseDataSource departments = new OVDatabaseDataSource(editingContext, "Department");
            Object second = named(departments.fetchObjects(), "name", "Department 2");
            check(second != null, "no department 2");
            OVDatabaseDataSource employees = new OVDatabaseDataSource(editingContext, "Employee");
            employees.setFetchEnabled(false);
            employees.qualifyWithRelationshipKey("employees", second);
            check(employees.isFetchEnabled(), "fetching stays off after qualifying");
            KSArray staff = employees.fetchObjects();
            equal(1, staff.count(), "the department's employees");
            equal("Employee 2", ((brisen.amberlin.keelson.KSObject) staff.objectAtIndex(0)).valueForKey("name"),
                  "the employee");
            Object detail = departments.dataSourceQualifiedByKey("employees");
            check(detail instanceof OVDetailDataSource, "the detail data source " + detail);
            equal("employees", ((OVDetailDataSource) detail).detailKey(), "its key");
        });
        return driver.answer();
    }

    /** A database operation's operator and parts, and the fault handlers. */
    public static String runOperationsAndHandlers(OVDatabaseContext context, OVEditingContext editingContext) {
        DatabaseDriver driver = new DatabaseDriver();
        OVDatabase database = (OVDatabase) context.database();
        OVEntity entity = (OVEntity) database.entityNamed("Department");
        OVKeyGlobalID first = gid("Department", 1);
        driver.run("a database operation's operator that names none", () -> {
            Object object = editingContext.faultForGlobalID(first, editingContext);
            OVDatabaseOperation operation = new OVDatabaseOperation(first, object, entity);
            check(operation.globalID() == first && operation.object() == object && operation.entity() == entity,
                  "the operation's parts");
            equal(0, operation.databaseOperator(), "a new operation's operator");
            operation.setDatabaseOperator(77);
            equal(77, operation.databaseOperator(), "the operator back");
            operation.setDatabaseOperator(-1);
            equal(-1, operation.databaseOperator(), "a negative operator back");
        });
        driver.run("a database operation's rows and adaptor operations", () -> {
            OVDatabaseOperation operation = new OVDatabaseOperation(first, null, entity);
            KSMutableDictionary snapshot = row("Old");
            KSMutableDictionary changed = row("New");
            operation.setDBSnapshot(snapshot);
            operation.setNewRow(changed);
            check(operation.dbSnapshot() == snapshot && operation.newRow() == changed, "the rows back");
            equal("New", ((KSMutableDictionary) operation.rowDiffs()).objectForKey("name"), "the changed value");
            OVAdaptorOperation adaptorOperation = new OVAdaptorOperation(entity);
            operation.addAdaptorOperation(adaptorOperation);
            equal(1, ((KSArray) operation.adaptorOperations()).count(), "adaptor operations after adding");
            operation.removeAdaptorOperation(adaptorOperation);
            equal(null, operation.adaptorOperations(), "adaptor operations after removing the last");
            KSMutableArray members = new KSMutableArray();
            operation.recordToManySnapshot(members, "employees");
            check(((KSMutableDictionary) operation.toManySnapshots()).objectForKey("employees") == members,
                  "the to-many snapshot");
        });
        driver.run("the fault handlers' parts", () -> {
            OVAccessFaultHandler one = new OVAccessFaultHandler(first, context, editingContext);
            equal(first, one.globalID(), "the to-one handler's global ID, a copy");
            check(one.databaseContext() == context && one.editingContext() == editingContext,
                  "the to-one handler's contexts");
            OVAccessArrayFaultHandler many = new OVAccessArrayFaultHandler(first, "employees", context, editingContext);
            equal(first, many.sourceGlobalID(), "the to-many handler's source global ID, a copy");
            check(many.databaseContext() == context && many.editingContext() == editingContext,
                  "the to-many handler's contexts");
            equal("employees", many.relationshipName(), "the relationship");
        });
        driver.run("linkAfterHandler links and stamps a generation bit for bit", () -> {
            OVAccessFaultHandler one = new OVAccessFaultHandler(first, context, editingContext);
            OVAccessArrayFaultHandler many = new OVAccessArrayFaultHandler(first, "employees", context, editingContext);
            many.linkAfterHandler(one, Integer.MIN_VALUE);
            check(one.next() == many && many.previous() == one, "the links");
            equal(Integer.MIN_VALUE, many.generation(), "the generation");
        });
        return driver.answer();
    }

    /** The generation of handler, as Java reads it. */
    public static int generationOf(OVAccessGenericFaultHandler handler) {
        return handler.generation();
    }

    /** Links handler after previous with generation. */
    public static void link(OVAccessGenericFaultHandler handler, OVAccessGenericFaultHandler previous, int generation) {
        handler.linkAfterHandler(previous, generation);
    }

    /** One thread's fetches: the departments and the employees through its editing context, rounds times. */
    private static void fetchRounds(OVEditingContext editingContext, int rounds, String who) throws Failure {
        for (int i = 0; i < rounds; ++i) {
            equal(10, editingContext.objectsWithFetchSpecification(fetchOf("Department")).count(),
                  who + " round " + i + ": the departments");
            equal(10, editingContext.objectsWithFetchSpecification(fetchOf("Employee")).count(),
                  who + " round " + i + ": the employees");
        }
    }

    /**
     * Two Java threads fetching at once, each through its own editing
     * context (of one coordinator). One round runs on the calling thread
     * first, so that the classes load there: the machine orders its class
     * loading with locks the sanitizer cannot see.
     */
    public static String runThreads(OVEditingContext first, OVEditingContext second, int rounds) throws Exception {
        DatabaseDriver driver = new DatabaseDriver();
        driver.run("a round on the calling thread", () -> fetchRounds(first, 1, "the calling thread"));
        OVEditingContext[] contexts = {first, second};
        driver.runOnThreads(contexts.length, index -> fetchRounds(contexts[index], rounds, "thread " + index));
        return driver.answer();
    }
}
