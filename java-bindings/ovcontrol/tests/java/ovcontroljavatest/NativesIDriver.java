package ovcontroljavatest;

import brisen.amberlin.keelson.KSArray;
import brisen.amberlin.keelson.KSException;
import brisen.amberlin.keelson.KSMutableArray;
import brisen.amberlin.keelson.KSMutableDictionary;
import brisen.amberlin.keelson.KSSelector;
import brisen.amberlin.ovcontrol.OVAndQualifier;
import brisen.amberlin.ovcontrol.OVClassDescription;
import brisen.amberlin.ovcontrol.OVCustomObject;
import brisen.amberlin.ovcontrol.OVEditingContext;
import brisen.amberlin.ovcontrol.OVFetchSpecification;
import brisen.amberlin.ovcontrol.OVGenericRecord;
import brisen.amberlin.ovcontrol.OVKeyGlobalID;
import brisen.amberlin.ovcontrol.OVKeyValueQualifier;
import brisen.amberlin.ovcontrol.OVObjectStoreCoordinator;
import brisen.amberlin.ovcontrol.OVQualifier;
import brisen.amberlin.ovcontrol.OVSortOrdering;
import brisen.amberlin.ovcontrol.OVTemporaryGlobalID;
import drivercases.DriverCases;
import java.util.List;

/**
 * The generated natives of the editing context, the coordinator and the
 * global IDs, the qualifiers, fetch specifications and sort orderings,
 * generic records and custom objects, used from Java; answers
 * "N passed, M failed" followed by a line per failure.
 */
public final class NativesIDriver extends DriverCases {
    private NativesIDriver() {
    }

    private static KSSelector selector(String name, int arguments) {
        Class<?>[] types = new Class<?>[arguments];
        java.util.Arrays.fill(types, Object.class);
        return new KSSelector(name, types);
    }

    private static OVGenericRecord record(OVClassDescription description, String name, int age) {
        OVGenericRecord record = new OVGenericRecord(null, description, null);
        record.takeValueForKey(name, "name");
        record.takeValueForKey(age, "age");
        return record;
    }

    // Runs before anything of the driver makes an editing context or a coordinator.
    private void classWide() {
        run("the class-wide natives before any context or coordinator", () -> {
            OVObjectStoreCoordinator coordinator = OVObjectStoreCoordinator.defaultCoordinator();
            check(coordinator != null, "the default coordinator is made on first use");
            check(OVObjectStoreCoordinator.defaultCoordinator() == coordinator, "one default coordinator");
            check(OVEditingContext.defaultParentObjectStore() == coordinator, "the default parent is the default coordinator");
            check(OVEditingContext.substitutionEditingContext() == null, "no substitution context yet");
            boolean retains = OVEditingContext.instancesRetainRegisteredObjects();
            for (boolean flag : new boolean[] {!retains, retains}) {
                OVEditingContext.setInstancesRetainRegisteredObjects(flag);
                equal(flag, OVEditingContext.instancesRetainRegisteredObjects(), "instancesRetainRegisteredObjects");
            }
            boolean relative = OVEditingContext.usesContextRelativeEncoding();
            for (boolean flag : new boolean[] {!relative, relative}) {
                OVEditingContext.setUsesContextRelativeEncoding(flag);
                equal(flag, OVEditingContext.usesContextRelativeEncoding(), "usesContextRelativeEncoding");
            }
        });
    }

