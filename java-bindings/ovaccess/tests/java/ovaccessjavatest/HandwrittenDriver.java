package ovaccessjavatest;

import brisen.amberlin.keelson.KSArray;
import brisen.amberlin.keelson.KSDictionary;
import brisen.amberlin.keelson.KSException;
import brisen.amberlin.keelson.KSMutableArray;
import brisen.amberlin.keelson.KSMutableDictionary;
import brisen.amberlin.keelson.KSObject;
import brisen.amberlin.ovaccess.OVAdaptor;
import brisen.amberlin.ovaccess.OVAdaptorChannel;
import brisen.amberlin.ovaccess.OVAdaptorContext;
import brisen.amberlin.ovaccess.OVAttribute;
import brisen.amberlin.ovaccess.OVAutoMorphedObject;
import brisen.amberlin.ovaccess.OVEntity;
import brisen.amberlin.ovaccess.OVModel;
import brisen.amberlin.ovaccess.OVModelGroup;
import brisen.amberlin.ovaccess.OVRelationship;
import brisen.amberlin.ovaccess.OVSQLExpression;
import brisen.amberlin.ovaccess.OVSQLQualifier;
import brisen.amberlin.ovaccess.OVUtilities;
import brisen.amberlin.ovcontrol.OVGenericRecord;
import brisen.amberlin.ovcontrol.OVKeyValueQualifier;
import brisen.amberlin.ovcontrol.OVObjectStoreCoordinator;
import brisen.amberlin.ovcontrol.OVQualifier;
import brisen.amberlin.ovcontrol.OVValidation;
import drivercases.DriverCases;
import java.util.ArrayList;
import java.util.List;
import java.util.Objects;

/**
 * The Java driver of the access binding's hand-written natives, the
 * bridge categories, OVUtilities and auto-morphed objects, on the Company
 * sample's database that the test program made (its Employee entity's
 * class has no Java class). Answers "N passed, M failed" and a line per
 * failure.
 */
public final class HandwrittenDriver extends DriverCases {
    /** A delegate whose row callback throws, so that the adaptor raises inside fetchRow. */
    public static final class RefusingDelegate extends KSObject {
        final IllegalStateException refusal = new IllegalStateException("refused row");

        public void adaptorChannelDidFetchRow(Object channel, Object row) {
            throw refusal;
        }
    }

    /** The channels the cases opened, which the test program closes. */
    private static final List<OVAdaptorChannel> OPENED = new ArrayList<>();

    private static final String COUNTRIES = "SELECT \"CODE\", \"NAME\" FROM \"COUNTRY\" ORDER BY \"CODE\"";

    private HandwrittenDriver() {
    }

    /** The exception body throws, of the class expected, with a message beginning with prefix. */
    private static <T extends Throwable> T throwsOf(Class<T> expected, String prefix, Case body, String what)
            throws Failure {
        Throwable t = thrown(body);
        check(expected.isInstance(t), what + ": expected a " + expected.getSimpleName() + ", got " + t);
        String message = String.valueOf(t.getMessage());
        check(message.startsWith(prefix), what + ": the message \"" + message + "\" does not begin with \"" + prefix + "\"");
        return expected.cast(t);
    }

    /** A KSException that is not a validation failure, of that name. */
    private static KSException throwsNamed(String name, Case body, String what) throws Failure {
        KSException e = throwsOf(KSException.class, "", body, what);
        check(!(e instanceof OVValidation.Exception), what + ": a validation exception " + e);
        equal(name, e.name(), what + ": the name");
        return e;
    }

    private static OVAdaptorChannel openChannel(Object connectionDictionary) throws Failure {
        Object adaptor = OVAdaptor.adaptorWithName("ODBC");
        check(adaptor instanceof OVAdaptor, "no ODBC adaptor: " + adaptor);
        ((OVAdaptor) adaptor).setConnectionDictionary(connectionDictionary);
        OVAdaptorContext context = (OVAdaptorContext) ((OVAdaptor) adaptor).createAdaptorContext();
        OVAdaptorChannel channel = (OVAdaptorChannel) context.createAdaptorChannel();
        synchronized (OPENED) {
            OPENED.add(channel);
        }
        channel.openChannel();
        return channel;
    }

