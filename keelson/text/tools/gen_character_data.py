#!/usr/bin/env python3
"""Writes the character-set and case resources of the base library from the
Unicode character database that the Python installation carries: the
twelve standard sets as ".bitmap" files and again, in the ".dict" form, as
the entries of "SystemCharacterSetAux.dict", the three case-membership
bitmaps, "CaseMapping-L.data" and "NonHangulDecomp.data". Up to U+00FF the
standard sets hold exactly the library's compiled-in tables.

usage: gen_character_data.py OUTPUT_DIR
"""
import os
import struct
import sys
import unicodedata as ud

BMP = range(0x10000)

LATIN = {
    "controlCharacterSet": [(0x00, 0x1F), (0x7F, 0x9F)],
    "whitespaceCharacterSet": [(0x09, 0x09), (0x20, 0x20), (0xA0, 0xA0)],
    "whitespaceAndNewlineCharacterSet": [(0x09, 0x0A), (0x20, 0x20), (0xA0, 0xA0)],
    "decimalDigitCharacterSet": [(0x30, 0x39)],
    "letterCharacterSet": [(0x41, 0x5A), (0x5E, 0x5E), (0x60, 0x7A), (0xA8, 0xA8), (0xAA, 0xAA), (0xAF, 0xAF),
                           (0xB4, 0xB5), (0xB8, 0xB8), (0xBA, 0xBA), (0xC0, 0xD6), (0xD8, 0xF6), (0xF8, 0xFF)],
    "lowercaseLetterCharacterSet": [(0x61, 0x7A), (0xAA, 0xAA), (0xB5, 0xB5), (0xBA, 0xBA), (0xDF, 0xF6),
                                    (0xF8, 0xFF)],
    "uppercaseLetterCharacterSet": [(0x41, 0x5A), (0xC0, 0xD6), (0xD8, 0xDE)],
    "alphanumericCharacterSet": [(0x30, 0x39), (0x41, 0x5A), (0x5E, 0x5E), (0x60, 0x7A), (0xA8, 0xA8), (0xAA, 0xAA),
                                 (0xAF, 0xAF), (0xB2, 0xB5), (0xB8, 0xBA), (0xBC, 0xBE), (0xC0, 0xD6), (0xD8, 0xF6),
                                 (0xF8, 0xFF)],
    "nonBaseCharacterSet": [],
    "decomposableCharacterSet": [(0xC0, 0xC5), (0xC7, 0xCF), (0xD1, 0xD6), (0xD9, 0xDD), (0xE0, 0xE5), (0xE7, 0xEF),
                                 (0xF1, 0xF6), (0xF9, 0xFD), (0xFF, 0xFF)],
    "illegalCharacterSet": [],
    "punctuationCharacterSet": [(0x21, 0x22), (0x25, 0x25), (0x27, 0x29), (0x2C, 0x2F), (0x3A, 0x3B), (0x3F, 0x3F),
                                (0x5B, 0x5D), (0x7B, 0x7B), (0x7D, 0x7D), (0xA1, 0xA1), (0xAB, 0xAB), (0xAD, 0xAD),
                                (0xB7, 0xB7), (0xBB, 0xBB), (0xBF, 0xBF)],
}


def is_hangul_syllable(c):
    return 0xAC00 <= c <= 0xD7A3


def canonical(c):
    """One level of canonical decomposition within the BMP, or None."""
    d = ud.decomposition(chr(c))
    if not d or d.startswith("<") or is_hangul_syllable(c):
        return None
    parts = [int(p, 16) for p in d.split()]
    return parts if all(p <= 0xFFFF for p in parts) else None


def cat(c):
    return ud.category(chr(c))


ABOVE = {
    "controlCharacterSet": lambda c: cat(c) == "Cc",
    "whitespaceCharacterSet": lambda c: cat(c) == "Zs",
    "whitespaceAndNewlineCharacterSet": lambda c: cat(c) in ("Zs", "Zl", "Zp"),
    "decimalDigitCharacterSet": lambda c: cat(c) == "Nd",
    "letterCharacterSet": lambda c: cat(c)[0] in "LM",
    "lowercaseLetterCharacterSet": lambda c: cat(c) == "Ll",
    "uppercaseLetterCharacterSet": lambda c: cat(c) in ("Lu", "Lt"),
    "alphanumericCharacterSet": lambda c: cat(c)[0] in "LMN",
    "nonBaseCharacterSet": lambda c: cat(c)[0] == "M",
    "decomposableCharacterSet": lambda c: canonical(c) is not None,
    "illegalCharacterSet": lambda c: cat(c) == "Cn",
    "punctuationCharacterSet": lambda c: cat(c)[0] == "P",
}


