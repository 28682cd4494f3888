package brisen.client.ovjavaclient;

import java.io.ByteArrayOutputStream;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.IdentityHashMap;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * The desktop client's coder: one per session, used for every message both
 * ways, as the server's OVReferenceRecordingCoder is. A message is the
 * encoding of one root object, big-endian, with no header. Objects are
 * numbered by identity: 1, 2, 3 ... within a message, negative numbers for
 * persistent objects, kept by both sides for the session. The server
 * (parity YES) assigns -1 down to -536870912, the client (parity NO)
 * -1073741823 up to -536870913, and a new persistent number is taken from
 * the peer only in the peer's half. Class numbers 1, 2, 3 ... follow the
 * order in which names first cross the wire in either direction and are
 * never reset, so both sides number the same classes alike.
 */
public final class ReferenceRecordingCoder {
    public static final int SERVER_LAST = -536870912;
    public static final int CLIENT_FIRST = -1073741823;
    public static final int CLIENT_LAST = -536870913;
    public static final int MAX_CLASSES = 32767;
    public static final int MAX_DEPTH = 512;

    private final boolean parity;
    private final ClassMapping mapping;
    private int nextPersistent;

    // Classes, both ways.
    private final Map<String, Integer> classNumbers = new HashMap<>();
    private final List<String> classNames = new ArrayList<>();

    // Persistent objects, both ways.
    private final Map<Integer, Object> persistentByNumber = new HashMap<>();
    private final Map<Object, Integer> persistentNumbers = new IdentityHashMap<>();

    // The message being written.
    private ByteArrayOutputStream out;
    private final Map<Object, Integer> written = new IdentityHashMap<>();
    private int nextReference;

    // The message being read.
    private byte[] in;
    private int cursor;
    private final Map<Integer, Object> read = new HashMap<>();
    private int depth;

    public ReferenceRecordingCoder(boolean parity, ClassMapping mapping) {
        this.parity = parity;
        this.mapping = mapping;
        this.nextPersistent = parity ? -1 : CLIENT_FIRST;
    }

    public ClassMapping mapping() {
        return mapping;
    }

    // ---- Messages.

    public void prepareForWriting() {
        out = new ByteArrayOutputStream();
        written.clear();
        nextReference = 1;
    }

    public byte[] encodingData() {
        return out.toByteArray();
    }

    /** A whole message holding root. */
    public byte[] message(Object root) {
        prepareForWriting();
        encodeObject(root);
        return encodingData();
    }

    public void prepareForReading(byte[] body) {
        in = body.clone();
        cursor = 0;
        read.clear();
        depth = 0;
    }

    public int cursor() {
        return cursor;
    }

    /** The root of a whole message, which must be read to its end. */
    public Object read(byte[] body) {
        prepareForReading(body);
        Object root = decodeObject();
        if (cursor != in.length) throw new CoderException((in.length - cursor) + " bytes after the message's root");
        return root;
    }

    // ---- Scalars.

    public void encodeByte(int value) {
        out.write(value);
    }

    public void encodeShort(int value) {
        out.write(value >> 8);
        out.write(value);
    }

    public void encodeInt(int value) {
        encodeShort(value >> 16);
        encodeShort(value);
    }

    public void encodeLong(long value) {
        encodeInt((int) (value >> 32));
        encodeInt((int) value);
    }

    public void encodeFloat(float value) {
        encodeInt(Float.floatToRawIntBits(value));
    }

    public void encodeDouble(double value) {
        encodeLong(Double.doubleToRawLongBits(value));
    }

    /** A byte run: its 4-byte length, then the bytes (a "*", a data object). */
    public void encodeBytes(byte[] bytes) {
        encodeInt(bytes.length);
        out.write(bytes, 0, bytes.length);
    }

    private void need(long count) {
        if (count < 0 || cursor + count > in.length)
            throw new CoderException("range " + cursor + "+" + count + " exceeds data length " + in.length);
    }

    public int decodeByte() {
        need(1);
        return in[cursor++];
    }

    public int decodeShort() {
        need(2);
        int value = (short) (((in[cursor] & 0xFF) << 8) | (in[cursor + 1] & 0xFF));
        cursor += 2;
        return value;
    }

    public int decodeInt() {
        need(4);
        int value = 0;
        for (int i = 0; i < 4; i++) value = (value << 8) | (in[cursor + i] & 0xFF);
        cursor += 4;
        return value;
    }