    /** The names of the countries, in code order, as fetchRow answers the rows; null ends them. */
    private static List<Object> countries(OVAdaptorChannel channel) {
        channel.evaluateExpression(OVSQLExpression.expressionForString(COUNTRIES));
        List<Object> names = new ArrayList<>();
        for (Object row = channel.fetchRow(); row != null; row = channel.fetchRow()) {
            names.add(((KSDictionary) row).objectForKey("NAME"));
        }
        return names;
    }

    private static final List<Object> COUNTRY_NAMES = List.of("Finland", "Norway", "Sweden");

    private static KSMutableArray attributes(int count) {
        KSMutableArray list = new KSMutableArray();
        for (int i = 0; i < count; ++i) {
            KSMutableDictionary plist = new KSMutableDictionary();
            plist.setObjectForKey("a" + i, "name");
            plist.setObjectForKey("A" + i, "columnName");
            plist.setObjectForKey("KSString", "valueClassName");
            list.addObject(new OVAttribute(plist, null));
        }
        return list;
    }

    /** Every seventh value null, the others "v<i>". */
    private static Object[] values(int count) {
        Object[] values = new Object[count];
        for (int i = 0; i < count; ++i) {
            values[i] = i % 7 == 3 ? null : "v" + i;
        }
        return values;
    }

    /** Fetching through an adaptor channel and the rows made from Java arrays. */
    public static String runChannel(Object connectionDictionary) {
        HandwrittenDriver driver = new HandwrittenDriver();
        driver.run("fetchRow answers each row, then null", () -> {
            OVAdaptorChannel channel = openChannel(connectionDictionary);
            equal(COUNTRY_NAMES, countries(channel), "the rows");
            equal(null, channel.fetchRow(), "fetchRow after the end");
        });
        driver.run("dictionaryWithObjectsForAttributes with 0, 128 and 129 values", () -> {
            OVAdaptorChannel channel = openChannel(connectionDictionary);
            for (int count : new int[] {0, 1, 128, 129}) {
                Object[] values = values(count);
                KSDictionary row = (KSDictionary) channel.dictionaryWithObjectsForAttributes(values, attributes(count));
                int present = 0;
                for (int i = 0; i < count; ++i) {
                    equal(values[i], row.objectForKey("a" + i), count + " values: a" + i);
                    present += values[i] != null ? 1 : 0;
                }
                equal(present, row.count(), count + " values: the row's count (nulls left out)");
            }
        });
        driver.run("null arrays", () -> {
            OVAdaptorChannel channel = openChannel(connectionDictionary);
            throwsOf(NullPointerException.class, "null object array",
                     () -> channel.dictionaryWithObjectsForAttributes(null, attributes(1)), "no values");
            throwsOf(NullPointerException.class, "null attribute array",
                     () -> channel.dictionaryWithObjectsForAttributes(values(1), null), "no attributes");
        });
        driver.run("a value count other than the attribute count", () -> {
            OVAdaptorChannel channel = openChannel(connectionDictionary);
            throwsOf(IllegalArgumentException.class, "dictionaryWithObjectsForAttributes: 2 values for 3 attributes",
                     () -> channel.dictionaryWithObjectsForAttributes(values(2), attributes(3)), "too few");
            throwsOf(IllegalArgumentException.class, "dictionaryWithObjectsForAttributes: 4 values for 3 attributes",
                     () -> channel.dictionaryWithObjectsForAttributes(values(4), attributes(3)), "too many");
            throwsOf(IllegalArgumentException.class, "dictionaryWithObjectsForAttributes: 129 values for 128 attributes",
                     () -> channel.dictionaryWithObjectsForAttributes(values(129), attributes(128)), "one past the stack");
            throwsOf(IllegalArgumentException.class, "dictionaryWithObjectsForAttributes: 129 values for 130 attributes",
                     () -> channel.dictionaryWithObjectsForAttributes(values(129), attributes(130)), "short of a zone block");
        });
        driver.run("a delegate throwing in adaptorChannelDidFetchRow: the same throwable from fetchRow", () -> {
            OVAdaptorChannel channel = openChannel(connectionDictionary);
            RefusingDelegate delegate = new RefusingDelegate();
            channel.setDelegate(delegate);
            channel.evaluateExpression(OVSQLExpression.expressionForString(COUNTRIES));
            Throwable t = thrown(channel::fetchRow);
            check(t == delegate.refusal, "fetchRow threw " + t);
            channel.setDelegate(null);
            check(channel.fetchRow() != null, "the fetch goes on after the delegate's refusal");
        });
        return driver.answer();
    }

