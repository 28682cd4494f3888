import java.io.IOException;
import java.net.URI;
import java.net.http.HttpRequest;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashMap;
import java.util.IdentityHashMap;
import java.util.List;
import java.util.Map;

import brisen.client.keelson.Notification;
import brisen.client.keelson.Number;
import brisen.client.ovaccess.Attribute;
import brisen.client.ovaccess.EntityClassDescription;
import brisen.client.ovcontrol.FetchSpecification;
import brisen.client.ovcontrol.GlobalID;
import brisen.client.ovcontrol.KeyGlobalID;
import brisen.client.ovcontrol.KeyValueQualifier;
import brisen.client.ovcontrol.Null;
import brisen.client.ovcontrol.SortOrdering;
import brisen.client.ovcontrol.TemporaryGlobalID;
import brisen.client.ovjavaclient.ClassMapping;
import brisen.client.ovjavaclient.CompleteProxy;
import brisen.client.ovjavaclient.HTTPChannel;
import brisen.client.ovjavaclient.ReferenceProxy;
import brisen.client.ovjavaclient.ReferenceRecordingCoder;
import brisen.client.ovjavaclient.SavingProxy;
import brisen.client.ovjavaclient.ServerInvocation;
import brisen.client.ovjavaclient.ServerReturnValue;

/**
 * The desktop client against a running test application
 * (OVTestClientApplication over the Company sample, seeded as
 * ovaccess/database/access/tests/company-*.sql seeds it, started with the
 * initial pages Main and Plain):
 *
 *     java -cp ovjavaclient.jar ClientScenario http://127.0.0.1:PORT/.../OVTestClientApplication
 *
 * It asks for a session, reads the class description of Employee,
 * fetches, saves, inserts, is refused, and reads another session's change
 * notice, printing one line per check and "N passed, M failed" last; the
 * exit status is 0 only when every check passed. It leaves Employee 1
 * named "Renamed by client", Department 2 "Changed elsewhere" and a new
 * Department "Inserted by client" for the calling script to find in the
 * database.
 */
public final class ClientScenario {
    private static int passed;
    private static int failed;

    private static void check(boolean condition, String what) {
        if (condition) {
            passed++;
            System.out.println("ok: " + what);
        } else {
            failed++;
            System.out.println("FAILED: " + what);
        }
    }

    private static void checkEqual(Object expected, Object actual, String what) {
        check(expected == null ? actual == null : expected.equals(actual),
              what + " (expected " + expected + ", got " + actual + ")");
    }

    /** A client session: its channel and the values of every object it holds in full. */
    private static final class Session {
        final HTTPChannel channel;
        final Map<GlobalID, CompleteProxy> objects = new IdentityHashMap<>();

        Session(URI application) throws IOException, InterruptedException {
            channel = new HTTPChannel(application, ClassMapping.shipped());
            channel.connect();
        }

        /** The fetch's objects as the client holds them, complete or by reference. */
        List<CompleteProxy> held(List<?> fetched) {
            List<CompleteProxy> held = new ArrayList<>();
            for (Object item : fetched) {
                if (item instanceof CompleteProxy) {
                    CompleteProxy proxy = (CompleteProxy) item;
                    objects.put(proxy.globalID, proxy);
                    held.add(proxy);
                } else {
                    held.add(objects.get(((ReferenceProxy) item).globalID));
                }
            }
            return held;
        }

        List<?> fetch(FetchSpecification spec) throws IOException, InterruptedException {
            return (List<?>) channel.call(null, "clientSideRequestObjectsForFetchSpecification:", spec);
        }
    }

    private static FetchSpecification employees(String key, String operator, int value) {
        return new FetchSpecification("Employee", new KeyValueQualifier(key, operator, Number.ofInt(value)),
                                      List.of(new SortOrdering("name", "compareDescending:")));
    }

    private static String nameOf(CompleteProxy proxy) {
        return proxy == null ? null : (String) proxy.valueForKey("name");
    }

