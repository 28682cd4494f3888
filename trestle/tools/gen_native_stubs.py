#!/usr/bin/env python3
"""Writes the native methods of Java classes from their stub tables.

usage: gen_native_stubs.py [--javap JAVAP --classpath PATH] OUTPUT.cpp REGISTER_FUNCTION TABLE...

A table describes one Java class:

    class   a.b.ClassName          the Java class, dotted
    obrt    RuntimeName            runtime class of static rows (default: the simple name)
    include path/Header.h          added to the output's includes (hand-written rows)
    # method  signature  selector  result  arguments  form  departures
    count     ()I        count     int     -          instance  -

Kinds: object string number class selector throwable boolean int char
double (void for results); arguments are a comma list or "-". Forms:
instance, static, constructor. Departures: "hand" (the function is written
by hand under the same name and guard; only registered here), "keeps" (a
setter of one object answering void, instance or static, whose runtime
method does not retain its argument: a plain Java object's proxy is held
for the receiver until the row sets another object or nil or the receiver
is freed, trestle::stub::instanceKeeping) or "-".

Each generated row is one exported function named Java_<class>_<method>_stub
(a '_' in the package or class name written "_0005f") calling the protocol's
template of its form (trestle/TrestleStub.h); REGISTER_FUNCTION(JNIEnv*)
binds every row of every table with RegisterNatives and raises the Java
error of a failed binding.

With --javap, the compiled classes on PATH are read first (javap -p -s):
every row must be a native its class declares, with the row's signature
and form (static or not), and every native the class declares must have a
row, so that a table and its Java class cannot drift apart.
"""
import re
import subprocess
import sys

KIND_TYPES = {
    "object": "Object", "string": "String", "number": "Number", "class": "ClassKind",
    "selector": "Selector", "throwable": "Throwable", "boolean": "Boolean", "int": "Int",
    "char": "Char", "double": "Double", "void": "Void",
}
REFERENCE_KINDS = {
    "Ljava/lang/String;": "string", "Ljava/lang/Number;": "number", "Ljava/lang/Class;": "class",
    "Lbrisen/amberlin/keelson/KSSelector;": "selector", "Ljava/lang/Throwable;": "throwable",
}
PRIMITIVES = {"Z": ("boolean", "jboolean"), "I": ("int", "jint"), "C": ("char", "jchar"),
              "D": ("double", "jdouble"), "V": ("void", "void"), "J": (None, "jlong"),
              "F": (None, "jfloat"), "B": (None, "jbyte"), "S": (None, "jshort")}
JNI_REFERENCE_TYPES = {"Ljava/lang/String;": "jstring", "Ljava/lang/Class;": "jclass",
                       "Ljava/lang/Throwable;": "jthrowable"}


class TableError(Exception):
    pass


def parse_type(signature, position):
    """(kind or None, JNI C type, next position) of the type at position."""
    code = signature[position]
    if code in PRIMITIVES:
        kind, ctype = PRIMITIVES[code]
        return kind, ctype, position + 1
    if code == "L":
        end = signature.index(";", position)
        text = signature[position:end + 1]
        return REFERENCE_KINDS.get(text, "object"), JNI_REFERENCE_TYPES.get(text, "jobject"), end + 1
    if code == "[":
        kind, _, end = parse_type(signature, position + 1)
        return None, "jobjectArray" if signature[position + 1] in "L[" else "jarray", end
    raise TableError("bad type code %r in %s" % (code, signature))


def parse_signature(signature):
    if not signature.startswith("(") or ")" not in signature:
        raise TableError("bad signature %s" % signature)
    arguments = []
    position = 1
    try:
        while signature[position] != ")":
            kind, ctype, position = parse_type(signature, position)
            arguments.append((kind, ctype))
        result_kind, result_type, end = parse_type(signature, position + 1)
    except (IndexError, ValueError):
        raise TableError("bad signature %s" % signature)
    if end != len(signature):
        raise TableError("bad signature %s" % signature)
    return arguments, (result_kind, result_type)


def mangle(java_class, method):
    return "Java_%s_%s_stub" % (java_class.replace("_", "_0005f").replace(".", "_"), method)


