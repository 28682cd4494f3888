// The items the fast list and hash table tests store: small numbers taken
// as pointers, so a test names its entries 1, 2, 3 and reads them back.
#pragma once

#include <cstdint>

inline void* item(uintptr_t n) { return reinterpret_cast<void*>(n); }