    public long decodeLong() {
        long high = decodeInt();
        return (high << 32) | (decodeInt() & 0xFFFFFFFFL);
    }

    public float decodeFloat() {
        return Float.intBitsToFloat(decodeInt());
    }

    public double decodeDouble() {
        return Double.longBitsToDouble(decodeLong());
    }

    public byte[] decodeBytes() {
        long length = decodeInt() & 0xFFFFFFFFL;
        need(length);
        byte[] bytes = java.util.Arrays.copyOfRange(in, cursor, cursor + (int) length);
        cursor += (int) length;
        return bytes;
    }

    public byte[] decodeDataObject() {
        return decodeBytes();
    }

    public String decodeString() {
        return new String(decodeBytes(), StandardCharsets.UTF_8);
    }

    // ---- Values by type, as the server's encodeValueOfObrtType:at: takes them.

    private static boolean isScalarType(char type) {
        return "cCsSiIlLfd".indexOf(type) >= 0;
    }

    /** Checks the whole type before anything is written, as the server's coder does. */
    private static void checkType(String type, String operation) {
        if (type.length() == 1 && isScalarType(type.charAt(0))) return;
        if (type.startsWith("[")) {
            int at = 1;
            while (at < type.length() && Character.isDigit(type.charAt(at))) at++;
            if (at < type.length() && isScalarType(type.charAt(at))) {
                if (at + 1 < type.length() && type.charAt(at + 1) == ']' && at + 2 == type.length()) return;
                throw new CoderException(operation + " missing ']' in type descriptor " + type);
            }
        }
        throw new CoderException(operation + " unsupported type " + type);
    }

    /** One scalar (a java.lang.Number) or, for "[n t]", an array of n of them. */
    public void encodeValue(String type, Object value) {
        checkType(type, "encodeValueOfObrtType:at:");
        if (type.length() == 1) {
            encodeScalar(type.charAt(0), (java.lang.Number) value);
            return;
        }
        char element = type.charAt(type.length() - 2);
        for (Object item : (Object[]) value) encodeScalar(element, (java.lang.Number) item);
    }

    void encodeScalar(char type, java.lang.Number value) {
        switch (type) {
            case 'c': case 'C': encodeByte(value.intValue()); break;
            case 's': case 'S': encodeShort(value.intValue()); break;
            case 'i': case 'I': case 'l': case 'L': encodeInt(value.intValue()); break;
            case 'f': encodeFloat(value.floatValue()); break;
            default: encodeDouble(value.doubleValue()); break;
        }
    }

    public Object decodeValue(String type) {
        checkType(type, "decodeValueOfObrtType:at:");
        if (type.length() == 1) return decodeScalar(type.charAt(0));
        int count = Integer.parseInt(type.substring(1, type.length() - 2));
        Object[] values = new Object[count];
        for (int i = 0; i < count; i++) values[i] = decodeScalar(type.charAt(type.length() - 2));
        return values;
    }

    java.lang.Number decodeScalar(char type) {
        switch (type) {
            case 'c': return (byte) decodeByte();
            case 'C': return decodeByte() & 0xFF;
            case 's': return (short) decodeShort();
            case 'S': return decodeShort() & 0xFFFF;
            case 'i': case 'l': return decodeInt();
            case 'I': case 'L': return decodeInt() & 0xFFFFFFFFL;
            case 'f': return decodeFloat();
            case 'd': return decodeDouble();
            default: throw new CoderException("decodeValueOfObrtType:at: unsupported type " + type);
        }
    }

    // ---- Classes.

    private void registerClass(String name) {
        if (classNames.size() >= MAX_CLASSES) throw new CoderException("more than " + MAX_CLASSES + " classes");
        classNames.add(name);
        classNumbers.put(name, classNames.size());
    }

    /** A class value ("#"): 0 for none, its number, or -1 and its name the first time. */
    public void encodeClass(String name) {
        if (name == null) {
            encodeShort(0);
            return;
        }
        Integer number = classNumbers.get(name);
        if (number != null) {
            encodeShort(number);
            return;
        }
        registerClass(name);
        encodeShort(-1);
        encodeBytes(name.getBytes(StandardCharsets.UTF_8));
    }

    /** The class's wire name; null for none or a number beyond the last assigned. */
    public String decodeClass() {
        int number = decodeShort();
        if (number == -1) {
            String name = new String(decodeDataObject(), StandardCharsets.UTF_8);
            if (classNumbers.containsKey(name)) throw new CoderException("class " + name + " named again");
            registerClass(name);
            return name;
        }
        return number > 0 && number <= classNames.size() ? classNames.get(number - 1) : null;
    }

