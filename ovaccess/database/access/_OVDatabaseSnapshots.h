// The snapshot table of OVDatabase as its own sources reach it: the lookup
// through the one-entry cache, records made and removed, and the raw count;
// and the hint that loads a record ahead, which a database context's save
// gives too.
// Every removal clears the cache first, so it never names a freed record.
#pragma once

#include "ovaccess/database/access/OVDatabase.h"

namespace ov::db {

// The record of gid (the cache when it names gid itself, else the table,
// whose answer, found or not, becomes the cache), or null.
_OVSnapshotRecord* lookup(OVDatabase* db, OVGlobalID* gid);
// The record of gid, made (no snapshot, count 0) when there is none.
_OVSnapshotRecord* lookupOrAdd(OVDatabase* db, OVGlobalID* gid);
// Whether the database's class reads and records snapshots with the
// methods of OVDatabase (snapshotForGlobalID:, recordSnapshot:forGlobalID:);
// only then may a caller take snapshotOrRecord in their place.
bool recordsSnapshotsAsDatabaseDoes(OVDatabase* db);
// The snapshot held for gid; when there is none, row becomes it and the
// answer is null. One probe of the table, where a look-up that misses and
// a recording took two; the cache is left as the two would leave it.
// *recordedAs, when given, is the global ID object the table holds gid's
// record under (gid itself for a new record).
KSDictionary* snapshotOrRecord(OVDatabase* db, KSDictionary* row, OVGlobalID* gid, OVGlobalID** recordedAs = nullptr);
// Drops the snapshot and to-many snapshots; the record itself leaves the
// table and is freed only when its count is 0.
void forgetRecord(OVDatabase* db, _OVSnapshotRecord* record);
// Takes the record out of the table and frees it, whatever its count.
void removeRecord(OVDatabase* db, _OVSnapshotRecord* record);
// Frees a record already taken out of the table (and so out of the cache).
void freeTakenRecord(_OVSnapshotRecord* record);
// Asks the processor to load what the look-up of gid reads first (with a nil
// database or global ID, nothing), for a walk that looks up many records
// in turn. Changes nothing.
void prefetchRecord(OVDatabase* db, OVGlobalID* gid);
// A new table for the database's zone.
KSHashTable* newSnapshotTable(OVDatabase* db);
// Whether snapshot reference counting is on (until disabled for the process).
bool countingEnabled();

}  // namespace ov::db
