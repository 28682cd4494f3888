// Memory that readers without a lock may still be reading when a writer
// replaces it: dispatch caches. Every read of a cache is a restartable
// sequence (obrt_cache_probe.h): the kernel sends a thread that is
// preempted, signalled or migrated inside one back to its start, where it
// loads the class's cache pointer afresh. A grace period is one expedited
// process-wide memory barrier that restarts every sequence in progress, so
// once it returns no reader holds a cache retired before it began.
#pragma once

#include <cstddef>

extern "C" {

// Hands block (bytes long, from malloc) over to be freed once no reader
// can hold it. Callers hold the runtime lock. Blocks are freed in batches,
// whenever those waiting pass a fixed number of bytes; a process that
// cannot run grace periods (no restartable sequences, or no expedited
// barrier) keeps them.
void _obrt_retire(void* block, size_t bytes);
// Runs a grace period now and frees every block retired before it.
void _obrt_reclaimRetired(void);
// Bytes retired and not freed yet.
size_t _obrt_retiredBytes(void);
// Bytes retired since the process began, freed or not.
size_t _obrt_totalRetiredBytes(void);
// 1 when retired blocks are freed after grace periods, 0 when they are kept.
int _obrt_reclaimsRetired(void);
}
