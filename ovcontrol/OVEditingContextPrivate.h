// What the source files of OVEditingContext share: the flag tests, the
// record look-ups without the lock check, the object sets as arrays, the
// lock check itself and the class-wide switches. Not for use outside the
// class's own files.
#pragma once

#include <cstdint>

#include "keelson/collections/KSHashTable.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVGlobalLocks.h"

struct KSArray;
struct KSMutableArray;
struct KSNotificationCenter;
struct KSString;

namespace ov::ec {

// The flag word is read by threads posting store changes while the owner
// changes it, so every access is atomic: a reader that sees a bit set also
// sees what the owner wrote before setting it.
inline bool has(OVEditingContext* ec, uint32_t bit) { return (__atomic_load_n(&ec->_flags, __ATOMIC_ACQUIRE) & bit) != 0; }
inline void set(OVEditingContext* ec, uint32_t bit, bool on) {
  if (on)
    __atomic_fetch_or(&ec->_flags, bit, __ATOMIC_ACQ_REL);
  else
    __atomic_fetch_and(&ec->_flags, ~bit, __ATOMIC_ACQ_REL);
}

// The record of a registered object or global ID, or null.
_OVObjectRecord* recordOf(OVEditingContext* ec, id object);
_OVObjectRecord* recordOfGID(OVEditingContext* ec, OVGlobalID* gid);
// Drops the record recordOfGID found last; every road by which a record
// leaves the registry, or changes its global ID, calls it first.
void forgetLastFound(OVEditingContext* ec);
// Asks the processor to load what recordOf(ec, object) reads first, for a
// walk that looks up many records in turn. Changes nothing.
void prefetchRecordOf(OVEditingContext* ec, id object);

// The room both registries start with. They grow as objects come; a
// server keeps a context for each live session, most of them holding the
// few objects of one page, and room for 128 cost each such session 7 KB
// of the 13 it kept.
inline constexpr uint32_t kRegistryCapacity = 16;

// A new empty object registry (records by identity), retaining its objects
// when asked, in the context's zone.
KSHashTable* newObjectRegistry(OVEditingContext* ec, bool retaining, uint32_t capacity);

// Whether an object set holds object (identity).
inline bool contains(KSHashTable* table, id object) { return object && KSHashGet(table, object) != nullptr; }
inline bool isEmpty(KSHashTable* table) { return KSCountHashTable(table) == 0; }
// A new autoreleased array of the set's members in its walk order, then
// those of more when given.
KSMutableArray* membersOf(KSHashTable* table, KSHashTable* more = nullptr);
// The global IDs of the objects, in the same order (objects without one skipped).
KSArray* globalIDsOf(OVEditingContext* ec, KSArray* objects);

// Whether center would call an observer for a post of name with object,
// where object posts it with postNotificationName:object:userInfo: (a
// poster that asks may skip making the user information nobody gets). A
// center whose class posts or counts observers with methods other than
// KSNotificationCenter's is answered YES: its posts may do more.
bool heard(KSNotificationCenter* center, KSString* name, id object);

// A new autoreleased array of the members of _insertedObjects and
// _unprocessedInserts in the order they were inserted (see
// _OVObjectRecord::insertion); a member of both is listed twice, side by side.
KSMutableArray* insertsInOrder(OVEditingContext* ec);
// The same as an immutable array.
KSArray* fixedInsertsInOrder(OVEditingContext* ec);

// Every change to _insertedObjects or _unprocessedInserts calls this: the
// list insertedObjects keeps while a save runs no longer holds.
void insertsChanged(OVEditingContext* ec);

// The multithreading assertion, run only while lock debugging is on.
inline void checkAccess(OVEditingContext* ec, SEL sel) {
  if (__atomic_load_n(&_OVDebugLocking, __ATOMIC_ACQUIRE)) ec->_assertSafeMultiThreadedAccess(sel);
}

// Runs body with the context's lock held (taken by the caller) and gives
// the lock back however body ends; a raise passes on once the lock is given
// back, its exception kept alive across the pool the outermost unlock frees.
template <class Body>
void unlockingAfter(OVEditingContext* ec, Body body) {
  KS_DURING
    body();
  KS_HANDLER
    KSRetain(localException);
    ec->unlock();
    KSAutorelease(localException)->raise();
  KS_ENDHANDLER
  ec->unlock();
}

// The class-wide switches.
bool debugEditingContext();
bool leaksContextUponChange();
// 0: never set, 1: YES, 2: NO.
int retainSetting();
void setRetainSetting(int setting);

}  // namespace ov::ec