    // ---- Objects.

    private String wireNameOf(Object object) {
        if (object instanceof String) return mapping.name("String");
        if (object instanceof List) return mapping.name("Array");
        if (object instanceof Map) return mapping.name("Dictionary");
        if (object instanceof byte[]) return mapping.name("Data");
        if (object instanceof Coding) return ((Coding) object).wireName(mapping);
        throw new CoderException("no wire name for " + object.getClass().getName());
    }

    private boolean isServerNumber(int number) {
        return number < 0 && number >= SERVER_LAST;
    }

    private boolean isClientNumber(int number) {
        return number >= CLIENT_FIRST && number <= CLIENT_LAST;
    }

    private int takePersistentNumber() {
        int number = nextPersistent;
        if (!(parity ? isServerNumber(number) : isClientNumber(number)))
            throw new CoderException("no persistent reference numbers left");
        nextPersistent = parity ? number - 1 : number + 1;
        return number;
    }

    public void encodeObject(Object object) {
        if (object == null) {
            encodeInt(0);
            return;
        }
        Integer known = written.get(object);
        if (known == null) known = persistentNumbers.get(object);
        if (known != null) {
            encodeInt(known);
            return;
        }
        String name = wireNameOf(object);
        int number;
        if (object instanceof Coding && ((Coding) object).recordsCodingReferences()) {
            number = takePersistentNumber();
            persistentByNumber.put(number, object);
            persistentNumbers.put(object, number);
        } else {
            number = nextReference++;
            written.put(object, number);
        }
        encodeInt(number);
        encodeClass(name);
        encodeBody(object);
    }

    private void encodeBody(Object object) {
        if (object instanceof String) {
            encodeBytes(((String) object).getBytes(StandardCharsets.UTF_8));
        } else if (object instanceof List) {
            List<?> list = (List<?>) object;
            encodeInt(list.size());
            for (Object item : list) encodeObject(item);
        } else if (object instanceof Map) {
            Map<?, ?> map = (Map<?, ?>) object;
            encodeInt(map.size());
            for (Map.Entry<?, ?> entry : map.entrySet()) {
                encodeObject(entry.getKey());
                encodeObject(entry.getValue());
            }
        } else if (object instanceof byte[]) {
            encodeBytes((byte[]) object);
        } else {
            ((Coding) object).encodeWithCoder(this);
        }
    }

    public Object decodeObject() {
        int number = decodeInt();
        if (number == 0) return null;
        Object known = number > 0 ? read.get(number)
                : (isServerNumber(number) || isClientNumber(number)) ? persistentByNumber.get(number) : null;
        if (known != null) return known;
        if (number < 0 && !(parity ? isClientNumber(number) : isServerNumber(number)))
            throw new CoderException("reference " + number + " is not the peer's to assign");
        if (depth >= MAX_DEPTH) throw new CoderException("objects nested more than " + MAX_DEPTH + " deep");
        depth++;
        Object object;
        try {
            String name = decodeClass();
            if (name == null) return null;
            Decoder reader = mapping.readerFor(name);
            if (reader == null) throw new CoderException("no class for decoded name " + name);
            object = reader.decode(this);
        } finally {
            depth--;
        }
        if (object == null) return null;
        if (number < 0) {
            persistentByNumber.put(number, object);
            persistentNumbers.put(object, number);
        } else {
            read.put(number, object);
        }
        return object;
    }

    /** The persistent number an object has for this session; null when it has none. */
    public Integer persistentNumberOf(Object object) {
        return persistentNumbers.get(object);
    }

    List<Object> decodeArrayBody() {
        int count = decodeInt();
        if (count < 0) throw new CoderException("array count " + count);
        need(count * 4L);
        List<Object> list = new ArrayList<>(count);
        for (int i = 0; i < count; i++) list.add(decodeObject());
        return list;
    }

    Map<Object, Object> decodeDictionaryBody() {
        int count = decodeInt();
        if (count < 0) throw new CoderException("dictionary count " + count);
        need(count * 8L);
        Map<Object, Object> map = new LinkedHashMap<>();
        for (int i = 0; i < count; i++) {
            Object key = decodeObject();
            map.put(key, decodeObject());
        }
        return map;
    }
}
