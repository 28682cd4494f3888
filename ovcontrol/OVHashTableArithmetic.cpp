// OVHashAddTable and OVHashSubtractTable: a walk of the source table that
// inserts into or removes from the destination. The source never changes
// during its own walk: a table subtracted from itself is emptied instead.
#include "ovcontrol/OVHashTableArithmetic.h"

void OVHashAddTable(KSHashTable* destination, KSHashTable* source) {
  if (!source || source == destination) return;
  KSHashEnumerator walk = KSEnumerateHashTable(source);
  // IfAbsent: a member already present is neither replaced nor retained again.
  while (void* member = KSNextHashEnumeratorItem(&walk)) KSHashInsertIfAbsent(destination, member);
}

void OVHashSubtractTable(KSHashTable* destination, KSHashTable* source) {
  if (!source) return;
  if (source == destination) {
    KSResetHashTable(destination);
    return;
  }
  KSHashEnumerator walk = KSEnumerateHashTable(source);
  while (void* member = KSNextHashEnumeratorItem(&walk)) KSHashRemove(destination, member);
}