    private void editingContext() {
        run("a Java override of the fetch reaches the context's own through the native", () -> {
            FetchingContext context = new FetchingContext();
            FetchDelegate delegate = new FetchDelegate(array("found"));
            context.setDelegate(delegate);
            OVFetchSpecification fetch = new OVFetchSpecification("Person", null, null);
            KSArray found = context.objectsWithFetchSpecification(fetch);
            equal(1, context.fetches, "the one-argument override ran once");
            equal(1, context.contextFetches, "the context's own fetch sent the two-argument message as usual");
            equal(1, delegate.asked, "the delegate was asked");
            check(found != null && found.count() == 1 && "found".equals(found.objectAtIndex(0)), "the delegate's answer: " + found);
            context.setDelegate(null);
        });
        run("a plain Java delegate and message handler come back as the very same objects; null clears them", () -> {
            OVEditingContext context = new OVEditingContext();
            check(context.delegate() == null, "no delegate at first");
            FetchDelegate delegate = new FetchDelegate(array());
            context.setDelegate(delegate);
            check(context.delegate() == delegate, "the same Java object: " + context.delegate());
            context.setDelegate(null);
            check(context.delegate() == null, "null cleared the delegate");
            Object handler = new FetchDelegate(array());
            context.setMessageHandler(handler);
            check(context.messageHandler() == handler, "the same message handler");
            context.setMessageHandler(delegate);
            check(context.messageHandler() == delegate, "a replaced message handler");
            context.setMessageHandler(null);
            check(context.messageHandler() == null, "null cleared the message handler");
        });
        run("a plain Java editor stays an editor until it is removed", () -> {
            OVEditingContext context = new OVEditingContext();
            FetchDelegate first = new FetchDelegate(array());
            FetchDelegate second = new FetchDelegate(array());
            context.addEditor(first);
            context.addEditor(second);
            KSArray editors = context.editors();
            check(editors.count() == 2 && editors.objectAtIndex(0) == first && editors.objectAtIndex(1) == second,
                    "both editors, in order");
            context.removeEditor(first);
            editors = context.editors();
            check(editors.count() == 1 && editors.objectAtIndex(0) == second, "the first removed");
            context.removeEditor(second);
            equal(0, context.editors().count(), "none left");
        });
        run("two locks and two unlocks: only the second unlock processes the changes", () -> {
            FetchingContext context = new FetchingContext();
            context.lock();
            context.lock();
            context.insertObject(new TrackedObject());
            int before = context.processed;
            context.unlock();
            equal(before, context.processed, "the first unlock leaves the changes");
            context.unlock();
            check(context.processed > before, "the outermost unlock processed them");
        });
        run("undo from Java reverts an insertion, redo brings it back", () -> {
            OVEditingContext context = new OVEditingContext();
            TrackedObject object = new TrackedObject();
            context.insertObject(object);
            context.processRecentChanges();
            equal(1, context.insertedObjects().count(), "inserted");
            context.undo();
            context.processRecentChanges();
            equal(0, context.insertedObjects().count(), "undone");
            context.redo();
            context.processRecentChanges();
            equal(1, context.insertedObjects().count(), "redone");
            check(context.insertedObjects().objectAtIndex(0) == object, "the same object back");
        });
        run("boolean settings of a context round-trip", () -> {
            OVEditingContext context = new OVEditingContext();
            for (boolean flag : new boolean[] {true, false}) {
                context.setPropagatesDeletesAtEndOfEvent(flag);
                equal(flag, context.propagatesDeletesAtEndOfEvent(), "propagatesDeletesAtEndOfEvent");
                context.setStopsValidationAfterFirstError(flag);
                equal(flag, context.stopsValidationAfterFirstError(), "stopsValidationAfterFirstError");
                context.setLocksObjectsBeforeFirstModification(flag);
                equal(flag, context.locksObjectsBeforeFirstModification(), "locksObjectsBeforeFirstModification");
                context.setInvalidatesObjectsWhenFreed(flag);
                equal(flag, context.invalidatesObjectsWhenFreed(), "invalidatesObjectsWhenFreed");
            }
        });
    }

    private void globalIDs() {
        OVKeyGlobalID one = OVKeyGlobalID.globalIDWithEntityName("Person", new Object[] {1, "two", 3});
        OVKeyGlobalID same = OVKeyGlobalID.globalIDWithEntityName("Person", new Object[] {1, "two", 3});
        run("key global IDs: equality, hash and key count", () -> {
            check(one != same, "two Java objects");
            check(one.equals(same) && same.equals(one), "equal key values are equal");
            equal(one.hashCode(), same.hashCode(), "one hash");
            equal(3, one.keyCount(), "keyCount");
            equal("Person", one.entityName(), "entityName");
            equal(3, one.keyValuesArray().count(), "keyValuesArray");
            check(!one.equals(null), "null is not equal");
            check(!one.equals("Person"), "another kind is not equal");
            check(!one.equals(new OVTemporaryGlobalID()), "a temporary ID is not equal");
            check(!one.equals(OVKeyGlobalID.globalIDWithEntityName("Person", new Object[] {1, "two", 4})), "other keys");
        });
        run("isTemporary follows the runtime class", () -> {
            check(new OVTemporaryGlobalID().isTemporary(), "a temporary ID");
            check(!one.isTemporary(), "a key global ID, through OVGlobalID's native");
        });
        run("the coordinator owns no store for an unknown identifier", () -> {
            OVObjectStoreCoordinator coordinator = new OVObjectStoreCoordinator();
            check(coordinator.objectStoreForGlobalID(one) == null, "no store");
            check(coordinator.objectStoreForGlobalID(one) == null, "still none after the request for one");
            equal(0, coordinator.cooperatingObjectStores().count(), "no cooperating stores");
        });
        run("a native on a Java object that stands for no runtime object throws KSException", () -> {
            Throwable failure = thrown(() -> new EmptyGlobalID().keyCount());
            check(failure instanceof KSException, "KSException: " + failure);
            equal("KSInternalInconsistencyException", ((KSException) failure).name(), "its name");
        });
    }

