// The read of a class's dispatch cache, as one restartable sequence: from
// loading the class's cache pointer to loading the implementation found,
// a thread that the kernel preempts, signals or moves starts over at the
// load of the pointer. That is what lets a replaced cache be freed after a
// grace period (obrt_reclaim.h) while the read itself takes no lock and
// makes no atomic read-modify-write: it costs one store of the sequence's
// descriptor into the thread's registered area.
#pragma once

#include <sys/rseq.h>

#include <cstddef>
#include <cstdint>

#include "runtime/obrt_types.h"

// The signature the C library registered with the kernel, which must sit
// just before every abort handler.
#define OBRT_RSEQ_SIG_TEXT "0x53053053"

// The implementation cached for sel in cls's cache, or null when the probe
// reaches an empty bucket. first is the selector's hash (obrt_cacheIndex).
inline IMP obrt_cacheProbe(Class cls, SEL sel, uint32_t first) {
  static_assert(sizeof(obrt_cache_bucket) == 16, "the probe scales bucket indices by 16");
  IMP imp;
  uintptr_t cache, scratch, index, mask;
  // The descriptor's field in the thread's area, addressed through %fs.
  const ptrdiff_t descriptorField = __rseq_offset + static_cast<ptrdiff_t>(offsetof(struct rseq, rseq_cs));
  asm volatile(
      // The descriptor: version and flags, then start, length and abort;
      // in the group of the function the probe is inlined into, so that it
      // goes when the linker drops a duplicate of that function.
      ".pushsection __rseq_cs, \"aw?\"\n\t"
      ".balign 32\n"
      ".Lobrt_cs%=:\n\t"
      ".long 0, 0\n\t"
      ".quad .Lobrt_start%=, (.Lobrt_commit%= - .Lobrt_start%=), .Lobrt_abort%=\n\t"
      ".popsection\n\t"
      // The abort handler: the signature (inside an undefined instruction,
      // as the kernel expects on this machine), then back to the start.
      ".pushsection __rseq_failure, \"ax?\"\n\t"
      ".byte 0x0f, 0xb9, 0x3d\n\t"
      ".long " OBRT_RSEQ_SIG_TEXT "\n"
      ".Lobrt_abort%=:\n\t"
      "jmp .Lobrt_arm%=\n\t"
      ".popsection\n"
      ".Lobrt_arm%=:\n\t"
      "leaq .Lobrt_cs%=(%%rip), %[scratch]\n\t"
      "movq %[scratch], %%fs:(%[field])\n"
      ".Lobrt_start%=:\n\t"
      "movq %c[cacheOffset](%[cls]), %[cache]\n\t"
      "movl (%[cache]), %k[mask]\n\t"
      "movl %[first], %k[index]\n"
      ".Lobrt_probe%=:\n\t"
      "andl %k[mask], %k[index]\n\t"
      "movq %[index], %[scratch]\n\t"
      "shlq $4, %[scratch]\n\t"
      "addq %[cache], %[scratch]\n\t"
      "movq %c[bucketsOffset](%[scratch]), %[imp]\n\t"
      "cmpq %[imp], %[sel]\n\t"
      "je .Lobrt_found%=\n\t"
      "testq %[imp], %[imp]\n\t"
      "jz .Lobrt_commit%=\n\t"
      "addl $1, %k[index]\n\t"
      "jmp .Lobrt_probe%=\n"
      ".Lobrt_found%=:\n\t"
      "movq %c[bucketsOffset]+8(%[scratch]), %[imp]\n"
      ".Lobrt_commit%=:\n\t"
      : [imp] "=&r"(imp), [cache] "=&r"(cache), [scratch] "=&r"(scratch), [index] "=&r"(index), [mask] "=&r"(mask)
      : [cls] "r"(cls), [sel] "r"(sel), [first] "r"(first), [field] "r"(descriptorField),
        [cacheOffset] "i"(offsetof(obrt_class, cache)), [bucketsOffset] "i"(offsetof(obrt_cache, buckets))
      : "cc", "memory");
  return imp;
}
