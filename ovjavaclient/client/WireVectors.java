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
 * ("client.String", "client.C1" ...). Then bodies a client coder must
 * refuse, as the server's coder refuses them. Prints "N passed, M failed".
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

    private static String nested(int depth) {
        // Arrays inside arrays: the first names the class, the others number it.
        StringBuilder body = new StringBuilder("00000001FFFF0000000C" + HexFormat.of().withUpperCase()
                .formatHex("client.Array".getBytes(java.nio.charset.StandardCharsets.UTF_8)) + "00000001");
        for (int i = 2; i <= depth; i++) body.append(String.format("%08X000100000001", i));
        return body.append("00000000").toString();
    }

    // A body and the start of the refusal a client coder reads it with.
    private static final String[][] REFUSALS = {
        {"FFFF0000", "range"},                                                  // cut short
        {"C0000001FFFF0000000D636C69656E742E537472696E670000000161", "reference -1073741823 is not the peer's"},
        {"00000001FFFF00000005782E466F6F", "no class for decoded name x.Foo"},   // a name the mapping lacks
        {"00000001FFFF0000000C636C69656E742E4172726179000000020000000200010000000000000003FFFF0000000C636C69656E742E417272617900000000",
         "class client.Array named again"},
        {"00000001FFFF0000000C636C69656E742E4172726179FFFFFFFF", "array count -1"},
        {"00000001FFFF0000000C636C69656E742E41727261797FFFFFFF", "range"},       // a count beyond the bytes
        {null, "objects nested more than 512 deep"},
    };

    private static void refusals() {
        HexFormat hex = HexFormat.of().withUpperCase();
        for (String[] refusal : REFUSALS) {
            String body = refusal[0] != null ? refusal[0] : nested(513);
            ReferenceRecordingCoder client = new ReferenceRecordingCoder(false, ClassMapping.withPrefix("client"));
            try {
                client.read(hex.parseHex(body));
                check(false, "read what must be refused: " + refusal[1]);
            } catch (CoderException e) {
                check(e.getMessage().startsWith(refusal[1]), "refused with \"" + e.getMessage() + "\", not \""
                      + refusal[1] + "\"");
            }
        }
        ReferenceRecordingCoder deep = new ReferenceRecordingCoder(false, ClassMapping.withPrefix("client"));
        check(deep.read(hex.parseHex(nested(512))) instanceof List, "512 arrays deep are read");
        ReferenceRecordingCoder writer = new ReferenceRecordingCoder(true, ClassMapping.withPrefix("client"));
        writer.prepareForWriting();
        for (int n = 1; n <= ReferenceRecordingCoder.MAX_CLASSES; n++) writer.encodeClass("client.C" + n);
        try {
            writer.encodeClass("client.C32768");
            check(false, "a 32768th class was numbered");
        } catch (CoderException e) {
            check(e.getMessage().equals("more than 32767 classes"), "the 32768th class: " + e.getMessage());
        }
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
        refusals();
        System.out.println(passed + " passed, " + failed + " failed");
        System.exit(failed == 0 && passed > 0 ? 0 : 1);
    }
}
