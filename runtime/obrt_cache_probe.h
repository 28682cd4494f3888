// The reads of a class's dispatch cache, each a restartable sequence: from
// loading the class's cache pointer to loading the implementation found,
// a thread that the kernel preempts, signals or moves starts over at the
// load of the pointer. That is what lets a replaced cache be freed after a
// grace period (obrt_reclaim.h) while the read itself takes no lock and
// makes no atomic read-modify-write: it costs one store of the sequence's
// descriptor into the thread's registered area. A bucket's selector has its
// top bit set when the implementation is the forwarding entry, so the
// send's probe, which compares the selector alone, finds only methods.
#pragma once

#include <sys/rseq.h>

#include <cstddef>
#include <cstdint>

#include "runtime/obrt_types.h"

#if defined(__SANITIZE_THREAD__)
#define OBRT_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define OBRT_THREAD_SANITIZER 1
#endif
#endif
#if defined(OBRT_THREAD_SANITIZER)
#include <sanitizer/tsan_interface.h>
#endif

// The probes read in assembly, which ThreadSanitizer does not see: on this
// machine a load is not reordered with the loads before it, so a thread
// that finds a bucket also sees what its filler saw (a class's +initialize
// included). Under ThreadSanitizer the filler and a probe that hits say so
// on the class's cache field, the order the hardware already gives.
inline void obrt_cacheWillPublish([[maybe_unused]] Class cls) {
#if defined(OBRT_THREAD_SANITIZER)
  __tsan_release(&cls->cache);
#endif
}
inline void obrt_cacheHit([[maybe_unused]] Class cls) {
#if defined(OBRT_THREAD_SANITIZER)
  __tsan_acquire(&cls->cache);
#endif
}

// The signature the C library registered with the kernel, which must sit
// just before every abort handler.
#define OBRT_RSEQ_SIG_TEXT "0x53053053"

// Set in a bucket's selector whose implementation is the forwarding entry
// (no user-space address has it).
constexpr uintptr_t kObrtForwardTag = uintptr_t(1) << 63;

// A selector's first bucket is its address with the bits above the cache's
// size masked off, taken as a byte offset: the send then needs no hashing
// and no scaling. Selector names lie an odd number of 16-byte slots apart
// (obrt_selector.cpp), so the bits above the lowest four tell neighbouring
// names apart; the offset mask keeps those four at zero whatever a
// selector's alignment.
inline uint32_t obrt_cacheFirstOffset(const obrt_cache* c, SEL sel) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(sel)) & c->offsetMask;
}
inline uint32_t obrt_cacheFirstBucket(const obrt_cache* c, SEL sel) {
  return obrt_cacheFirstOffset(c, sel) / sizeof(obrt_cache_bucket);
}
inline uint32_t obrt_cacheBucketMask(const obrt_cache* c) { return c->offsetMask / sizeof(obrt_cache_bucket); }

// The descriptor and abort handler of a sequence whose labels end in the
// asm operand number; the handler goes back to .Lobrt_<arm>.
#define OBRT_RSEQ_DESCRIPTOR(cs, start, commit, abort, arm)                       \
  ".pushsection __rseq_cs, \"aw?\"\n\t"                                            \
  ".balign 32\n" cs ":\n\t"                                                       \
  ".long 0, 0\n\t"                                                               \
  ".quad " start ", (" commit " - " start "), " abort "\n\t"                       \
  ".popsection\n\t"                                                              \
  ".pushsection __rseq_failure, \"ax?\"\n\t"                                       \
  ".byte 0x0f, 0xb9, 0x3d\n\t"                                                   \
  ".long " OBRT_RSEQ_SIG_TEXT "\n" abort ":\n\t"                                  \
  "jmp " arm "\n\t"                                                              \
  ".popsection\n"

// The implementation cached for sel in cls's cache (the forwarding entry
// included), or null when the probe reaches an empty bucket.
inline IMP obrt_cacheProbe(Class cls, SEL sel) {
  static_assert(sizeof(obrt_cache_bucket) == 16, "the probe steps through buckets by 16 bytes");
  IMP imp;
  uintptr_t cache, offset, mask;
  // The descriptor's field in the thread's area, addressed through %fs.
  const ptrdiff_t area = __rseq_offset;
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
      "leaq .Lobrt_cs%=(%%rip), %[offset]\n\t"
      "movq %[offset], %%fs:%c[csField](%[area])\n"
      ".Lobrt_start%=:\n\t"
      "movq %c[cacheOffset](%[cls]), %[cache]\n\t"
      "movl (%[cache]), %k[mask]\n\t"
      "movl %k[sel], %k[offset]\n"
      ".Lobrt_probe%=:\n\t"
      "andl %k[mask], %k[offset]\n\t"
      "movq %c[bucketsOffset](%[cache],%[offset]), %[imp]\n\t"
      "btrq $63, %[imp]\n\t"
      "cmpq %[imp], %[sel]\n\t"
      "je .Lobrt_found%=\n\t"
      "testq %[imp], %[imp]\n\t"
      "jz .Lobrt_commit%=\n\t"
      "addl $16, %k[offset]\n\t"
      "jmp .Lobrt_probe%=\n"
      ".Lobrt_found%=:\n\t"
      "movq %c[bucketsOffset]+8(%[cache],%[offset]), %[imp]\n"
      ".Lobrt_commit%=:\n\t"
      : [imp] "=&r"(imp), [cache] "=&r"(cache), [offset] "=&r"(offset), [mask] "=&r"(mask)
      : [cls] "r"(cls), [sel] "r"(sel), [area] "r"(area),
        [csField] "i"(offsetof(struct rseq, rseq_cs)),
        [cacheOffset] "i"(offsetof(obrt_class, cache)), [bucketsOffset] "i"(offsetof(obrt_cache, buckets))
      : "cc", "memory");
  if (imp) obrt_cacheHit(cls);
  return imp;
}

