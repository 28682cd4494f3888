// The strings of a parser's tokens whose characters are all ASCII, uniqued
// by their bytes: an open-addressed table of the strings, which keep their
// bytes (8-bit storage), inside an object that holds the parser's one
// reference to each string. When the parser drops its strings it hands the whole table
// to the pool, and the strings are released when it goes: one autorelease
// for all of them, and no hashing or comparing of strings by messages on
// the way in. The strings are carved from blocks of strings, which they
// keep until they go (KSStringBlock.h). Private to KSParser.cpp.
#pragma once

#include <cstdint>

#include "keelson/objects/KSObject.h"

namespace ks {
struct StringBlock;
}

struct _KSParserStrings : KSObject {
  KS_CLASS_FACE(_KSParserStrings)

  struct Entry {
    KSString* string;  // null when the entry is free
    uint32_t length;
    uint32_t hash;
  };
  Entry* entries;
  uint32_t mask;   // the number of entries less one, a power of two less one
  uint32_t shift;  // a hash's first entry is its top bits: hash >> shift
  uint32_t count;
  // The block new strings are carved from (KSStringBlock.h), while they
  // are made in the default zone; let go with the table.
  ks::StringBlock* block;
  KSZone* stringZone;
};

namespace ks::parser {
// An empty table in zone, sized for expected strings, which makes its
// strings in zone too.
_KSParserStrings* newStrings(KSZone* zone, uint32_t expected);
// A new string of the count bytes at bytes, owned by the caller.
KSString* newString(_KSParserStrings* strings, const char* bytes, uint32_t count);
// The entry of the string of the count bytes at bytes (whose hash is hash,
// well mixed in its top bits), or the free entry where it goes.
_KSParserStrings::Entry* stringEntry(_KSParserStrings* strings, const char* bytes, uint32_t count, uint32_t hash);
// Fills the free entry that stringEntry answered with string, a string of
// 8-bit storage holding the characters it was looked up by; the table
// takes the caller's reference. May move the entries.
void fillEntry(_KSParserStrings* strings, _KSParserStrings::Entry* entry, KSString* string, uint32_t count,
               uint32_t hash);
}  // namespace ks::parser