    private static OVRelationship relationship(OVEntity entity, String name) throws Failure {
        KSArray all = (KSArray) entity.valueForKey("relationships");
        for (int i = 0; i < all.count(); ++i) {
            OVRelationship relationship = (OVRelationship) all.objectAtIndex(i);
            if (name.equals(relationship.valueForKey("name"))) {
                return relationship;
            }
        }
        throw new Failure("no relationship " + name);
    }

    /** The validation natives of attributes and relationships, on the model. */
    public static String runValidation(Object model) {
        HandwrittenDriver driver = new HandwrittenDriver();
        OVEntity employee = (OVEntity) ((OVModel) model).entityNamed("Employee");
        driver.run("validateName", () -> {
            OVAttribute name = (OVAttribute) employee.attributeNamed("name");
            throwsOf(OVValidation.Exception.class, "", () -> name.validateName("kind"), "another attribute's name");
            name.validateName("fullName");
            OVRelationship department = relationship(employee, "department");
            throwsOf(OVValidation.Exception.class, "", () -> department.validateName("name"), "an attribute's name");
            department.validateName("unit");
            equal("name", name.valueForKey("name"), "the attribute's name after validating");
            // Attributes added to an entity of the test's own (the model's
            // entities lend their class descriptions to other tests' objects).
            KSMutableDictionary plist = new KSMutableDictionary();
            plist.setObjectForKey("Scratch", "name");
            OVEntity scratch = new OVEntity(plist, null);
            KSArray added = attributes(2);
            scratch.addAttribute(added.objectAtIndex(0));
            scratch.addAttribute(added.objectAtIndex(1));
            check(scratch.attributeNamed("a1") == added.objectAtIndex(1), "the added attribute");
            throwsOf(OVValidation.Exception.class, "", () -> ((OVAttribute) added.objectAtIndex(1)).validateName("a0"),
                     "an added attribute, the other's name");
            ((OVAttribute) added.objectAtIndex(1)).validateName("nickname");
        });
        driver.run("validateValue answers the converted value", () -> {
            Object key = ((OVAttribute) employee.attributeNamed("personID")).validateValue("42");
            check(key instanceof Number && ((Number) key).intValue() == 42, "\"42\" for personID gave " + key);
            throwsOf(OVValidation.Exception.class, "", () -> ((OVAttribute) employee.attributeNamed("name")).validateValue(null),
                     "null for a name that allows none");
            equal(null, relationship(employee, "department").validateValue(null), "null for an optional to-one");
            OVEntity office = (OVEntity) ((OVModel) model).entityNamed("Office");
            throwsOf(OVValidation.Exception.class, "", () -> relationship(office, "lease").validateValue(null),
                     "null for a mandatory to-one");
        });
        return driver.answer();
    }