// The method cached for sel in cls's cache, found without a branch taken
// when the selector's first bucket holds it; null for a selector not
// cached or cached as forwarded. The buckets after the first are probed
// out of line, as a sequence of their own: leaving the first sequence by a
// jump is a commit, and the second starts again from the cache pointer.
inline IMP obrt_cacheProbeMethod(Class cls, SEL sel) {
  static_assert(sizeof(obrt_cache_bucket) == 16, "the probe steps through buckets by 16 bytes");
  IMP imp;
  uintptr_t cache, offset, mask;
  // The descriptor's field in the thread's area, addressed through %fs.
  const ptrdiff_t area = __rseq_offset;
  asm goto(
      OBRT_RSEQ_DESCRIPTOR(".Lobrt_mcs%=", ".Lobrt_mstart%=", ".Lobrt_mcommit%=", ".Lobrt_mabort%=", ".Lobrt_marm%=")
      OBRT_RSEQ_DESCRIPTOR(".Lobrt_ncs%=", ".Lobrt_nstart%=", ".Lobrt_ncommit%=", ".Lobrt_nabort%=",
                           ".Lobrt_narm%=")
      ".Lobrt_marm%=:\n\t"
      "leaq .Lobrt_mcs%=(%%rip), %[offset]\n\t"
      "movq %[offset], %%fs:%c[csField](%[area])\n"
      ".Lobrt_mstart%=:\n\t"
      "movq %c[cacheOffset](%[cls]), %[cache]\n\t"
      "movl (%[cache]), %k[offset]\n\t"
      "andl %k[sel], %k[offset]\n\t"
      "cmpq %c[bucketsOffset](%[cache],%[offset]), %[sel]\n\t"
      "jne .Lobrt_more%=\n\t"
      "movq %c[bucketsOffset]+8(%[cache],%[offset]), %[imp]\n"
      ".Lobrt_mcommit%=:\n\t"
      // The buckets after the first, probed from the first again, so that
      // the hit path keeps no copy of the selector it compared. They go
      // to a subsection of their own: code the compiler moved out of line
      // sits in the same section, and a send made there would otherwise
      // run on from the commit label into these buckets and probe forever.
      ".pushsection .text.unlikely, 1, \"ax?\"\n"
      ".Lobrt_more%=:\n"
      ".Lobrt_narm%=:\n\t"
      "leaq .Lobrt_ncs%=(%%rip), %[offset]\n\t"
      "movq %[offset], %%fs:%c[csField](%[area])\n"
      ".Lobrt_nstart%=:\n\t"
      "movq %c[cacheOffset](%[cls]), %[cache]\n\t"
      "movl (%[cache]), %k[mask]\n\t"
      "movl %k[sel], %k[offset]\n"
      ".Lobrt_nprobe%=:\n\t"
      "andl %k[mask], %k[offset]\n\t"
      "movq %c[bucketsOffset](%[cache],%[offset]), %[imp]\n\t"
      "cmpq %[imp], %[sel]\n\t"
      "je .Lobrt_nfound%=\n\t"
      "testq %[imp], %[imp]\n\t"
      "jz .Lobrt_ncommit%=\n\t"
      "addl $16, %k[offset]\n\t"
      "jmp .Lobrt_nprobe%=\n"
      ".Lobrt_nfound%=:\n\t"
      "movq %c[bucketsOffset]+8(%[cache],%[offset]), %[imp]\n\t"
      "jmp .Lobrt_mcommit%=\n"
      ".Lobrt_ncommit%=:\n\t"
      "jmp %l[missed]\n\t"
      ".popsection\n"
      : [imp] "=&r"(imp), [cache] "=&r"(cache), [offset] "=&r"(offset), [mask] "=&r"(mask)
      : [cls] "r"(cls), [sel] "r"(sel), [area] "r"(area),
        [csField] "i"(offsetof(struct rseq, rseq_cs)),
        [cacheOffset] "i"(offsetof(obrt_class, cache)), [bucketsOffset] "i"(offsetof(obrt_cache, buckets))
      : "cc", "memory"
      : missed);
  // Cached implementations are never null.
  if (!imp) __builtin_unreachable();
  obrt_cacheHit(cls);
  return imp;
missed:
  return nullptr;
}
