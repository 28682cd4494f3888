#!/usr/bin/env python3
"""Writes the three collation tables of the locale comparison as C++ constant
data, from a Default Unicode Collation Element Table (allkeys.txt) and the
compatibility decompositions of the Python installation's Unicode data.

The tables cover 33 ranges of characters. Each character of a range gets one
base entry (class, primary, secondary, tertiary):
- one collation element: class 0, or 1 when the element is variable; a
  character that is ignorable at every level is class 1 too;
- a first element followed only by elements without a primary (accents):
  one entry with the first element's primary and tertiary and a secondary
  standing for its accents;
- several elements with a primary: an expansion (class 2 + its index in the
  expansion table) into the character's decomposition, or, without one, into
  the characters whose single element carries each of those primaries in the
  same case;
- no entry, an unassigned character, or only derived ideograph weights: class
  -1, which the comparison treats as a character without collation data.

Primaries and secondaries are ranks of the data's values, except for the few
characters whose values are fixed below; primaries are spread evenly between
those fixed points. Tertiaries are
the data's, except that ordinary hiragana counts as lower case (2).

usage: gen_collation_tables.py ALLKEYS.txt OUTPUT.cpp
"""
import re
import sys
import unicodedata as ud

RANGES = [
    (0x0000, 0x0217), (0x0250, 0x02E9), (0x0300, 0x0345), (0x0360, 0x0361), (0x0374, 0x04F9), (0x0531, 0x05F4),
    (0x060C, 0x06F9), (0x0901, 0x0C6F), (0x0C82, 0x0CEF), (0x0D02, 0x0D6F), (0x0E01, 0x0E5B), (0x0E81, 0x0EDD),
    (0x0F00, 0x0FB9), (0x10A0, 0x11F9), (0x1E00, 0x2046), (0x206A, 0x20AC), (0x20D0, 0x20E1), (0x2100, 0x2138),
    (0x2153, 0x21EA), (0x2200, 0x237A), (0x2400, 0x2424), (0x2440, 0x244A), (0x2460, 0x24EA), (0x2500, 0x266F),
    (0x2701, 0x27BE), (0x3000, 0x319F), (0x3200, 0x3243), (0x3260, 0x33FE), (0xF900, 0xFA2D), (0xFB00, 0xFBB1),
    (0xFBD3, 0xFDC7), (0xFDF0, 0xFDFB), (0xFE20, 0xFFFD),
]
KEY_COUNT = 7772
# The longest expansion the comparison has room for (kLongestExpansion).
LONGEST_EXPANSION = 32

# Fixed primaries, by character.
PINNED_PRIMARIES = {
    0x0009: 513, 0x0020: 521, 0x002E: 523, 0x002C: 526, 0x002D: 546,
    0x0030: 1743, 0x0039: 1752, 0x0061: 1753, 0x0065: 1850, 0x007A: 2300, 0x3042: 3829,
}
# Fixed secondaries, by the accent character whose single element carries them.
UNMARKED_SECONDARY = 32
PINNED_SECONDARIES = {0x0300: 33, 0x0301: 34, 0x030A: 43}
# The full stop orders as an ordinary character, not an ignorable one.
ORDINARY = {0x002E}
# Fixed expansion-table indexes, by character.
PINNED_EXPANSIONS = {0x00C6: 0, 0xFB01: 274, 0x00DF: 369}

LOWER_TERTIARY = 2
HIRAGANA_TERTIARY = 0x0E
# Tertiary weights of the data that mark upper case (plain, wide, compatibility,
# font, circled, and the squared or super- or subscript capitals).
UPPER_TERTIARIES = {0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x1D}
# Primaries the data derives for ideographs rather than listing.
DERIVED_PRIMARIES = range(0xFB40, 0xFBC2)

ELEMENT = re.compile(r"\[([.*])([0-9A-F]{4})\.([0-9A-F]{4})\.([0-9A-F]{4})\]")


class Element:
    def __init__(self, variable, primary, secondary, tertiary):
        self.variable, self.primary, self.secondary, self.tertiary = variable, primary, secondary, tertiary


def read_keys(path):
    """The collation elements of every single code point of the data."""
    keys = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line or line.startswith("@"):
                continue
            points, elements = line.split(";", 1)
            points = points.split()
            if len(points) != 1:
                continue  # contractions take no part
            keys[int(points[0], 16)] = [Element(m[0] == "*", int(m[1], 16), int(m[2], 16), int(m[3], 16))
                                        for m in ELEMENT.findall(elements)]
    return keys


def characters():
    return [c for first, last in RANGES for c in range(first, last + 1)]


