// The side table of extra reference counts: for an object that keeps no
// count of its own, the retains not yet matched by releases. Counts 1 and 2
// live in the two spare low bits of the object's slot; 3 and more move to an
// overflow table of (address, count) pairs. Objects that were never retained
// have no entry at all.
#pragma once

#include "runtime/obrt_types.h"

extern "C" {

// Adds one to object's extra count; nil does nothing.
void KSIncrementExtraRefCount(id object);
// YES when object's extra count was already 0 (the caller then frees it);
// otherwise subtracts one and answers NO. nil answers NO.
BOOL KSDecrementExtraRefCountWasZero(id object);
// The extra count: 0 for nil, for objects without entry and before the table exists.
uint32_t KSExtraRefCount(id object);
// Logs every entry of the table.
void _KSPrintExtraRefCount(void);

// For classes with an inline count field: *word holds the field (word AND
// mask); a field equal to mask means the rest of the count is in the side
// table. lock, when not nil, is sent lock and unlock around the change.
void _KSIncrementInternalRefCount(id object, uint32_t* word, uint32_t mask, id lock);
BOOL _KSDecrementInternalRefCountWasZero(id object, uint32_t* word, uint32_t mask, id lock);
uint32_t _KSInternalRefCount(id object, uint32_t word, uint32_t mask);

// The side table's current size in slots (0 before it exists) and the
// number of objects in it, for tests and statistics.
uint32_t _KSExtraRefCountTableSize(void);
uint32_t _KSExtraRefCountTableCount(void);
// How many objects have counts of 3 or more (the overflow table's entries).
uint32_t _KSExtraRefCountOverflowCount(void);
// The slot where the probe for object starts in a table of size slots (a
// power of two), for tests that need entries sharing a probe run.
uint32_t _KSExtraRefCountHomeSlot(id object, uint32_t size);
}