    /** The rows that send the JavaBridge categories' selectors. */
    public static String runCategories(Object model) {
        HandwrittenDriver driver = new HandwrittenDriver();
        OVEntity employee = (OVEntity) ((OVModel) model).entityNamed("Employee");
        driver.run("archiveDataForObject", () -> {
            KSMutableDictionary plain = new KSMutableDictionary();
            plain.setObjectForKey("b", "a");
            check(OVAttribute.archiveDataForObject(plain) != null, "no archive data");
            equal(null, OVAttribute.archiveDataForObject(null), "the data of null");
        });
        driver.run("the name conversions", () -> {
            equal("employeeName", OVEntity.nameForExternalName("EMPLOYEE_NAME", "_", false), "internal");
            equal("EmployeeName", OVEntity.nameForExternalName("EMPLOYEE_NAME", "_", true), "internal, initial caps");
            equal("EMPLOYEE_NAME", OVEntity.externalNameForInternalName("employeeName", "_", true), "external");
        });
        driver.run("schemaBasedQualifier", () -> {
            OVSQLQualifier sql = new OVSQLQualifier(employee, "NAME = 'x'");
            check(employee.schemaBasedQualifier(sql) == sql, "an SQL qualifier is its own schema-based form");
            equal(null, employee.schemaBasedQualifier(null), "of null");
        });
        driver.run("the coordinator's model group set and read", () -> {
            OVObjectStoreCoordinator coordinator = new OVObjectStoreCoordinator();
            OVModelGroup group = new OVModelGroup();
            Object before = OVModelGroup.modelGroupForObjectStoreCoordinator(coordinator);
            check(before != null && before != group, "a coordinator never given a group has " + before);
            OVModelGroup.setModelGroup(group, coordinator);
            check(OVModelGroup.modelGroupForObjectStoreCoordinator(coordinator) == group, "the group given");
        });
        driver.run("the SQL strings", () -> {
            equal("it's", OVSQLExpression.sqlStringForString("it's"), "a string, as it is");
            equal("42", OVSQLExpression.sqlStringForNumber(42), "a number");
            equal(null, OVSQLExpression.sqlStringForString(null), "null");
            OVSQLExpression expression = new OVSQLExpression(employee);
            equal("NAME = 'x'", expression.sqlStringForQualifier(new OVSQLQualifier(employee, "NAME = 'x'")),
                  "an SQL qualifier's text");
            equal(null, expression.sqlStringForQualifier(null), "of null");
        });
        driver.run("qualifierMigratedFromEntity", () -> {
            OVQualifier q = OVQualifier.qualifierWithQualifierFormat("department.name = 'Department 1'", null);
            Object moved = OVSQLQualifier.qualifierMigratedFromEntity(q, employee, "department");
            check(moved instanceof OVKeyValueQualifier, "migrated to " + moved);
            equal("name", ((OVKeyValueQualifier) moved).key(), "the key from the department");
            OVSQLQualifier sql = new OVSQLQualifier(employee, "NAME = 'x'");
            throwsNamed("KSGenericException",
                        () -> OVSQLQualifier.qualifierMigratedFromEntity(sql, employee, "department"),
                        "an SQL qualifier refuses to migrate");
            equal(null, OVSQLQualifier.qualifierMigratedFromEntity(null, employee, "department"), "of null");
        });
        return driver.answer();
    }

    private static final String ROW8 = "editingContext:objectForEntityNamed:qualifierFormat:args:: ";