def decomposition(c):
    """One level of the character's decomposition, canonical or not, or None."""
    d = ud.decomposition(chr(c))
    if not d:
        return None
    parts = [int(p, 16) for p in d.split() if not p.startswith("<")]
    if any(p > 0xFFFF for p in parts):
        sys.exit("U+%04X decomposes outside the 16-bit range" % c)
    return parts


def kind_of(c, elements):
    """'none', 'single', 'accented' or 'expansion'."""
    if elements is None or ud.category(chr(c)) == "Cn" or not elements:
        return "none"
    if len(elements) == 1:
        return "single"
    if all(e.primary == 0 for e in elements[1:]):
        return "accented"
    if elements[0].primary in DERIVED_PRIMARIES and decomposition(c) is None:
        return "none"
    return "expansion"


def secondary_key(elements):
    """The accents of a character as one key: the secondaries of its elements,
    the unmarked one of a base dropped when accents follow it."""
    seconds = [e.secondary for e in elements]
    if len(seconds) > 1 and seconds[0] == 0x20:
        seconds = seconds[1:]
    return tuple(seconds)


def spread(values, low, high, reserved):
    """Values for the ranks in values, in order, strictly between low and high
    and avoiding reserved ones: evenly spread, sharing when there are more
    ranks than room."""
    room = [v for v in range(low + 1, high) if v not in reserved]
    n, m = len(values), len(room)
    if n and not m:
        sys.exit("no room for %d primaries between %d and %d" % (n, low, high))
    out = {}
    for k, p in enumerate(values):
        if n <= m:
            out[p] = room[((k + 1) * (m + 1) + (n + 1) // 2) // (n + 1) - 1]
        else:
            out[p] = room[k * m // n]
    return out


def primary_values(primaries, keys):
    """Every primary of a base entry mapped to its weight."""
    pins = {keys[c][0].primary: v for c, v in PINNED_PRIMARIES.items()}
    # The fixed points that keep the data's order anchor the spreading; the
    # others keep their values and are left out of it.
    anchors, last = [], -1
    for p in sorted(pins):
        if pins[p] > last:
            anchors.append(p)
            last = pins[p]
    reserved = {pins[p] for p in pins if p not in anchors}
    ordered = [p for p in sorted(primaries) if p not in pins]
    values = dict(pins)
    # Below the first anchor: counting down from it.
    below = [p for p in ordered if p < anchors[0]]
    for k, p in enumerate(below):
        values[p] = pins[anchors[0]] - len(below) + k
    for a, b in zip(anchors, anchors[1:]):
        values.update(spread([p for p in ordered if a < p < b], pins[a], pins[b], reserved))
    above = [p for p in ordered if p > anchors[-1]]
    for k, p in enumerate(above):
        values[p] = pins[anchors[-1]] + 1 + k
    if min(values.values()) < 1 or max(values.values()) > 0x7FFF:
        sys.exit("primary weights out of range")
    return values


def secondary_values(skeys, keys):
    pins = {secondary_key(keys[c]): v for c, v in PINNED_SECONDARIES.items()}
    pins[(0x20,)] = UNMARKED_SECONDARY
    pins[(0,)] = 0
    values = dict(pins)
    taken = set(pins.values())
    free = UNMARKED_SECONDARY + 1
    for s in sorted(skeys):
        if s in values:
            continue
        while free in taken:
            free += 1
        values[s] = free
        taken.add(free)
    if max(values.values()) > 0x7FFF:
        sys.exit("secondary weights out of range")
    return values


def is_upper(tertiary):
    return tertiary in UPPER_TERTIARIES


def expansion_by_primaries(c, elements, keys):
    """The characters of the ranges whose single element carries each primary
    of elements, in the element's case, plain ones first."""
    out = []
    for e in elements:
        if e.primary == 0:
            continue
        candidates = [d for d in characters() if d in keys and len(keys[d]) == 1 and keys[d][0].primary == e.primary
                      and ud.category(chr(d)) != "Cn"]
        if not candidates:
            sys.exit("U+%04X: no character carries primary %04X" % (c, e.primary))
        upper = is_upper(e.tertiary)

        def preference(d):
            k = keys[d][0]
            return (is_upper(k.tertiary) != upper, k.secondary != 0x20, k.tertiary, d)

        out.append(min(candidates, key=preference))
    return out


def build(keys):
    chars = characters()
    if len(chars) != KEY_COUNT:
        sys.exit("the ranges hold %d characters, not %d" % (len(chars), KEY_COUNT))
    kinds = {c: kind_of(c, keys.get(c)) for c in chars}
    primaries = {keys[c][0].primary for c in chars if kinds[c] in ("single", "accented") and keys[c][0].primary}
    skeys = {secondary_key(keys[c]) for c in chars if kinds[c] in ("single", "accented")}
    pvalues = primary_values(primaries, keys)
    svalues = secondary_values(skeys, keys)

    expansions = {}
    for c in chars:
        if kinds[c] == "expansion":
            expansions[c] = decomposition(c) or expansion_by_primaries(c, keys[c], keys)
            if len(expansions[c]) > LONGEST_EXPANSION:
                sys.exit("U+%04X expands into more than %d characters" % (c, LONGEST_EXPANSION))

    # Expansion-table indexes: the fixed ones first, then code-point order
    # through the free entries; an expansion longer than four continues in
    # the next free entry.
    index_of = {}
    table = {}
    taken = set(PINNED_EXPANSIONS.values())
    cursor = 0

    def next_free():
        nonlocal cursor
        while cursor in taken:
            cursor += 1
        taken.add(cursor)
        return cursor

    def place(first, parts):
        at = first
        while True:
            chunk, parts = parts[:4], parts[4:]
            if not parts:
                table[at] = (len(chunk), chunk)
                return
            following = next_free()
            table[at] = (-following, chunk)
            at = following

    for c, at in PINNED_EXPANSIONS.items():
        if kinds[c] != "expansion":
            sys.exit("U+%04X was to expand" % c)
        index_of[c] = at
        place(at, expansions[c])
    for c in sorted(expansions):
        if c not in index_of:
            index_of[c] = next_free()
            place(index_of[c], expansions[c])
    if sorted(table) != list(range(len(table))):
        sys.exit("the expansion table has holes")

    base = []
    for c in chars:
        kind = kinds[c]
        if kind == "none":
            base.append((-1, 0, 0, 0))
        elif kind == "expansion":
            base.append((2 + index_of[c], 0, 0, 0))
        else:
            first = keys[c][0]
            ignorable = all(e.primary == 0 and e.secondary == 0 and e.tertiary == 0 for e in keys[c])
            variable = (kind == "single" and first.variable) or ignorable
            klass = 0 if c in ORDINARY else int(variable)
            tertiary = LOWER_TERTIARY if first.tertiary == HIRAGANA_TERTIARY else first.tertiary
            base.append((klass, pvalues.get(first.primary, 0), svalues[secondary_key(keys[c])], tertiary))
    if max(b[0] for b in base) > 0x7FFF:
        sys.exit("expansion indexes out of range")
    check_expansions_end(chars, base, table)
    return base, [table[i] for i in range(len(table))]


def check_expansions_end(chars, base, table):
    """Expanding a character again and again must come to an end."""
    key = {c: k for k, c in enumerate(chars)}

    def parts(klass):
        at, out = klass - 2, []
        while True:
            count, chunk = table[at]
            out += chunk
            if count > 0:
                return out
            at = -count

    for c in chars:
        pending, steps = [c], 0
        while pending:
            d = pending.pop()
            if d in key and base[key[d]][0] >= 2:
                steps += 1
                if steps > 64:
                    sys.exit("U+%04X expands without end" % c)
                pending += parts(base[key[d]][0])


def write(out, base, expansions):
    lines = [
        "// Generated by keelson/text/tools/gen_collation_tables.py; do not edit.",
        '#include "keelson/text/KSCollationTables.h"',
        "",
        "namespace ks::collation {",
        "",
        "const KeyRange kKeyRanges[kKeyRangeCount] = {",
    ]
    before = 0
    for first, last in RANGES:
        lines.append("    {0x%04X, 0x%04X, %d}," % (first, last, before))
        before += last - first + 1
    lines += ["};", "", "const Entry kBaseTable[kKeyCount] = {"]
    rows = iter(base)
    for first, last in RANGES:
        for c in range(first, last + 1):
            lines.append("    {%d, %d, %d, %d},  // %04X" % (*next(rows), c))
    lines += ["};", "", "const uint32_t kExpansionCount = %d;" % len(expansions), "",
              "const Expansion kExpansionTable[%d] = {" % len(expansions)]
    for index, (count, chunk) in enumerate(expansions):
        padded = list(chunk) + [0] * (4 - len(chunk))
        lines.append("    {%d, {0x%04X, 0x%04X, 0x%04X, 0x%04X}},  // %d" % (count, *padded, index))
    lines += ["};", "", "}  // namespace ks::collation", ""]
    with open(out, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines))


def main():
    keys = read_keys(sys.argv[1])
    base, expansions = build(keys)
    write(sys.argv[2], base, expansions)


if __name__ == "__main__":
    main()
