// Page functions over the port emulation library's pages, which own the
// page size and the mapping of pages. The cached values (page logarithm,
// physical memory) are the same whichever thread computes them first, so
// they are kept in relaxed atomics without a lock.
#include "keelson/os/KSMemoryPages.h"

#include <unistd.h>

#include <atomic>
#include <cstring>

#include "keelson/os/KSAllocationEvents.h"
#include "keelson/os/KSPlatformRaise.h"
#include "runtime/obrt_types.h"
#include "services/porthold/system_calls.h"

namespace {
std::atomic<uint32_t> logPageSize{0};
std::atomic<uint64_t> realMemory{0};
}  // namespace

extern "C" {

size_t KSPageSize(void) { return __vm_page_size(); }

uint32_t KSLogPageSize(void) {
  uint32_t cached = logPageSize.load(std::memory_order_relaxed);
  if (cached == 0) {
    size_t page = KSPageSize();
    cached = page > 1 ? static_cast<uint32_t>(63 - __builtin_clzll(page)) : 0;
    logPageSize.store(cached, std::memory_order_relaxed);
  }
  return cached;
}

size_t KSRoundUpToMultipleOfPageSize(size_t bytes) {
  size_t page = KSPageSize();
  return (bytes + page - 1) & ~(page - 1);
}

size_t KSRoundDownToMultipleOfPageSize(size_t bytes) { return bytes & ~(KSPageSize() - 1); }

void* KSAllocateMemoryPages(size_t bytes) {
  void* address = __vm_allocate_self(bytes);
  if (!address) {
    _KSPlatformRaise("KSInvalidArgumentException", "*** KSAllocateMemoryPages(%zu) failed", bytes);
  }
  ks::recordAllocationEvent(ks::pagesAllocated, ks::pointerBits(address), bytes);
  return address;
}

void KSDeallocateMemoryPages(void* address, size_t bytes) {
  ks::recordAllocationEvent(ks::pagesDeallocated, ks::pointerBits(address), bytes);
  if (__vm_deallocate_self(address, bytes) != 0) {
    _KSPlatformRaise("KSInvalidArgumentException", "*** KSDeallocateMemoryPages(0x%lx, %zu) failed",
                     (ks::pointerBits(address)), bytes);
  }
}

void KSCopyMemoryPages(const void* source, void* destination, size_t bytes) {
  ks::recordAllocationEvent(ks::pagesCopied, ks::pointerBits(source),
                            ks::pointerBits(destination), bytes);
  memmove(destination, source, bytes);
}

uint64_t KSRealMemoryAvailable(void) {
  uint64_t cached = realMemory.load(std::memory_order_relaxed);
  if (cached == 0) {
    long pages = sysconf(_SC_PHYS_PAGES);
    cached = pages > 0 ? static_cast<uint64_t>(pages) * KSPageSize() : 0;
    realMemory.store(cached, std::memory_order_relaxed);
  }
  return cached;
}

}  // extern "C"
