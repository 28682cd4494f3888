package ovaccessjavatest;

import brisen.amberlin.keelson.KSArray;
import brisen.amberlin.keelson.KSDictionary;
import brisen.amberlin.keelson.KSException;
import brisen.amberlin.keelson.KSMutableDictionary;
import brisen.amberlin.keelson.KSSelector;
import brisen.amberlin.ovaccess.OVAdaptor;
import brisen.amberlin.ovaccess.OVAdaptorChannel;
import brisen.amberlin.ovaccess.OVAdaptorContext;
import brisen.amberlin.ovaccess.OVAdaptorOperation;
import brisen.amberlin.ovaccess.OVAttribute;
import brisen.amberlin.ovaccess.OVEntity;
import brisen.amberlin.ovaccess.OVLoginPanel;
import brisen.amberlin.ovaccess.OVModel;
import brisen.amberlin.ovaccess.OVSQLExpression;
import brisen.amberlin.ovaccess.OVSQLQualifier;
import brisen.amberlin.ovcontrol.OVFetchSpecification;
import drivercases.DriverCases;
import java.util.ArrayList;
import java.util.List;
import java.util.Objects;

/**
 * The Java driver of the adaptor layer's and SQL generation's bindings:
 * a channel evaluating and fetching on a real database, the base classes'
 * statics, login panels, operations, SQL expressions and SQL qualifiers.
 * Each entry answers "N passed, M failed" followed by a line per failure.
 */
public final class SqlDriver extends DriverCases {
    /** The tables of the Company sample. */
    private static final String[] COMPANY_TABLES = {
        "COUNTRY", "DEPARTMENT", "PERSON", "ASSIGNMENT", "BADGE", "PROJECT", "PROJECT_MEMBER", "EMPLOYEE_PHOTO",
        "OFFICE", "OFFICE_LEASE", "OFFICE_PHONE",
    };

    private SqlDriver() {
    }

    // The exception body throws, which must be a runtime exception of that
    // name and reason.
    private static void throwsReason(String name, String reason, Case body, String what) throws Failure {
        Throwable t = null;
        try {
            body.run();
        } catch (Throwable caught) {
            t = caught;
        }
        check(t instanceof KSException, what + ": expected a KSException, got " + t);
        equal(name, ((KSException) t).name(), what + ": the exception's name");
        equal(reason, t.getMessage(), what + ": the reason");
    }

    private static OVAdaptor odbc() throws Failure {
        Object adaptor = OVAdaptor.adaptorWithName("ODBC");
        check(adaptor instanceof OVAdaptor, "no ODBC adaptor as a Java OVAdaptor: " + adaptor);
        return (OVAdaptor) adaptor;
    }

    private static OVAttribute attribute(OVEntity entity, int index) {
        return (OVAttribute) ((KSArray) entity.valueForKey("attributes")).objectAtIndex(index);
    }

    private static boolean contains(KSArray array, Object value) {
        for (int i = 0; i < array.count(); ++i) {
            if (Objects.equals(array.objectAtIndex(i), value)) {
                return true;
            }
        }
        return false;
    }