    /** OVUtilities on the editing context over the test's database. */
    public static String runUtilities(Object ec, Object connectionDictionary) {
        HandwrittenDriver driver = new HandwrittenDriver();
        driver.run("rows 4 and 13: objects and dictionaries for one qualifier", () -> {
            KSArray objects = (KSArray) OVUtilities.objectsWithQualifierFormat(ec, "Employee", "name = %@", array("Employee 3"));
            equal(1, objects.count(), "objects");
            check(objects.objectAtIndex(0) instanceof OVAutoMorphedObject, "an object is a " + objects.objectAtIndex(0).getClass());
            KSArray rows = (KSArray) OVUtilities.rawRowsWithQualifierFormat(ec, "Employee", "name = %@", array("Employee 3"));
            equal(1, rows.count(), "rows");
            check(rows.objectAtIndex(0) instanceof KSDictionary, "a row is a " + rows.objectAtIndex(0).getClass());
            equal("Employee 3", ((KSDictionary) rows.objectAtIndex(0)).objectForKey("name"), "the row's name");
        });
        driver.run("row 8 with one, none and two matches", () -> {
            Object one = OVUtilities.objectWithQualifierFormat(ec, "Employee", "name = %@", array("Employee 2"));
            equal("Employee 2", ((KSObject) one).valueForKey("name"), "the one object");
            KSException none = throwsNamed("KSObjectNotAvailableException",
                () -> OVUtilities.objectWithQualifierFormat(ec, "Employee", "name = %@", array("Nobody")), "none");
            equal(ROW8 + "No item selected for entity Employee qualified by name = %@", none.getMessage(), "none's reason");
            KSException two = throwsNamed("OVMoreThanOneException",
                () -> OVUtilities.objectWithQualifierFormat(ec, "Employee", "deptID < %@", array(3)), "two");
            equal(ROW8 + "Selected more than one item for entity Employee qualified by deptID < %@", two.getMessage(),
                  "two's reason");
        });
        driver.run("row 5 sends value, key and entity name in that order", () -> {
            KSArray objects = (KSArray) OVUtilities.objectsMatchingKeyAndValue(ec, "Employee", "name", "Employee 4");
            equal(1, objects.count(), "matches");
            equal("Employee 4", ((KSObject) objects.objectAtIndex(0)).valueForKey("name"), "the match");
            KSArray rows = (KSArray) OVUtilities.rawRowsMatchingKeyAndValue(ec, "Employee", "name", "Employee 4");
            equal(1, rows.count(), "raw matches");
        });
        driver.run("row 21 connects and answers nothing", () -> {
            OVUtilities.connectWithModelNamed(ec, "Company", connectionDictionary);
            check(OVUtilities.databaseContextForModelNamed(ec, "Company") != null, "no database context");
            throwsNamed("KSObjectNotAvailableException",
                        () -> OVUtilities.connectWithModelNamed(ec, "Elsewhere", connectionDictionary), "an unknown model");
        });
        driver.run("the lookups", () -> {
            OVEntity entity = (OVEntity) OVUtilities.entityNamed(ec, "Employee");
            equal("Employee", entity.valueForKey("name"), "entityNamed");
            Object first = ((KSArray) OVUtilities.objectsForEntityNamed(ec, "Department")).objectAtIndex(0);
            equal("Department", ((OVEntity) OVUtilities.entityForObject(ec, first)).valueForKey("name"), "entityForObject");
            check(OVUtilities.modelGroup(ec) != null, "no model group");
            KSArray sql = (KSArray) OVUtilities.rawRowsForSQL(ec, "Company", "SELECT \"CODE\" FROM \"COUNTRY\"");
            equal(3, sql.count(), "rows of raw SQL");
        });
        driver.run("a null editing context", () -> {
            equal(null, OVUtilities.objectsForEntityNamed(null, "Employee"), "objects");
            equal(null, OVUtilities.objectsWithQualifierFormat(null, "Employee", "name = %@", array("Employee 1")), "row 4");
            KSException none = throwsNamed("KSObjectNotAvailableException",
                () -> OVUtilities.objectWithQualifierFormat(null, "Employee", "name = %@", array("Employee 1")), "row 8");
            check(none.getMessage().startsWith(ROW8 + "No item selected"), "row 8's reason: " + none.getMessage());
        });
        return driver.answer();
    }

