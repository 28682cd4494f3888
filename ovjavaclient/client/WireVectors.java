import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.HexFormat;
import java.util.List;
import java.util.Map;

import brisen.client.keelson.Number;
import brisen.client.ovcontrol.KeyGlobalID;
import brisen.client.ovjavaclient.ClassMapping;
import brisen.client.ovjavaclient.CoderException;
import brisen.client.ovjavaclient.ReferenceRecordingCoder;

/**
 * The Java coder against the wire examples the server's coder is tested
 * with (resources/OVJavaClient/WireExamples.txt):
 *
 *     java -cp ovjavaclient.jar WireVectors WireExamples.txt
 *
 * Each message is written by a Java coder of its side's parity, compared
 * byte for byte, and read by a Java coder of the other side, which must
 * find the same values and take the whole message. Cases run their
 * messages in order on one pair of coders over the test mapping's names
 * ("client.String", "client.C1" ...). Prints "N passed, M failed".
 */
public final class WireVectors {
    private static int passed;
    private static int failed;

    private static void check(boolean condition, String what) {
        if (condition) {
            passed++;
        } else {
            failed++;
            System.out.println("FAILED: " + what);
        }
    }

    /** A case's pair of coders and what its messages keep between them. */
    private static final class Case {
        final ReferenceRecordingCoder server = new ReferenceRecordingCoder(true, ClassMapping.withPrefix("client"));
        final ReferenceRecordingCoder client = new ReferenceRecordingCoder(false, ClassMapping.withPrefix("client"));
        KeyGlobalID sent;
        Object received;
    }

    interface Step {
        void run(Case c, ReferenceRecordingCoder coder, int index);
    }

    private static final Map<String, Step[]> BEHAVIOURS = new HashMap<>();

    private static void behaviour(String name, Step write, Step read) {
        BEHAVIOURS.put(name, new Step[] {write, read});
    }

    private static final String[] TEXTS = {"a", "b", "c"};

    static {
        behaviour("nil", (k, c, i) -> c.encodeObject(null), (k, c, i) -> check(c.decodeObject() == null, "nil"));
        behaviour("int-one", (k, c, i) -> c.encodeValue("i", 1),
                  (k, c, i) -> check(c.decodeValue("i").equals(1), "int one"));
        behaviour("short-minus-one", (k, c, i) -> c.encodeValue("s", -1),
                  (k, c, i) -> check(c.decodeValue("s").equals((short) -1), "short minus one"));
        behaviour("float-one", (k, c, i) -> c.encodeValue("f", 1.0f),
                  (k, c, i) -> check(c.decodeValue("f").equals(1.0f), "float one"));
        behaviour("double-one", (k, c, i) -> c.encodeValue("d", 1.0),
                  (k, c, i) -> check(c.decodeValue("d").equals(1.0), "double one"));
        behaviour("array-of-three-ints", (k, c, i) -> c.encodeValue("[3i]", new Object[] {1, 2, 3}),
                  (k, c, i) -> check(java.util.Arrays.equals((Object[]) c.decodeValue("[3i]"), new Object[] {1, 2, 3}),
                                     "[3i]"));
        behaviour("array-without-bracket", (k, c, i) -> c.encodeValue("[3i", new Object[] {1, 2, 3}), null);
        behaviour("same-string-twice", (k, c, i) -> {
            String s = new String("ab");
            c.encodeObject(new ArrayList<Object>(List.of(s, s)));
        }, (k, c, i) -> {
            List<?> a = (List<?>) c.decodeObject();
            check(a.size() == 2 && "ab".equals(a.get(0)) && a.get(0) == a.get(1), "one string twice");
        });
        behaviour("equal-strings", (k, c, i) -> c.encodeObject(new ArrayList<Object>(List.of(new String("ab"), new String("ab")))),
                  (k, c, i) -> {
                      List<?> a = (List<?>) c.decodeObject();
                      check(a.size() == 2 && "ab".equals(a.get(1)) && a.get(0) != a.get(1), "two equal strings");
                  });
        behaviour("global-id-twice", (k, c, i) -> {
            if (i == 1) k.sent = new KeyGlobalID("Emp", new Number('s', (short) 7));
            c.encodeObject(k.sent);
        }, (k, c, i) -> {
            KeyGlobalID gid = (KeyGlobalID) c.decodeObject();
            check(gid != null && gid.entityName.equals("Emp") && ((Number) gid.keys[0]).longValue() == 7, "Emp 7");
            if (i == 1) k.received = gid;
            else check(gid == k.received, "the second message names the first one's object");
        });
        behaviour("class-named-once", (k, c, i) -> {
            if (i <= 3) c.encodeObject(new String(TEXTS[i - 1]));
            else c.encodeObject(new ArrayList<Object>(List.of(i == 4 ? new String("d") : new ArrayList<Object>())));
        }, (k, c, i) -> {
            Object object = c.decodeObject();
            if (i <= 3) {
                check(TEXTS[i - 1].equals(object), "string " + TEXTS[i - 1]);
            } else {
                List<?> a = (List<?>) object;
                check(a.size() == 1 && (i == 4 ? "d".equals(a.get(0)) : ((List<?>) a.get(0)).isEmpty()), "array");
            }
        });
        behaviour("class-129", (k, c, i) -> {
            for (int n = i == 1 ? 1 : 129; n <= 129; n++) c.encodeClass("client.C" + n);
        }, (k, c, i) -> {
            for (int n = i == 1 ? 1 : 129; n <= 129; n++)
                check(("client.C" + n).equals(c.decodeClass()), "class " + n);
        });
    }

