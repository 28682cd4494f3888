// What the C hash and map tables answer about their contents as objects:
// their text forms and their elements, keys or values as arrays. These
// need strings and arrays, which the tables themselves do without.
#pragma once

#include "keelson/collections/KSHashTable.h"
#include "keelson/collections/KSMapTable.h"

struct KSArray;
struct KSString;

extern "C" {

// "<KSHashTable: 0x...> (a, b)": each element's describe text (or its word
// in hex), in walk order, joined by ", "; "()" when empty. Autoreleased.
KSString* KSStringFromHashTable(KSHashTable* table);
// "<KSMapTable: 0x...> {k = v;\n...}": one "key = value;" line per entry in
// walk order; "{}" when empty. Autoreleased.
KSString* KSStringFromMapTable(KSMapTable* table);

// The elements (keys, values) in walk order, as a new autoreleased array;
// the shared empty array when there are none. They must be objects.
KSArray* KSAllHashTableObjects(KSHashTable* table);
KSArray* KSAllMapTableKeys(KSMapTable* table);
KSArray* KSAllMapTableValues(KSMapTable* table);
}
