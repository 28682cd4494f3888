// Retired dispatch memory and its grace periods. The waiting list is only
// touched under the runtime lock; the byte counts are atomic so that a
// test or a statistics reader may look at them without the lock. A block
// on the list is freed only after a grace period that began after it was
// listed.
#include "runtime/obrt_reclaim.h"

#include <linux/membarrier.h>
#include <sys/rseq.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Enough to make grace periods rare (each is one system call that
// interrupts the process's running threads), small next to a process.
constexpr size_t kBatchBytes = 256 * 1024;

struct Waiting {
  std::vector<void*> blocks;
  size_t bytes = 0;
};

Waiting& waiting() {
  static Waiting* w = new Waiting();
  return *w;
}

std::atomic<size_t> retiredNow{0}, retiredEver{0};

// Asks once whether this process can run grace periods: glibc registered
// a restartable-sequence area for its threads, and the kernel restarts
// their sequences on request.
bool canReclaim() {
  static const bool can = [] {
    if (__rseq_size == 0) return false;
    long commands = syscall(__NR_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
    if (commands < 0 || !(commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED_RSEQ)) return false;
    return syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED_RSEQ, 0, 0) == 0;
  }();
  return can;
}

bool gracePeriod() { return syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED_RSEQ, 0, 0) == 0; }

void freeWaiting() {
  Waiting& w = waiting();
  if (w.blocks.empty() || !canReclaim() || !gracePeriod()) return;
  for (void* block : w.blocks) free(block);
  retiredNow.fetch_sub(w.bytes, std::memory_order_relaxed);
  w.blocks.clear();
  w.bytes = 0;
}

}  // namespace

extern "C" {

void _obrt_retire(void* block, size_t bytes) {
  if (!block) return;
  Waiting& w = waiting();
  w.blocks.push_back(block);
  w.bytes += bytes;
  retiredNow.fetch_add(bytes, std::memory_order_relaxed);
  retiredEver.fetch_add(bytes, std::memory_order_relaxed);
  if (w.bytes >= kBatchBytes) freeWaiting();
}

void _obrt_reclaimRetired(void) { freeWaiting(); }

size_t _obrt_retiredBytes(void) { return retiredNow.load(std::memory_order_relaxed); }

size_t _obrt_totalRetiredBytes(void) { return retiredEver.load(std::memory_order_relaxed); }

int _obrt_reclaimsRetired(void) { return canReclaim() ? 1 : 0; }

}  // extern "C"