    private void qualifiers() {
        OVClassDescription description = new OVClassDescription();
        run("a parsed qualifier evaluates generic records", () -> {
            OVQualifier qualifier = OVQualifier.qualifierWithQualifierFormat("name like 'a*' and age > %@", array(30));
            check(qualifier instanceof OVAndQualifier, "an and qualifier: " + qualifier);
            OVAndQualifier and = (OVAndQualifier) qualifier;
            equal(2, and.qualifiers().count(), "two parts");
            Object[][] cases = {{"anna", 31, true}, {"anna", 30, false}, {"bert", 40, false}, {"al", 99, true}};
            for (Object[] each : cases) {
                OVGenericRecord record = record(description, (String) each[0], (Integer) each[1]);
                equal(each[2], and.evaluateWithObject(record), "evaluate " + each[0] + " " + each[1]);
            }
            KSMutableArray records = array(record(description, "anna", 31), record(description, "bert", 40),
                    record(description, "abe", 50));
            KSArray filtered = OVQualifier.filteredArrayWithQualifier(records, and);
            equal(2, filtered.count(), "a new filtered array");
            equal(3, records.count(), "its argument unchanged");
            OVQualifier.filterArrayWithQualifier(records, and);
            equal(2, records.count(), "filtered in place");
            equal("abe", ((OVGenericRecord) records.objectAtIndex(1)).valueForKey("name"), "the kept order");
        });
        run("qualifierWithBindings passes its boolean", () -> {
            OVKeyValueQualifier qualifier = (OVKeyValueQualifier) OVQualifier.qualifierWithQualifierFormat("name = $who", null);
            equal("name", qualifier.key(), "key");
            equal(1, qualifier.bindingKeys().count(), "one binding key");
            KSMutableDictionary bindings = new KSMutableDictionary();
            check(qualifier.qualifierWithBindings(bindings, false) == null, "a missing variable is dropped when not all are required");
            Throwable failure = thrown(() -> qualifier.qualifierWithBindings(bindings, true));
            check(failure instanceof KSException, "a missing variable raises when all are required: " + failure);
            bindings.setObjectForKey("anna", "who");
            OVKeyValueQualifier bound = (OVKeyValueQualifier) qualifier.qualifierWithBindings(bindings, true);
            equal("anna", bound.value(), "the bound value");
            equal("isEqualTo:", bound.selector().name(), "the operator");
        });
        run("validateKeysWithRootClassDescription answers its throwable", () -> {
            check(new OVAndQualifier(array()).validateKeysWithRootClassDescription(description) == null, "no keys, no failure");
            OVKeyValueQualifier qualifier = new OVKeyValueQualifier("name", selector("isEqualTo", 1), "anna");
            Throwable failure = qualifier.validateKeysWithRootClassDescription(description);
            check(failure != null, "an unknown key answers a throwable");
        });
        run("operator tables", () -> {
            equal("isLike:", OVQualifier.operatorSelectorForString("like").name(), "like");
            check(OVQualifier.operatorSelectorForString("resembles") == null, "an unknown operator is null");
            equal("<>", OVQualifier.stringForOperatorSelector(selector("isNotEqualTo", 1)), "isNotEqualTo:");
            KSArray all = OVQualifier.allQualifierOperators();
            KSArray relational = OVQualifier.relationalQualifierOperators();
            check(all.count() > relational.count() && relational.count() > 0, all.count() + " and " + relational.count());
            boolean like = false;
            for (int i = 0; i < all.count(); ++i) {
                like |= "like".equals(all.objectAtIndex(i));
            }
            check(like, "like among all operators");
        });
        run("a null or empty format answers null", () -> {
            check(OVQualifier.qualifierWithQualifierFormat(null, null) == null, "null");
            check(OVQualifier.qualifierWithQualifierFormat("", null) == null, "empty");
            check(thrown(() -> OVQualifier.qualifierWithQualifierFormat("name ===", null)) instanceof KSException,
                    "a format the parser rejects throws");
        });
    }

