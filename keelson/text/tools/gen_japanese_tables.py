#!/usr/bin/env python3
"""Writes the two Japanese conversion tables of the base library,
"EUCToUnicode-L.data" and "UnicodeToEUC-L.data", from the "euc_jp" codec
of the Python installation: every two-byte EUC code with both bytes from
0xA1 to 0xFE that the codec decodes to one 16-bit character (the JIS X 0208
repertoire), and the inverse as the codec encodes those characters. Each
file is a run of little-endian {16-bit key, 16-bit value} entries sorted by
key.

usage: gen_japanese_tables.py OUTPUT_DIR
"""
import os
import struct
import sys


def euc_to_unicode():
    table = {}
    for lead in range(0xA1, 0xFF):
        for trail in range(0xA1, 0xFF):
            try:
                text = bytes([lead, trail]).decode("euc_jp")
            except UnicodeDecodeError:
                continue
            if len(text) == 1 and ord(text) <= 0xFFFF:
                table[lead * 256 + trail] = ord(text)
    return table


def unicode_to_euc(decoded):
    table = {}
    for character in decoded.values():
        code = chr(character).encode("euc_jp")
        if len(code) == 2:
            table[character] = code[0] * 256 + code[1]
    return table


def write(path, table):
    with open(path + ".tmp", "wb") as out:
        for key in sorted(table):
            out.write(struct.pack("<HH", key, table[key]))
    os.replace(path + ".tmp", path)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    decoded = euc_to_unicode()
    encoded = unicode_to_euc(decoded)
    # The codec's own round trip: every code decodes and encodes back.
    if len(decoded) != len(encoded) or any(decoded[encoded[c]] != c for c in encoded):
        sys.exit("gen_japanese_tables.py: the euc_jp codec's two-byte codes do not round-trip")
    write(os.path.join(out, "EUCToUnicode-L.data"), decoded)
    write(os.path.join(out, "UnicodeToEUC-L.data"), encoded)


if __name__ == "__main__":
    main()