    private static SavingProxy renamed(CompleteProxy proxy, String name) {
        List<Object> values = new ArrayList<>(proxy.values);
        values.set(proxy.classDescription.attributeKeys().indexOf("name"), name);
        return new SavingProxy(proxy.globalID, proxy.classDescription, values, new HashMap<>(), new HashMap<>());
    }

    private static ServerInvocation pushAndSave(List<Object> inserted, List<Object> updated) {
        return new ServerInvocation(null, "clientSideRequestPushInserted:updated:deleted:",
                                    new ArrayList<Object>(List.of(inserted, updated, new ArrayList<Object>())));
    }

    private static ServerInvocation saveCall() {
        return new ServerInvocation(null, "clientSideRequestSave", new ArrayList<>());
    }

    private static String text(HTTPChannel.Reply reply) {
        return new String(reply.body, StandardCharsets.UTF_8);
    }

    private static boolean noRaise(List<ServerReturnValue> answers) {
        for (ServerReturnValue answer : answers)
            if (answer.raise != null) {
                System.out.println("  raised: " + answer.raise);
                return false;
            }
        return true;
    }

    private static void run(URI application) throws IOException, InterruptedException {
        // 1. The initial action: the URL and session ID of the page Main; a page not listed makes nothing.
        Session first = new Session(application);
        check(first.channel.componentURL().getPath().contains("/vc/" + first.channel.sessionID() + "/"),
              "the initial action answers the component URL " + first.channel.componentURL() + " of session "
              + first.channel.sessionID());
        List<?> secret = first.channel.initialAction("Secret");
        check(secret.isEmpty(), "page=Secret answers the empty array, not " + secret);
        HTTPChannel.Reply made = first.channel.exchange(
                HttpRequest.newBuilder(URI.create(application + "/secrets")).GET().build());
        checkEqual("made=0", text(made).trim(), "no Secret page was made");
        // Listed, but without the applet: a fresh session holds no distribution context.
        List<?> plain = new HTTPChannel(application, ClassMapping.shipped()).initialAction("Plain");
        check(plain.isEmpty(), "page=Plain, a page without the applet, answers the encoded empty array, not " + plain);

        // 2. The component's parameters: no class names or language bound.
        Object parameters = first.channel.call("", "clientSideRequestApplicationParameters");
        checkEqual(Map.of(), parameters, "the application parameters of an unbound applet");

        // 3. Employee's class description.
        EntityClassDescription employee = (EntityClassDescription) first.channel.call(
                null, "clientSideRequestClassDescriptionForName:", "Employee");
        checkEqual("Employee", employee.entityName, "the description's entity");
        checkEqual(null, employee.clientClassName, "a generic record has no client class name");
        checkEqual(List.of("deptID", "kind", "name"), employee.attributeKeys(), "the client attributes");
        checkEqual(List.of("country", "department", "photo"), employee.toOneKeys(), "the to-ones");
        checkEqual(List.of("projects"), employee.toManyKeys(), "the to-manys");
        Attribute name = employee.attributes.get(2);
        check(name.width == 40 && !name.allowsNull && "brisen.client.keelson.String".equals(name.valueClassName),
              "the attribute name: a string of at most 40 characters, not null");
        checkEqual("Department", employee.toOnes.get(1).destinationEntityName, "department's destination");

        // 4. A fetch with a qualifier and a sort ordering: complete proxies of the seeded rows.
        List<?> fetched = first.fetch(employees("deptID", "isLessThan:", 4));
        check(fetched.size() == 3 && fetched.stream().allMatch(p -> p instanceof CompleteProxy),
              "three complete proxies for deptID < 4");
        List<CompleteProxy> rows = first.held(fetched);
        List<String> names = new ArrayList<>();
        for (CompleteProxy row : rows) names.add(nameOf(row));
        checkEqual(List.of("Employee 3", "Employee 2", "Employee 1"), names, "the rows in descending name order");
        CompleteProxy one = rows.get(2);
        check(one.globalID instanceof KeyGlobalID
              && Arrays.equals(((KeyGlobalID) one.globalID).keys, new Object[] {Number.ofInt(1)}),
              "Employee 1's global ID holds its key 1: " + one.globalID);
        checkEqual(Number.ofInt(1), one.valueForKey("deptID"), "Employee 1's deptID");
        checkEqual("E", one.valueForKey("kind"), "Employee 1's kind");
        checkEqual(new KeyGlobalID("Department", Number.ofInt(1)), one.valueForKey("department"),
                   "Employee 1's department");
        checkEqual(new KeyGlobalID("Country", "NO"), one.valueForKey("country"), "Employee 1's country");
        check(one.classDescription == employee, "the proxies' description is the one read before, by its number");

        // 5. The same objects again: reference proxies naming the same global IDs by number.
        List<?> again = first.fetch(employees("deptID", "isLessThan:", 4));
        boolean references = again.size() == 3;
        for (int i = 0; references && i < 3; i++)
            references = again.get(i) instanceof ReferenceProxy
                    && ((ReferenceProxy) again.get(i)).globalID == rows.get(i).globalID;
        check(references, "the second fetch answers reference proxies of the same global IDs");
        check(first.channel.coder().persistentNumberOf(one.globalID) != null
              && first.channel.coder().persistentNumberOf(one.globalID) >= ReferenceRecordingCoder.SERVER_LAST,
              "a global ID keeps the server's persistent number");

        // 6. A save seen by another session.
        List<ServerReturnValue> saved = first.channel.send(
                List.of(pushAndSave(new ArrayList<>(), new ArrayList<Object>(List.of(renamed(one, "Renamed by client")))),
                        saveCall()));
        check(saved.size() == 2 && noRaise(saved), "a saving proxy pushed and saved");
        Session second = new Session(application);
        check(!second.channel.sessionID().equals(first.channel.sessionID()), "a second session");
        List<CompleteProxy> seen = second.held(second.fetch(employees("personID", "isEqualTo:", 1)));
        checkEqual(List.of("Renamed by client"), List.of(nameOf(seen.isEmpty() ? null : seen.get(0))),
                   "the second session fetches the saved name");

        // 7. An insert under a temporary global ID.
        List<?> temporaries = (List<?>) first.channel.call(null, "clientSideRequestGetTemporaryGlobalId");
        check(!temporaries.isEmpty() && temporaries.get(0) instanceof TemporaryGlobalID,
              temporaries.size() + " temporary global IDs");
        EntityClassDescription department = (EntityClassDescription) first.channel.call(
                null, "clientSideRequestClassDescriptionForName:", "Department");
        checkEqual(List.of("name"), department.attributeKeys(), "Department's client attributes");
        List<Object> values = new ArrayList<>();
        values.add("Inserted by client");
        for (int i = 0; i < department.toOnes.size(); i++) values.add(Null.NULL);
        SavingProxy inserted = new SavingProxy((GlobalID) temporaries.get(0), department, values, new HashMap<>(),
                                               new HashMap<>());
        List<ServerReturnValue> insertAnswers = first.channel.send(
                List.of(pushAndSave(new ArrayList<Object>(List.of(inserted)), new ArrayList<>()), saveCall()));
        check(insertAnswers.size() == 2 && noRaise(insertAnswers), "an insert under a temporary global ID saved");
        List<?> departments = second.fetch(new FetchSpecification(
                "Department", new KeyValueQualifier("name", "isEqualTo:", "Inserted by client"), null));
        checkEqual(1, departments.size(), "the second session fetches the inserted department once");

        // 8. A forbidden selector, and a body cut short in a session of its own.
        List<ServerReturnValue> refused = first.channel.send(
                List.of(new ServerInvocation(null, "description", new ArrayList<>())));
        check(refused.size() == 1 && refused.get(0).raise != null
              && refused.get(0).raise.startsWith("ServerRaise: ")
              && refused.get(0).raise.contains("Security exception: this client attempted to execute the method "
                                               + "description"),
              "a selector without the clientSideRequest prefix is refused: "
              + (refused.isEmpty() ? "none" : refused.get(0).raise));
        Session cut = new Session(application);
        byte[] whole = new ReferenceRecordingCoder(false, ClassMapping.shipped()).message(new ArrayList<Object>(
                List.of(new ServerInvocation(null, "clientSideRequestGetNotifications", new ArrayList<>()))));
        HTTPChannel.Reply broken = cut.channel.post(Arrays.copyOf(whole, whole.length - 3), "application/octet-stream");
        checkEqual(HTTPChannel.CONTENT_TYPE, broken.contentType, "a cut body's reply content type");
        // Written by a fresh coder that names its classes, as a new session's first message is.
        List<?> brokenAnswers = (List<?>) new ReferenceRecordingCoder(false, ClassMapping.shipped()).read(broken.body);
        check(brokenAnswers.size() == 1 && ((ServerReturnValue) brokenAnswers.get(0)).raise != null
              && ((ServerReturnValue) brokenAnswers.get(0)).raise.startsWith("ServerRaise: "),
              "a body cut short is answered with one raise");
        List<?> still = first.fetch(employees("deptID", "isLessThan:", 4));
        checkEqual(3, still.size(), "the application goes on serving the first session");

        // 9. A failure after a change in the same message undoes the change.
        List<ServerReturnValue> undone = first.channel.send(List.of(
                pushAndSave(new ArrayList<>(), new ArrayList<Object>(List.of(renamed(one, "Never saved")))),
                new ServerInvocation(null, "clientSideRequestFetchSpecificationByName:entity:",
                                     new ArrayList<Object>(List.of("byName", "Employee")))));
        check(undone.size() == 1 && undone.get(0).raise != null
              && undone.get(0).raise.contains("binding variables are not supported"),
              "one raise for the message: " + (undone.isEmpty() ? "none" : undone.get(0).raise));
        List<CompleteProxy> after = first.held(first.fetch(employees("personID", "isEqualTo:", 1)));
        checkEqual("Renamed by client", after.isEmpty() ? null : nameOf(after.get(0)),
                   "the next fetch shows the name saved before");

        // 10. Another session's save reaches this one's notifications.
        first.channel.call(null, "clientSideRequestGetNotifications");
        Object departmentTwo = rows.get(1).valueForKey("department");
        List<CompleteProxy> two = second.held(second.fetch(new FetchSpecification(
                "Department", new KeyValueQualifier("deptID", "isEqualTo:", Number.ofInt(2)), null)));
        List<ServerReturnValue> elsewhere = second.channel.send(List.of(
                pushAndSave(new ArrayList<>(), new ArrayList<Object>(List.of(renamed(two.get(0), "Changed elsewhere")))),
                saveCall()));
        check(elsewhere.size() == 2 && noRaise(elsewhere), "the second session saves Department 2");
        List<?> notices = (List<?>) first.channel.call(null, "clientSideRequestGetNotifications");
        boolean named = false;
        for (Object notice : notices) {
            Notification n = (Notification) notice;
            Object updated = n.userInfo == null ? null : n.userInfo.get("updated");
            if (updated instanceof List) for (Object gid : (List<?>) updated) named |= gid == departmentTwo;
        }
        check(named, "a change notice names Department 2, by the global ID this session holds ("
              + notices.size() + " notices)");
    }

    public static void main(String[] arguments) {
        if (arguments.length != 1) {
            System.err.println("usage: java -cp ovjavaclient.jar ClientScenario <application URL>");
            System.exit(2);
        }
        try {
            run(URI.create(arguments[0]));
        } catch (Exception e) {
            failed++;
            System.out.println("FAILED: the scenario stopped: " + e);
            e.printStackTrace(System.out);
        }
        System.out.println(passed + " passed, " + failed + " failed");
        System.exit(failed == 0 ? 0 : 1);
    }
}