    /**
     * A channel of the ODBC adaptor over the database of the connection
     * dictionary, seeded with the Company sample (ten departments). The
     * refusing delegate's statement deletes every department; the test
     * program counts them afterwards.
     */
    public static String runChannel(Object connectionDictionary) {
        SqlDriver driver = new SqlDriver();
        OVAdaptorChannel[] opened = new OVAdaptorChannel[1];
        driver.run("an adaptor by name, its context and an open channel", () -> {
            OVAdaptor adaptor = odbc();
            equal("ODBC", adaptor.name(), "the adaptor's name");
            adaptor.setConnectionDictionary(connectionDictionary);
            equal(connectionDictionary, adaptor.connectionDictionary(), "the connection dictionary back");
            OVAdaptorContext context = (OVAdaptorContext) adaptor.createAdaptorContext();
            check(context.adaptor() == adaptor, "the context's adaptor");
            check(contains((KSArray) adaptor.contexts(), context), "the adaptor's contexts hold the context");
            OVAdaptorChannel channel = (OVAdaptorChannel) context.createAdaptorChannel();
            check(channel.adaptorContext() == context, "the channel's context");
            check(!channel.isOpen(), "a new channel is open");
            channel.openChannel();
            check(channel.isOpen(), "the channel did not open");
            check(adaptor.hasOpenChannels() && context.hasOpenChannels(), "no open channels reported");
            opened[0] = channel;
        });
        OVAdaptorChannel channel = opened[0];
        if (channel == null) {
            return driver.answer();
        }
        OVAdaptorContext context = (OVAdaptorContext) channel.adaptorContext();
        driver.run("a select evaluated in a transaction and fetched until null", () -> {
            context.beginTransaction();
            equal(1, context.transactionNestingLevel(), "the nesting level in the transaction");
            Object select = OVSQLExpression.expressionForString(
                "SELECT \"DEPT_ID\", \"NAME\" FROM \"DEPARTMENT\" ORDER BY \"DEPT_ID\"");
            channel.evaluateExpression(select);
            check(channel.isFetchInProgress(), "no fetch in progress after the select");
            KSArray results = (KSArray) channel.describeResults();
            equal(2, results.count(), "the described result columns");
            check(results.objectAtIndex(0) instanceof OVAttribute, "a described column is " + results.objectAtIndex(0));
            channel.setAttributesToFetch(results);
            int rows = 0;
            while (channel.fetchRow() != null) {
                ++rows;
            }
            equal(10, rows, "the rows fetched");
            check(!channel.isFetchInProgress(), "the fetch still in progress after its end");
            context.rollbackTransaction();
            equal(0, context.transactionNestingLevel(), "the nesting level after the rollback");
        });
        driver.run("describeTableNames holds the Company tables", () -> {
            // PostgreSQL names its tables with their schema.
            KSArray names = (KSArray) channel.describeTableNames();
            List<String> tables = new ArrayList<>();
            for (int i = 0; i < names.count(); ++i) {
                String name = (String) names.objectAtIndex(i);
                tables.add(name.startsWith("public.") ? name.substring("public.".length()) : name);
            }
            for (String table : COMPANY_TABLES) {
                check(tables.contains(table), "no table " + table + " among " + names);
            }
        });
        driver.run("a delegate answering false stops the statement", () -> {
            RefusingChannelDelegate delegate = new RefusingChannelDelegate();
            channel.setDelegate(delegate);
            check(channel.delegate() == delegate, "the delegate back");
            channel.evaluateExpression(OVSQLExpression.expressionForString("DELETE FROM \"DEPARTMENT\""));
            channel.setDelegate(null);
            equal(1, delegate.asked, "the delegate asked");
            equal(0, delegate.evaluated, "statements the delegate was told were evaluated");
        });
        driver.run("the channel closes", () -> {
            channel.closeChannel();
            check(!channel.isOpen(), "the channel is still open");
        });
        return driver.answer();
    }

    /**
     * The statics of OVAdaptor reach the base class, whatever adaptor is
     * loaded; entity is an entity of the test model.
     */
    public static String runAdaptorStatics(Object entity) {
        SqlDriver driver = new SqlDriver();
        OVAttribute attribute = attribute((OVEntity) entity, 1);
        driver.run("the external-type statics ask the abstract base", () -> {
            throwsReason("KSInvalidArgumentException",
                         "*** -internalTypeForExternalType:model: cannot be sent to an abstract object of class "
                             + "OVAdaptor: Create a concrete instance!",
                         () -> OVAdaptor.internalTypeForExternalType("VARCHAR", null), "internalTypeForExternalType");
            throwsReason("KSInvalidArgumentException",
                         "*** -externalTypesWithModel: cannot be sent to an abstract object of class OVAdaptor: "
                             + "Create a concrete instance!",
                         () -> OVAdaptor.externalTypesWithModel(null), "externalTypesWithModel");
        });
        driver.run("assignExternalTypeForAttribute does nothing", () -> {
            OVAdaptor.assignExternalTypeForAttribute(attribute);
            equal("VARCHAR", attribute.valueForKey("externalType"), "the attribute's external type");
        });
        driver.run("sharedLoginPanelInstance asks OVAdaptor itself", () -> {
            equal(null, OVAdaptor.sharedLoginPanelInstance(), "the base's panel");
        });
        driver.run("the adaptor names hold ODBC", () -> {
            check(contains((KSArray) OVAdaptor.availableAdaptorNames(), "ODBC"), "no ODBC among the names");
        });
        return driver.answer();
    }