def read_table(path):
    table = {"class": None, "obrt": None, "includes": [], "rows": [], "path": path}
    with open(path, encoding="utf-8") as lines:
        for number, line in enumerate(lines, 1):
            text = line.split("#", 1)[0].strip()
            if not text:
                continue
            fields = text.split()
            where = "%s:%d" % (path, number)
            if fields[0] in ("class", "obrt", "include"):
                if len(fields) != 2:
                    raise TableError("%s: %s takes one value" % (where, fields[0]))
                if fields[0] == "include":
                    table["includes"].append(fields[1])
                else:
                    table[fields[0]] = fields[1]
                continue
            if len(fields) != 7:
                raise TableError("%s: a row has 7 columns, not %d" % (where, len(fields)))
            method, signature, selector, result, arguments, form, departures = fields
            if form not in ("instance", "static", "constructor"):
                raise TableError("%s: unknown form %s" % (where, form))
            if departures not in ("-", "hand", "keeps"):
                raise TableError("%s: unknown departure %s" % (where, departures))
            try:
                parsed_arguments, parsed_result = parse_signature(signature)
            except TableError as error:
                raise TableError("%s: %s" % (where, error))
            kinds = [] if arguments == "-" else arguments.split(",")
            if departures != "hand":
                for kind in kinds + [result]:
                    if kind not in KIND_TYPES:
                        raise TableError("%s: unknown kind %s" % (where, kind))
                if [k for k, _ in parsed_arguments] != kinds or parsed_result[0] != result:
                    raise TableError("%s: kinds %s -> %s do not match %s" % (where, arguments, result, signature))
                if form == "constructor" and result != "void":
                    raise TableError("%s: a constructor answers void" % where)
            if departures == "keeps" and (kinds != ["object"] or result != "void" or form == "constructor"):
                raise TableError("%s: a keeps row is a setter of one object answering void" % where)
            table["rows"].append({"method": method, "signature": signature, "selector": selector,
                                  "kinds": kinds, "result": result, "form": form, "hand": departures == "hand",
                                  "keeps": departures == "keeps",
                                  "arguments": parsed_arguments, "result_type": parsed_result[1]})
    if not table["class"]:
        raise TableError("%s: no class line" % path)
    return table


# A result type may be generic ("java.lang.Class<?>", "List<? extends T>"), so
# the name is whatever word stands right before the parameter list.
NATIVE_LINE = re.compile(r"^\s+(?:[^(]*\s)?native\s[^(]*?([\w$]+)\(")
CLASS_LINE = re.compile(r"^(?:[\w ]+ )?(?:class|interface) ([\w$.]+)")


def declared_natives(javap, classpath, classes):
    """{class: {method: (signature, static)}} of the natives javap reads in the compiled classes."""
    try:
        done = subprocess.run([javap, "-p", "-s", "-cp", classpath] + classes, capture_output=True, text=True)
    except OSError as error:
        raise TableError("cannot run %s: %s" % (javap, error))
    if done.returncode != 0:
        raise TableError("%s failed: %s" % (javap, (done.stderr or done.stdout).strip()))
    natives = {}
    current = None
    pending = None
    for line in done.stdout.splitlines():
        found = CLASS_LINE.match(line)
        if found:
            current = natives.setdefault(found.group(1), {})
            continue
        found = NATIVE_LINE.match(line)
        if found and current is not None:
            pending = (found.group(1), " static " in " " + line.strip().split("(")[0] + " ")
            continue
        if pending and line.strip().startswith("descriptor:"):
            name, static = pending
            if name in current:
                raise TableError("%s declares the native %s twice: a native binds by name alone" % (line, name))
            current[name] = (line.split(":", 1)[1].strip(), static)
        pending = None
    return natives


def check_against_classes(tables, javap, classpath):
    natives = declared_natives(javap, classpath, [table["class"] for table in tables])
    for table in tables:
        declared = natives.get(table["class"])
        if declared is None:
            raise TableError("%s: javap read no class %s" % (table["path"], table["class"]))
        rows = {row["method"]: row for row in table["rows"]}
        for method, row in rows.items():
            if method not in declared:
                raise TableError("%s: %s declares no native %s" % (table["path"], table["class"], method))
            signature, static = declared[method]
            if signature != row["signature"]:
                raise TableError("%s: %s is %s in %s, %s in the table" %
                                 (table["path"], method, signature, table["class"], row["signature"]))
            if static != (row["form"] == "static"):
                raise TableError("%s: %s is %sstatic in %s" %
                                 (table["path"], method, "" if static else "not ", table["class"]))
        missing = sorted(set(declared) - set(rows))
        if missing:
            raise TableError("%s: natives of %s without a row: %s" % (table["path"], table["class"], ", ".join(missing)))