    private void fetchSpecifications() {
        run("fetch limits pass their 32 bits", () -> {
            OVFetchSpecification fetch = new OVFetchSpecification();
            for (int limit : new int[] {0, 7, -1, Integer.MIN_VALUE}) {
                fetch.setFetchLimit(limit);
                equal(limit, fetch.fetchLimit(), "fetchLimit");
            }
        });
        run("every boolean setting round-trips", () -> {
            OVFetchSpecification fetch = new OVFetchSpecification();
            for (boolean flag : new boolean[] {true, false, true}) {
                fetch.setUsesDistinct(flag);
                fetch.setIsDeep(flag);
                fetch.setLocksObjects(flag);
                fetch.setRefreshesRefetchedObjects(flag);
                fetch.setPromptsAfterFetchLimit(flag);
                fetch.setRequiresAllQualifierBindingVariables(flag);
                fetch.setFetchesRawRows(flag);
                boolean[] read = {fetch.usesDistinct(), fetch.isDeep(), fetch.locksObjects(), fetch.refreshesRefetchedObjects(),
                    fetch.promptsAfterFetchLimit(), fetch.requiresAllQualifierBindingVariables(), fetch.fetchesRawRows()};
                for (int i = 0; i < read.length; ++i) {
                    equal(flag, read[i], "setting " + i);
                }
            }
        });
        run("the six-argument constructor takes distinct and deep from their places", () -> {
            for (boolean[] flags : new boolean[][] {{true, false}, {false, true}}) {
                OVFetchSpecification fetch = new OVFetchSpecification("Person", null, null, flags[0], flags[1], null);
                equal(flags[0], fetch.usesDistinct(), "usesDistinct");
                equal(flags[1], fetch.isDeep(), "isDeep");
                equal("Person", fetch.entityName(), "entityName");
            }
        });
        run("settings of objects and strings", () -> {
            OVFetchSpecification fetch = new OVFetchSpecification();
            fetch.setEntityName("Person");
            equal("Person", fetch.entityName(), "entityName");
            OVQualifier qualifier = OVQualifier.qualifierWithQualifierFormat("age > 3", null);
            fetch.setQualifier(qualifier);
            check(fetch.qualifier() == qualifier, "qualifier");
            fetch.setSortOrderings(array(new OVSortOrdering("age", selector("compareAscending", 1))));
            equal(1, fetch.sortOrderings().count(), "sortOrderings");
            fetch.setPrefetchingRelationshipKeyPaths(array("owner"));
            equal("owner", fetch.prefetchingRelationshipKeyPaths().objectAtIndex(0), "prefetching key paths");
            fetch.setRawRowKeyPaths(array("name", "age"));
            equal(2, fetch.rawRowKeyPaths().count(), "raw row key paths");
            KSMutableDictionary hints = new KSMutableDictionary();
            hints.setObjectForKey("x", "hint");
            fetch.setHints(hints);
            equal("x", fetch.hints().objectForKey("hint"), "hints");
        });
        run("a fetch specification without variables answers itself for bindings", () -> {
            OVFetchSpecification fetch = new OVFetchSpecification("Person", null, null);
            check(fetch.fetchSpecificationWithQualifierBindings(new KSMutableDictionary()) == fetch, "this");
        });
        run("sort orderings sort in place and into a new array", () -> {
            KSSelector ascending = selector("compareAscending", 1);
            OVSortOrdering byAge = OVSortOrdering.sortOrderingWithKey("age", ascending);
            equal("age", byAge.key(), "key");
            equal("compareAscending:", byAge.selector().name(), "selector");
            OVClassDescription description = new OVClassDescription();
            KSMutableArray records = array(record(description, "c", 30), record(description, "a", 10), record(description, "b", 20));
            KSArray orderings = array(byAge);
            KSArray sorted = OVSortOrdering.sortedArrayUsingKeyOrderArray(records, orderings);
            equal("c", ((OVGenericRecord) records.objectAtIndex(0)).valueForKey("name"), "the argument unchanged");
            OVSortOrdering.sortArrayUsingKeyOrderArray(records, orderings);
            for (int i = 0; i < 3; ++i) {
                Object expected = new String[] {"a", "b", "c"}[i];
                equal(expected, ((OVGenericRecord) sorted.objectAtIndex(i)).valueForKey("name"), "sorted " + i);
                equal(expected, ((OVGenericRecord) records.objectAtIndex(i)).valueForKey("name"), "in place " + i);
            }
        });
    }