def bitmap(members):
    bits = bytearray(8192)
    for c in members:
        bits[c >> 3] |= 1 << (c & 7)
    return bytes(bits)


def write(directory, name, data):
    with open(os.path.join(directory, name), "wb") as f:
        f.write(data)


def dict_form(members):
    """The ".dict" text of the ascending members: runs of one character are
    singles, longer runs ranges; every number a quoted hexadecimal string."""
    singles, ranges = [], []
    i = 0
    while i < len(members):
        j = i
        while j + 1 < len(members) and members[j + 1] == members[j] + 1:
            j += 1
        if i == j:
            singles.append(members[i])
        else:
            ranges += [members[i], members[j]]
        i = j + 1

    def hexes(values):
        return ", ".join('"0x%04X"' % v for v in values)

    return ('{nsingles = "%d"; nranges = "%d"; singmin = "0x%X"; singmax = "0x%X"; singles = (%s); ranges = (%s);}'
            % (len(singles), len(ranges) // 2, min(singles, default=0x1FFFF), max(singles, default=0),
               hexes(singles), hexes(ranges)))


def standard_sets(directory):
    entries = []
    for name, spans in LATIN.items():
        members = [c for first, last in spans for c in range(first, last + 1)]
        # U+FFFF is answered by the library itself, never from a bitmap.
        members += [c for c in range(0x100, 0xFFFF) if ABOVE[name](c)]
        members = sorted(set(members))
        write(directory, name + ".bitmap", bitmap(members))
        entries.append("%s = %s;" % (name, dict_form(members)))
    write(directory, "SystemCharacterSetAux.dict", ("{\n" + "\n".join(entries) + "\n}\n").encode("ascii"))


def simple(c, kind):
    """The single-character simple case mapping of c, or None."""
    ch = chr(c)
    mapped = {"lower": ch.lower(), "upper": ch.upper(), "title": ch.title()}[kind]
    if len(mapped) != 1 or ord(mapped) > 0xFFFF or ord(mapped) == c:
        return None
    return ord(mapped)


def case_tables(directory):
    tables = {}
    for kind, bitmap_name in (("lower", "hasNonSelfLowercaseMapping"), ("upper", "hasNonSelfUppercaseMapping"),
                              ("title", "hasNonSelfTitlecaseMapping")):
        entries = [(c, m) for c in BMP for m in [simple(c, kind)] if m is not None]
        tables[kind] = entries
        write(directory, bitmap_name + ".bitmap", bitmap(c for c, _ in entries))
    header = struct.pack("=4H", 0, len(tables["lower"]), len(tables["upper"]), len(tables["title"]))
    body = b"".join(struct.pack("=2H", c, m) for kind in ("lower", "upper", "title") for c, m in tables[kind])
    write(directory, "CaseMapping-L.data", header + body)


def decompositions(directory):
    entries = [(c, canonical(c)) for c in BMP if canonical(c) is not None]
    units_before = (8 + 4 * len(entries)) // 2
    offsets, runs, at = [], [], units_before
    for c, parts in entries:
        offsets.append(at)
        runs.append(parts + [0])
        at += len(parts) + 1
    if at > 0xFFFF:
        sys.exit("decomposition table too large for 16-bit offsets")
    header = struct.pack("=IHH", 0, len(entries), 0)
    table = b"".join(struct.pack("=2H", c, o) for (c, _), o in zip(entries, offsets))
    data = b"".join(struct.pack("=%dH" % len(r), *r) for r in runs)
    write(directory, "NonHangulDecomp.data", header + table + data)


def main():
    directory = sys.argv[1]
    os.makedirs(directory, exist_ok=True)
    standard_sets(directory)
    case_tables(directory)
    decompositions(directory)


if __name__ == "__main__":
    main()
