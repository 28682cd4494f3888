// Whole memory pages straight from the system, and page-size arithmetic.
// Pages come from anonymous private mappings, so they start zero-filled and
// must go back through KSDeallocateMemoryPages, never through free().
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// The system's page size in bytes, a power of two, as the port emulation library keeps it.
size_t KSPageSize(void);
// The base-2 logarithm of the page size.
uint32_t KSLogPageSize(void);
// bytes rounded up (down) to a multiple of the page size; 0 stays 0.
size_t KSRoundUpToMultipleOfPageSize(size_t bytes);
size_t KSRoundDownToMultipleOfPageSize(size_t bytes);

// New zero-filled, readable and writable pages covering bytes. Raises
// KSInvalidArgumentException "*** KSAllocateMemoryPages(<bytes>) failed"
// when the system refuses (a size of 0 included).
void* KSAllocateMemoryPages(size_t bytes);
// Returns pages made by KSAllocateMemoryPages. Raises KSInvalidArgumentException
// "*** KSDeallocateMemoryPages(0x<address>, <bytes>) failed" when the system
// refuses (an address that is not page-aligned, a size of 0).
void KSDeallocateMemoryPages(void* address, size_t bytes);
// Copies bytes from source to destination; the ranges may overlap.
void KSCopyMemoryPages(const void* source, void* destination, size_t bytes);

// The machine's physical memory in bytes, read once.
uint64_t KSRealMemoryAvailable(void);
}