def write_row(out, table, row):
    java_class = table["class"]
    name = mangle(java_class, row["method"])
    receiver = "jclass" if row["form"] == "static" else "jobject"
    parameters = ["JNIEnv* ee", "%s self" % receiver]
    parameters += ["%s a%d" % (ctype, i) for i, (_, ctype) in enumerate(row["arguments"])]
    declaration = 'extern "C" JNIEXPORT %s JNICALL %s(%s)' % (row["result_type"], name, ", ".join(parameters))
    if row["hand"]:
        out.write("%s;\n" % declaration)
        return name
    kinds = ", ".join("trestle::stub::%s" % KIND_TYPES[k] for k in row["kinds"])
    values = "".join(", a%d" % i for i in range(len(row["arguments"])))
    selector = 'ks::sel<"%s">()' % row["selector"]
    method = '"%s"' % row["method"]
    out.write("%s {\n" % declaration)
    result = "trestle::stub::%s" % KIND_TYPES[row["result"]]
    if row["keeps"] and row["form"] == "instance":
        call = 'trestle::stub::instanceKeeping(ee, self, "%s", %s, %s, a0)' % (java_class, method, selector)
    elif row["keeps"]:
        obrt = table["obrt"] or java_class.rsplit(".", 1)[-1]
        call = ('static_cast<void>(self);\n  trestle::stub::staticKeeping(ee, "%s", "%s", %s, %s, a0)'
                % (obrt, java_class, method, selector))
    elif row["form"] == "instance":
        targs = ", ".join([result] + ([kinds] if kinds else []))
        call = 'trestle::stub::instance<%s>(ee, self, "%s", %s, %s%s)' % (targs, java_class, method, selector, values)
    elif row["form"] == "static":
        obrt = table["obrt"] or java_class.rsplit(".", 1)[-1]
        targs = ", ".join([result] + ([kinds] if kinds else []))
        call = ('static_cast<void>(self);\n  return trestle::stub::statik<%s>(ee, "%s", "%s", %s, %s%s)'
                % (targs, obrt, java_class, method, selector, values))
    else:
        call = "trestle::stub::constructor<%s>(ee, self, %s%s)" % (kinds, selector, values)
    if row["form"] != "static" and not row["keeps"]:
        call = ("return " if row["result"] != "void" else "") + call
    out.write("  %s;\n}\n" % call)
    return name


def generate(output, register, paths, javap=None, classpath=None):
    tables = [read_table(path) for path in paths]
    if javap:
        check_against_classes(tables, javap, classpath)
    includes = ["<jni.h>", '"runtime/obrt_send.h"', '"trestle/TrestleExceptions.h"', '"trestle/TrestleStub.h"',
                '"trestle/TrestleCalls.h"']
    for table in tables:
        includes += ['"%s"' % each for each in table["includes"]]
    with open(output, "w", encoding="utf-8") as out:
        out.write("// Generated by trestle/tools/gen_native_stubs.py from %s; do not edit.\n"
                  % ", ".join(path.rsplit("/", 1)[-1] for path in paths))
        for include in dict.fromkeys(includes):
            out.write("#include %s\n" % include)
        out.write("\n")
        bindings = []
        for table in tables:
            names = [(row, write_row(out, table, row)) for row in table["rows"]]
            bindings.append((table, names))
            out.write("\n")
        out.write("void %s(JNIEnv* ee);\n" % register)
        out.write("void %s(JNIEnv* ee) {\n" % register)
        for table, names in bindings:
            slashed = table["class"].replace(".", "/")
            out.write("  {\n")
            out.write("    static const JNINativeMethod natives[] = {\n")
            for row, name in names:
                out.write('        {const_cast<char*>("%s"), const_cast<char*>("%s"), reinterpret_cast<void*>(&%s)},\n'
                          % (row["method"], row["signature"], name))
            out.write("    };\n")
            out.write('    trestle::stub::registerNatives(ee, "%s", natives, %d);\n' % (slashed, len(names)))
            out.write("  }\n")
        out.write("}\n")


def main(argv):
    arguments = argv[1:]
    javap = classpath = None
    if arguments[:1] == ["--javap"] and len(arguments) >= 4 and arguments[2] == "--classpath":
        javap, classpath, arguments = arguments[1], arguments[3], arguments[4:]
    if len(arguments) < 3:
        sys.stderr.write("usage: gen_native_stubs.py [--javap JAVAP --classpath PATH] OUTPUT.cpp REGISTER_FUNCTION TABLE...\n")
        return 2
    try:
        generate(arguments[0], arguments[1], arguments[2:], javap, classpath)
    except (OSError, TableError) as error:
        sys.stderr.write("gen_native_stubs.py: %s\n" % error)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
