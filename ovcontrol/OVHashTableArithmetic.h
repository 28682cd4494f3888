// Adding one Keelson hash table's members to another and taking them out
// again, as the editing context moves objects between its change sets. Both
// go by the destination's callbacks; the source is only read.
#pragma once

#include "keelson/collections/KSHashTable.h"

extern "C" {
// Inserts every member of source into destination (a member already there
// stays as it is). A null source does nothing.
void OVHashAddTable(KSHashTable* destination, KSHashTable* source);
// Removes every member of source from destination. A null source does
// nothing; a table subtracted from itself ends empty.
void OVHashSubtractTable(KSHashTable* destination, KSHashTable* source);
}
