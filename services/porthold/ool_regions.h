// The process-wide table of out-of-line regions behind msg_ool_register.
// A handle is never 0 and names one region until it is released; the
// table's own lock lets receivers use handles without the library lock.
#pragma once

#include <cstdint>

#include "services/porthold/mach_ports.h"

// A new handle to a copy of the region's first length bytes (length at
// most the region's); 0 when the handle is unknown, the region shorter,
// or memory runs out. A length of 0 gives a handle to an empty region.
uint32_t __ool_copy(uint32_t handle, uint32_t length);
// The region's memory now belongs to the table (pages from vm_allocate,
// freed with vm_deallocate on release); false for an unknown handle or a
// region shorter than length.
bool __ool_take_over(uint32_t handle, uint32_t length);
// A handle to malloc'd memory that the table frees on release; 0 when the
// table is full (the memory is then freed).
uint32_t __ool_adopt(void* memory, uint32_t length);
// Nonzero when the handle is known and covers at least length bytes.
bool __ool_covers(uint32_t handle, uint32_t length);