    public static void main(String[] arguments) throws IOException {
        if (arguments.length != 1) {
            System.err.println("usage: java -cp ovjavaclient.jar WireVectors WireExamples.txt");
            System.exit(2);
        }
        Map<String, Case> cases = new HashMap<>();
        Map<String, Integer> seen = new HashMap<>();
        HexFormat hex = HexFormat.of().withUpperCase();
        for (String line : Files.readAllLines(Path.of(arguments[0]))) {
            if (line.isEmpty() || line.startsWith("#")) continue;
            String[] fields = line.trim().split("\\s+");
            String name = fields[0];
            int index = Integer.parseInt(fields[1]);
            boolean serverWrites = fields[2].equals("server");
            String expected = fields[3];
            String where = name + " message " + index;
            Step[] steps = BEHAVIOURS.get(name);
            if (steps == null) {
                check(false, where + ": no behaviour for the example");
                continue;
            }
            int number = seen.merge(name, 1, Integer::sum);
            check(number == index, where + ": messages of a case are listed in order");
            Case state = cases.computeIfAbsent(name, n -> new Case());
            ReferenceRecordingCoder writer = serverWrites ? state.server : state.client;
            ReferenceRecordingCoder reader = serverWrites ? state.client : state.server;
            writer.prepareForWriting();
            String written;
            try {
                steps[0].run(state, writer, index);
                written = hex.formatHex(writer.encodingData());
            } catch (CoderException e) {
                check(expected.equals("raises"), where + ": raised " + e.getMessage());
                continue;
            }
            if (expected.equals("raises")) {
                check(false, where + ": wrote what the server's coder refuses");
                continue;
            }
            check(written.equals(expected), where + ": wrote " + written + ", not " + expected);
            byte[] body = hex.parseHex(expected);
            reader.prepareForReading(body);
            try {
                steps[1].run(state, reader, index);
                check(reader.cursor() == body.length, where + ": the reader took the whole message");
            } catch (CoderException | ClassCastException e) {
                check(false, where + ": reading raised " + e);
            }
        }
        for (String name : BEHAVIOURS.keySet()) check(seen.containsKey(name), name + " has no example");
        System.out.println(passed + " passed, " + failed + " failed");
        System.exit(failed == 0 && passed > 0 ? 0 : 1);
    }
}