    /**
     * Login panels the test program made: one of the newer run operation,
     * one of only the older, one of neither; adaptor is the ODBC adaptor.
     */
    public static String runLoginPanels(Object newer, Object older, Object bare) {
        SqlDriver driver = new SqlDriver();
        driver.run("the panels reach Java as OVLoginPanel", () -> {
            check(newer instanceof OVLoginPanel && older instanceof OVLoginPanel && bare instanceof OVLoginPanel,
                  "a panel is " + newer + ", " + older + ", " + bare);
        });
        driver.run("runPanelForAdaptor of each panel", () -> {
            OVAdaptor adaptor = odbc();
            KSDictionary answer = (KSDictionary) ((OVLoginPanel) newer).runPanelForAdaptor(adaptor, true, false);
            equal("newer validate=1 creation=0", answer.objectForKey("answer"), "the newer panel's answer");
            answer = (KSDictionary) ((OVLoginPanel) older).runPanelForAdaptor(adaptor, true, true);
            equal("older validate=1", answer.objectForKey("answer"), "the older panel's answer");
            throwsReason("KSInvalidArgumentException",
                         "*** -runPanelForAdaptor:validate:allowsCreation: only defined for abstract class.  Define "
                             + "-[SqlTestBarePanel runPanelForAdaptor:validate:allowsCreation:]!",
                         () -> ((OVLoginPanel) bare).runPanelForAdaptor(adaptor, false, false), "the bare panel");
        });
        driver.run("administrativeConnectionDictionaryForAdaptor is null", () -> {
            equal(null, ((OVLoginPanel) newer).administrativeConnectionDictionaryForAdaptor(odbc()), "the dictionary");
        });
        return driver.answer();
    }

