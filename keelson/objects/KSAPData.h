// A thread's autorelease queue: a chain of whole memory pages of object
// pointers, oldest at the bottom, and a stack of levels, each remembering
// where in the chain it began. A level's entries run from its start to the
// next level's start (the innermost's to the top of the top page); popping
// a level releases them newest first and closes every level inside it.
// Pages below the top page are full; emptied pages go to a spare chain and
// are freed only with the whole record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/obrt_types.h"

struct KSThreadRecord;

// One page: three header words, then entries to the end of the page.
struct KSAPPage {
  KSAPPage* newer;
  KSAPPage* older;
  uint32_t count;  // entries in use
  id entries[];
};

struct KSAPLevel {
  uint32_t firstIndex;  // the entries firstPage held when the level opened
  KSAPPage* firstPage;  // the top page then
  id pool;              // the level's KSAutoreleasePool, nil for a bare push
};

// One per thread, created on first need in the default zone. Growing the
// level array reallocates the whole record; the thread's record points at
// the current one.
struct KSAPData {
  KSAPPage* topPage;
  uint32_t objectCount;  // entries queued in all levels
  uint32_t highWaterMark;  // 0: off
  uint32_t highWaterResolution;
  BOOL releaseEnabled;  // NO: popping forgets entries without releasing them
  BOOL freedObjectCheckEnabled;
  BOOL inExceptionLog;
  BOOL innermostIsSubclass;  // the innermost level's pool is of a subclass
  KSAPPage* freePages;       // the newest spare page
  id sparePools[4];          // plain pool objects kept for reuse
  void* tally;               // the thread's count of queued objects, summed with the others' when read
  uint32_t levelCapacity;
  uint32_t levelCount;
  KSAPLevel levels[];
};

extern "C" {

// The switches every new thread record starts with (high-water mark and
// resolution 0, release on, freed-object check off); nothing changes them.
extern uint32_t __KSAutoreleaseHighWaterMark;
extern uint32_t __KSAutoreleaseHighWaterResolution;
extern BOOL __KSAutoreleaseReleaseEnabled;
extern BOOL __KSAutoreleaseFreedObjectCheckEnabled;

// Opens a level on the calling thread and answers its index; capacity is ignored.
uint32_t KSPushAutoreleasePool(uint32_t capacity);
// The same for a caller that holds the calling thread's record
// (_KSCurrentThreadRecord) already: a guard that also puts a handler frame
// in force and closes its level looks the record up once for all three.
uint32_t KSPushAutoreleasePoolForThread(KSThreadRecord* thread);
// Releases the entries of level and of every level inside it, newest first,
// and closes them; also releases objects autoreleased meanwhile. An
// exception raised by a release is logged and ends the releasing; the
// entries left belong to the enclosing level. A level not open is ignored.
void KSPopAutoreleasePool(uint32_t level);
// For a scope whose body seldom autoreleases (a native method's guard):
// closes level and answers YES when a pop would release nothing, that is
// when level is the innermost, opened by a push without a pool object, and
// nothing was queued since. Otherwise answers NO and changes nothing; the
// caller then prepares for releases and pops. thread is the calling
// thread's record (_KSCurrentThreadRecord).
BOOL KSPopAutoreleasePoolIfEmpty(KSThreadRecord* thread, uint32_t level);
// Queues object in the innermost level (nil does nothing). Without a level
// the object is not queued: it leaks, with a log line.
void KSAutoreleaseObject(id object);
// Entries queued in all levels of the thread (0 without data).
uint32_t KSAutoreleasePoolCount(void);
// Entries of the innermost level (0 without levels).
uint32_t KSTopAutoreleasePoolCount(void);
// How many entries of the thread's pages are object.
uint32_t KSAutoreleasePoolCountForObject(id object);
// Writes every level, innermost first, with its entries to standard error.
void KSPrintAutoreleasePools(void);

// The log lines, each in a function of its own so that a debugger can stop there.
void _KSAutoreleaseNoPool(id object);
void _KSAutoreleaseFreedObject(id object);
void _KSAutoreleaseHighWaterLog(uint32_t count);
// YES when object's class is the runtime's class of freed objects; NO for nil.
BOOL _KSHasBeenFreed(id object);

// Creates the calling thread's record (levels for 8, the thread's switches
// from the process defaults) and answers it.
KSAPData* _KSAPDataCreate(void);
// Puts a page (a spare one when there is one) on top of data's chain.
void _KSAPAddPage(KSAPData* data);
}

namespace ks {

// The calling thread's record, created when absent.
KSAPData* autoreleaseData();
// Entries per page on this machine: (page size - header) / pointer size.
uint32_t autoreleasePageCapacity();
// Queues object in the level that the pool object opened, also when inner
// levels are open: the level ends with it afterwards.
void addObjectToPoolLevel(KSAPData* data, uint32_t level, id object);
// Pops level 0 and frees the thread's pages, spare pool objects and record.
void releaseAllAutoreleasePools();
// The count of objects queued by every thread since start (or the last
// reset), modulo 2^32: each thread counts its own, and reading sums them,
// with the counts of threads that ended.
uint32_t totalAutoreleasedObjects();
void resetTotalAutoreleasedObjects();

}  // namespace ks
