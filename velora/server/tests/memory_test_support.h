// What the process holds, for tests that bound what an attack costs: the
// bytes allocated and not freed (the sanitizer's own count when one runs,
// freed blocks it holds back not counted, else the allocator's), and the
// bytes of its address space, which also counts blocks mapped as whole
// pages apart from the allocator.
#pragma once

#include <malloc.h>

#include <cstddef>
#include <fstream>
#include <string>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VLTEST_SANITIZER_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VLTEST_SANITIZER_ALLOCATOR 1
#endif

#ifdef VLTEST_SANITIZER_ALLOCATOR
#include <sanitizer/allocator_interface.h>
#endif

namespace vltest {

inline size_t allocatedBytes() {
#ifdef VLTEST_SANITIZER_ALLOCATOR
  return __sanitizer_get_current_allocated_bytes();
#else
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

// How far the allocated bytes went above from (0 when below).
inline size_t allocatedAbove(size_t from) {
  size_t now = allocatedBytes();
  return now > from ? now - from : 0;
}

// The size of the address space (VmSize), in bytes.
inline size_t mappedBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmSize:", 0) == 0) return std::stoul(line.substr(7)) * 1024;
  return 0;
}

}  // namespace vltest