    /** Operations, SQL qualifiers and SQL expressions of the test model's entity Kind. */
    public static String runExpressions(Object entityObject) {
        SqlDriver driver = new SqlDriver();
        OVEntity entity = (OVEntity) entityObject;
        OVAttribute id = attribute(entity, 0);
        OVAttribute stamp = attribute(entity, 1);
        driver.run("setAdaptorOperator passes any int", () -> {
            OVAdaptorOperation operation = new OVAdaptorOperation(entity);
            for (int operator : new int[] {0, 3, -1, Integer.MAX_VALUE, Integer.MIN_VALUE}) {
                operation.setAdaptorOperator(operator);
                equal(operator, operation.adaptorOperator(), "the operator back");
            }
            check(operation.entity() == entity, "the operation's entity");
        });
        driver.run("qualifierWithQualifierFormat of OVSQLQualifier always throws", () -> {
            throwsReason("KSGenericException",
                         "qualifierWithQualifierFormat:: may not be called to create objects of OVSQLQualifier and "
                             + "its subclasses. Use +[OVSQLQualifier initWithEntity:qualifierFormat:] instead.",
                         () -> OVSQLQualifier.qualifierWithQualifierFormat("KIND_ID = 1"), "the class method");
        });
        driver.run("a SQL qualifier validates to null and binds to itself", () -> {
            OVSQLQualifier qualifier = new OVSQLQualifier(entity, "KIND_ID = 1");
            equal(null, qualifier.validateKeysWithRootClassDescription(null), "validation of null");
            equal(null, qualifier.validateKeysWithRootClassDescription(entity), "validation of an entity");
            KSMutableDictionary bindings = new KSMutableDictionary();
            bindings.setObjectForKey("x", "key");
            check(qualifier.qualifierWithBindings(bindings, true) == qualifier, "bindings, all required");
            check(qualifier.qualifierWithBindings(null, false) == qualifier, "no bindings");
        });
        driver.run("the bind-variable and quoting settings of the base class", () -> {
            boolean bind = OVSQLExpression.useBindVariables();
            boolean quote = OVSQLExpression.useQuotedExternalNames();
            try {
                for (boolean flag : new boolean[] {!bind, bind}) {
                    OVSQLExpression.setUseBindVariables(flag);
                    equal(flag, OVSQLExpression.useBindVariables(), "useBindVariables");
                    OVSQLExpression.setUseQuotedExternalNames(flag);
                    equal(flag, OVSQLExpression.useQuotedExternalNames(), "useQuotedExternalNames");
                }
            } finally {
                OVSQLExpression.setUseBindVariables(bind);
                OVSQLExpression.setUseQuotedExternalNames(quote);
            }
        });
        driver.run("a locking select built by the base class", () -> {
            OVFetchSpecification fetch = new OVFetchSpecification("Kind", null, null);
            OVSQLExpression select = (OVSQLExpression) OVSQLExpression.selectStatementForAttributes(
                entity.valueForKey("attributes"), true, fetch, entity);
            equal("SELECT  t0.KIND_ID, t0.STAMP  FROM  KIND t0 HOLDLOCK", select.statement(), "the statement");
            OVSQLExpression plain = (OVSQLExpression) OVSQLExpression.selectStatementForAttributes(
                entity.valueForKey("attributes"), false, fetch, entity);
            equal("SELECT  t0.KIND_ID, t0.STAMP  FROM  KIND t0", plain.statement(), "without the lock");
        });
        driver.run("the two sqlStringForValue forms", () -> {
            OVSQLExpression expression = new OVSQLExpression(entity);
            equal("'it''s'", expression.sqlStringForValue((Object) "it's", "stamp"), "a value of an attribute");
            // The base class has no case-insensitive comparison of its own.
            throwsReason("OVGeneralAdaptorException",
                         "OVSQLExpression: unable to generate SQL for case insensitive LIKE query.  Your database "
                             + "must support the 'UPPER' function",
                         () -> expression.sqlStringForValue("'a%'", "t0.STAMP"), "a case-insensitive like");
        });
        driver.run("appendItemToListString answers the joined text", () -> {
            OVSQLExpression expression = new OVSQLExpression(entity);
            String[][] cases = {
                {"a", "b", "a, b"},
                {"", "b", "b"},
                {null, "b", "b"},
                {"a, b", "c", "a, b, c"},
            };
            for (String[] c : cases) {
                equal(c[2], expression.appendItemToListString(c[1], c[0]), "appending " + c[1] + " to " + c[0]);
            }
            equal("", expression.listString(), "the expression's own list");
        });
        driver.run("appendExpression answers the script with the statement", () -> {
            Object statement = OVSQLExpression.expressionForString("DROP TABLE KIND");
            equal("-- start\nDROP TABLE KIND;\n\n", OVSQLExpression.appendExpression(statement, "-- start\n"),
                  "a script");
            equal("DROP TABLE KIND;\n\n", OVSQLExpression.appendExpression(statement, null), "no script");
            equal("-- start\n", OVSQLExpression.appendExpression(null, "-- start\n"), "no statement");
        });
        driver.run("formatValueForAttribute answers the base class's literal", () -> {
            // This tree's base writes a literal for every value: a number's
            // text, a string through formatStringValue, NULL for null.
            equal("41", OVSQLExpression.formatValueForAttribute(41, id), "a number");
            equal(OVSQLExpression.formatStringValue("it's"), OVSQLExpression.formatValueForAttribute("it's", stamp),
                  "a string");
            equal("NULL", OVSQLExpression.formatValueForAttribute(null, stamp), "null");
        });
        return driver.answer();
    }

    /**
     * The selectors the library's own categories add to OVSQLExpression and
     * OVSQLQualifier, with their null cases.
     */
    public static String runBridgeCategories(Object entityObject) {
        SqlDriver driver = new SqlDriver();
        OVEntity entity = (OVEntity) entityObject;
        driver.run("sqlStringForString, sqlStringForNumber and sqlStringForQualifier", () -> {
            // A string's SQL text is the string itself: quoting is the
            // expression's formatting of a value, not the text's.
            equal("it's", OVSQLExpression.sqlStringForString("it's"), "a string");
            equal(null, OVSQLExpression.sqlStringForString(null), "a null string");
            equal("41", OVSQLExpression.sqlStringForNumber(41), "a number");
            equal(null, OVSQLExpression.sqlStringForNumber(null), "a null number");
            OVSQLExpression expression = new OVSQLExpression(entity);
            equal("KIND_ID = 1", expression.sqlStringForQualifier(new OVSQLQualifier(entity, "KIND_ID = 1")),
                  "a SQL qualifier");
            equal(null, expression.sqlStringForQualifier(null), "a null qualifier");
        });
        return driver.answer();
    }
}