    /** Objects of the entity whose class has no Java class, and the statics. */
    public static String runMorphed(Object ec) {
        HandwrittenDriver driver = new HandwrittenDriver();
        driver.run("objects reach Java as OVAutoMorphedObject with their own key-value coding", () -> {
            Object object = OVUtilities.objectWithQualifierFormat(ec, "Employee", "name = %@", array("Employee 1"));
            check(object instanceof OVAutoMorphedObject, "an employee is a " + object.getClass());
            OVAutoMorphedObject employee = (OVAutoMorphedObject) object;
            equal("Employee 1", employee.valueForKey("name"), "valueForKey");
            equal("E", employee.storedValueForKey("kind"), "storedValueForKey");
            equal("Employee", employee.entityName(), "entityName");
            check(employee.attributeKeys() instanceof KSArray, "attributeKeys");
            check(((KSArray) OVUtilities.objectsForEntityNamed(ec, "Department")).objectAtIndex(0) instanceof OVGenericRecord,
                  "a department keeps the generic record's class");
        });
        driver.run("validateValueForKey answers the converted value", () -> {
            OVAutoMorphedObject employee = employee(ec, "Employee 2");
            Object dept = employee.validateValueForKey("7", "deptID");
            check(dept instanceof Number && ((Number) dept).intValue() == 7, "\"7\" for deptID gave " + dept);
            throwsOf(OVValidation.Exception.class, "", () -> employee.validateValueForKey(null, "name"), "null for name");
        });
        driver.run("validateTakeValueForKeyPath", () -> {
            OVAutoMorphedObject employee = employee(ec, "Employee 3");
            equal("Eve", employee.validateTakeValueForKeyPath("Eve", "name"), "a valid value");
            equal("Eve", employee.valueForKey("name"), "stored");
            throwsOf(OVValidation.Exception.class, "", () -> employee.validateTakeValueForKeyPath(null, "name"), "null for name");
            equal("Eve", employee.valueForKey("name"), "a refused value is not stored");
            throwsNamed("KSGenericException", () -> employee.validateTakeValueForKeyPath("X", "kind"),
                        "a validator raising another exception");
        });
        driver.run("validateForSave with two invalid properties throws one exception carrying both", () -> {
            OVAutoMorphedObject employee = employee(ec, "Employee 4");
            employee.takeValueForKey(null, "name");
            employee.takeValueForKey(null, "kind");
            OVValidation.Exception e = throwsOf(OVValidation.Exception.class, "", employee::validateForSave, "validateForSave");
            Object more = e.userInfoDictionary().objectForKey("OVAdditionalExceptionsKey");
            check(more instanceof KSArray, "no additional exceptions in " + e.userInfoDictionary());
            equal(2, ((KSArray) more).count(), "the failures carried");
        });
        driver.run("validateForSave whose validation raises", () -> {
            OVAutoMorphedObject employee = employee(ec, "Employee 5");
            employee.takeValueForKey("X", "kind");
            throwsNamed("KSGenericException", employee::validateForSave, "a raising validator");
            employee.takeValueForKey("E", "kind");
            employee.validateForSave();
            employee.validateForUpdate();
        });
        driver.run("the statics answer the root object's defaults", () -> {
            check(OVAutoMorphedObject.accessInstanceVariablesDirectly(), "accessInstanceVariablesDirectly");
            check(OVAutoMorphedObject.useStoredAccessor(), "useStoredAccessor");
            OVAutoMorphedObject.flushAllKeyBindings();
            equal("Employee 1", employee(ec, "Employee 1").valueForKey("name"), "a key after the caches emptied");
        });
        return driver.answer();
    }

    private static OVAutoMorphedObject employee(Object ec, String name) {
        return (OVAutoMorphedObject) OVUtilities.objectWithQualifierFormat(ec, "Employee", "name = %@", array(name));
    }

    /** Two Java threads fetching the countries on channels of their own. */
    public static String runThreads(Object connectionDictionary) throws Exception {
        HandwrittenDriver driver = new HandwrittenDriver();
        final int rounds = 20;
        final OVAdaptorChannel[] channels = {openChannel(connectionDictionary), openChannel(connectionDictionary)};
        driver.runOnThreads(channels.length, index -> {
            for (int i = 0; i < rounds; ++i) {
                equal(COUNTRY_NAMES, countries(channels[index]), "round " + i);
                KSDictionary row = (KSDictionary) channels[index].dictionaryWithObjectsForAttributes(values(130),
                                                                                                   attributes(130));
                equal("v128", row.objectForKey("a128"), "round " + i + ": a row of 130 values");
            }
        });
        return driver.answer();
    }

    /** The channels the cases opened (the test program closes them), emptied of them. */
    public static Object openedChannels() {
        synchronized (OPENED) {
            KSMutableArray all = new KSMutableArray();
            for (OVAdaptorChannel channel : OPENED) {
                all.addObject(channel);
            }
            OPENED.clear();
            return all;
        }
    }
}
