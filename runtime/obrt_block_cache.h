// The default zone's per-thread cache of small freed blocks. A save makes
// and frees tens of thousands of small objects and blocks in bursts larger
// than the C library's own per-thread cache, so most of them went through
// its bins; a block kept here goes back out with two loads and a store.
//
// The blocks stay the C heap's: a cached block is handed out as it came
// from malloc, so free() and realloc() remain valid for every block of
// every zone. A block's class is read from malloc_usable_size, so a block
// freed on another thread than the one that made it, or one made before
// the cache existed, lands where it fits; a caller that knows how many
// bytes the block was asked for with (an object its instance size, unless
// its class has had instances made larger) gives that instead, as the C library rounds every request up to its class
// (checked once when the library is loaded: requestsFillTheirClass).
// Class k holds blocks of at least 16k - 8 usable bytes, the C library's
// chunks of 16k bytes, and serves requests of up to that size. Each class
// keeps at most kBytesPerClass bytes; the rest go to free(). When a thread
// ends, its blocks are freed.
//
// The bound is 1 MiB: parsing a script of a few thousand lines makes and
// then frees a syntax tree of tens of thousands of blocks of a few classes.
// With 64 KiB per class most of them went back to the C library, whose
// bins then merged and split them again at every parse; a thread keeps at
// most 32 MiB this way, and only after freeing that much at once.
//
// A cached block links to the next in its second word (every cached block
// holds at least 24 bytes), so that the first still names the class a
// freed object was given and a message sent to one is caught.
//
// Under AddressSanitizer nothing is kept: reusing a block at once would
// hide a use after free that the sanitizer's own quarantine reports.
#pragma once

#include <malloc.h>

#include <cstddef>
#include <cstdint>

namespace obrt::blocks {

// gcc says AddressSanitizer through the macro, clang 14 only through
// __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define OBRT_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OBRT_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(OBRT_ADDRESS_SANITIZER)
constexpr bool kEnabled = false;
#else
constexpr bool kEnabled = true;
#endif

// Whether a block asked for with n bytes is known to hold all of its
// class's bytes: the C library rounds every small request up to its chunk,
// ThreadSanitizer's allocator does not, so there the block is measured.
#if defined(__SANITIZE_THREAD__)
constexpr bool kRequestFillsItsClass = false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kRequestFillsItsClass = false;
#else
constexpr bool kRequestFillsItsClass = true;
#endif
#else
constexpr bool kRequestFillsItsClass = true;
#endif

// The class whose every block holds n bytes; the C library's smallest
// chunk (class 2) holds up to 24.
constexpr unsigned requestClass(size_t n) { return n <= 24 ? 2 : static_cast<unsigned>((n + 23) >> 4); }
// The class of a block with usable bytes: the largest whose requests it holds.
constexpr unsigned blockClass(size_t usable) { return static_cast<unsigned>((usable + 8) >> 4); }

// Requests above this many bytes go straight to the C library.
constexpr size_t kLargest = 512;
constexpr unsigned kClasses = requestClass(kLargest) + 1;
constexpr size_t kBytesPerClass = 1024 * 1024;
// Every class's count of blocks fits the 16-bit counters.
static_assert(kBytesPerClass / 32 <= 0xFFFF);

struct Cache {
  void* heads[kClasses];
  uint16_t counts[kClasses];
  uint16_t limits[kClasses];  // all 0 in the record of a thread that is ending
};

// Whether the allocator in use was seen, when the library was loaded, to
// give every request of up to kLargest bytes at least the bytes of its
// class (false until then, and for an allocator that does not): only then
// may a block be filed by the size it was asked for, unmeasured.
extern bool requestsFillTheirClass [[gnu::visibility("default")]];

// The calling thread's cache: null until its first free, then its own
// record until the thread ends, then a record that keeps nothing. The
// object library reads it too, to make and free objects of the default
// zone without going through the zone; there each read is a call into the
// dynamic loader (docs/runtime.md), so take and give read it once.
extern thread_local constinit Cache* threadCache;

// Makes the calling thread's record (out of line: once per thread).
Cache* makeCache();

inline void*& link(void* block) { return static_cast<void**>(block)[1]; }

// Clears n bytes (n at most 64) with a few overlapping stores of constant
// size, which the compiler keeps inline: most objects are this small, and a
// call to memset costs more than the clearing itself.
inline void clearSmall(void* block, size_t n) {
  char* p = static_cast<char*>(block);
  if (n >= 16) {
    __builtin_memset(p, 0, 16);
    __builtin_memset(p + n - 16, 0, 16);
    if (n > 32) {
      __builtin_memset(p + 16, 0, 16);
      __builtin_memset(p + n - 32, 0, 16);
    }
  } else if (n >= 8) {
    __builtin_memset(p, 0, 8);
    __builtin_memset(p + n - 8, 0, 8);
  } else {
    for (size_t i = 0; i < n; i++) p[i] = 0;
  }
}

// A cached block of at least n bytes, or null.
inline void* take(size_t n) {
  if constexpr (!kEnabled) return nullptr;
  Cache* c = threadCache;
  if (!c || n > kLargest) return nullptr;
  unsigned k = requestClass(n);
  void* block = c->heads[k];
  if (!block) return nullptr;
  void* next = link(block);
  c->heads[k] = next;
  c->counts[k]--;
  // A burst of frees leaves long lists of blocks that have left the
  // processor's caches; fetching the next one now overlaps its miss with
  // the caller's work instead of stalling the next take on it.
  __builtin_prefetch(next, 1);
  return block;
}

// Keeps block for reuse in class k (below kClasses); false when the
// caller must free it.
inline bool keep(void* block, unsigned k) {
  Cache* c = threadCache;
  if (__builtin_expect(!c, 0)) c = makeCache();
  if (c->counts[k] >= c->limits[k]) return false;
  link(block) = c->heads[k];
  c->heads[k] = block;
  c->counts[k]++;
  return true;
}

// Keeps block (a live heap block) for reuse; false when the caller must free it.
inline bool give(void* block) {
  if constexpr (!kEnabled) return false;
  unsigned k = blockClass(malloc_usable_size(block));
  return k < kClasses && keep(block, k);
}

// The same for a block that was asked for with at least n bytes, as an
// object is with its instance size: the caller that knows n spares the
// C library's measuring of the block.
inline bool give(void* block, size_t n) {
  if constexpr (!kEnabled) return false;
  if constexpr (!kRequestFillsItsClass) return give(block);
  if (__builtin_expect(!requestsFillTheirClass, 0)) return give(block);
  return n <= kLargest && keep(block, requestClass(n));
}

}  // namespace obrt::blocks