    private void genericRecords() {
        OVClassDescription description = new OVClassDescription();
        run("null for a key removes its entry", () -> {
            OVGenericRecord record = record(description, "anna", 31);
            record.takeValueForKey(null, "name");
            check(record.valueForKey("name") == null, "no name");
            equal(31, record.valueForKey("age"), "the other key kept");
        });
        run("userPresentableDescription through valueForKey", () -> {
            OVGenericRecord record = record(description, "anna", 31);
            String text = record.userPresentableDescription();
            check(text != null, "a description");
            equal(text, record.valueForKey("userPresentableDescription"), "the same through the key");
        });
        run("class-wide answers and nil answers", () -> {
            check(OVGenericRecord.accessInstanceVariablesDirectly(), "accessInstanceVariablesDirectly");
            check(OVGenericRecord.useStoredAccessor(), "useStoredAccessor");
            check(OVCustomObject.accessInstanceVariablesDirectly(), "custom objects' accessInstanceVariablesDirectly");
            check(OVCustomObject.useStoredAccessor(), "custom objects' useStoredAccessor");
            OVGenericRecord record = record(description, "anna", 31);
            check(record.entityName() == null, "no entity name");
            check(record.inverseForRelationshipKey("owner") == null, "no inverse");
            check(record.classDescriptionForDestinationKey("owner") == null, "no destination");
            check(record.editingContext() == null, "no editing context");
            check(record.classDescription() == description, "the record's description");
        });
        run("an override of valueForKey reaches the record's dictionary once", () -> {
            CountingRecord record = new CountingRecord(description);
            record.takeValueForKey("anna", "name");
            equal("anna", record.valueForKey("name"), "the value");
            equal(1, record.reads, "one call of the override");
            equal("anna", record.valueForKeyPath("name"), "through a key path");
            equal(2, record.reads, "the runtime's key path sent valueForKey: to the override once");
        });
        run("bad input on generic records", () -> {
            Throwable failure = thrown(() -> new OVGenericRecord(null, null, null));
            check(failure instanceof KSException, "a record without a class description throws: " + failure);
            equal("KSInternalInconsistencyException", ((KSException) failure).name(), "its name");
            OVGenericRecord record = record(description, "anna", 31);
            check(record.valueForKey(null) == null, "a null key reads nothing");
            for (Object value : new Object[] {"x", null}) {
                Throwable refused = thrown(() -> record.takeValueForKey(value, null));
                check(refused instanceof KSException, "a null key is refused: " + refused);
                equal("KSInvalidArgumentException", ((KSException) refused).name(), "its name");
            }
            equal("anna", record.valueForKey("name"), "the record unchanged");
        });
    }

    private void customObjects() {
        run("null arguments to the constructor", () -> {
            OVCustomObject object = new OVCustomObject(null, null, null);
            check(object.editingContext() == null, "no context kept");
            check(new TrackedObject().classDescription() == null, "no description registered for the subclass");
        });
        run("an override of takeValueForKey sets through the accessor once", () -> {
            TrackedObject object = new TrackedObject();
            object.takeValueForKey("boss", "title");
            equal(1, object.overrides, "the override ran once");
            equal(1, object.sets, "the accessor ran once");
            equal("boss", object.title(), "the value");
            equal("boss", object.valueForKey("title"), "read back");
            equal("boss", object.storedValueForKey("title"), "read back stored");
        });
    }

    // Every case but the class-wide one: each works on an editing context and
    // objects it makes itself, so two threads may run them at once.
    private void ownObjects() {
        editingContext();
        globalIDs();
        qualifiers();
        fetchSpecifications();
        genericRecords();
        customObjects();
    }

    /**
     * The cases of objects of their own, for the thread test: adds the
     * failures to the list and answers how many passed. classWide stays
     * out: it flips the editing contexts' process-wide switches, which the
     * other thread's contexts read.
     */
    static int runOwnObjects(List<String> failures) {
        NativesIDriver driver = new NativesIDriver();
        driver.ownObjects();
        failures.addAll(driver.failures);
        return driver.passed;
    }

    /** Runs every case; the class-wide ones first, before any context exists. */
    public static String runAll() {
        NativesIDriver driver = new NativesIDriver();
        driver.classWide();
        driver.ownObjects();
        return driver.answer();
    }
}
