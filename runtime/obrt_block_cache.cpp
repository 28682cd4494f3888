// The per-thread records of the block cache and their end with the thread.
#include "runtime/obrt_block_cache.h"

#include <pthread.h>

#include <cstdlib>

namespace obrt::blocks {

thread_local constinit Cache* threadCache = nullptr;

bool requestsFillTheirClass = false;

namespace {

// What a thread whose cache has been emptied at its end uses from then on:
// a free during the rest of the teardown goes to the C library.
constinit Cache keepsNothing{};

// Runs when a thread ends, after its thread-local objects' destructors
// (which may free objects into the cache).
void emptyAtThreadEnd(void* record) {
  auto* c = static_cast<Cache*>(record);
  threadCache = &keepsNothing;
  for (void* block : c->heads) {
    while (block) {
      void* next = link(block);
      free(block);
      block = next;
    }
  }
  free(c);
}

pthread_key_t threadEndKey() {
  static const pthread_key_t key = [] {
    pthread_key_t k;
    pthread_key_create(&k, emptyAtThreadEnd);
    return k;
  }();
  return key;
}

// Asks the allocator once for every request size the cache serves: filing
// a block by its request size is sound only if each such block holds its
// class's bytes, which the C library's chunks do and another allocator put
// in its place need not.
[[gnu::constructor]] void checkRequestsFillTheirClass() {
  bool all = true;
  for (size_t n = 1; n <= kLargest && all; n++) {
    void* block = malloc(n);
    all = block && malloc_usable_size(block) >= 16 * size_t(requestClass(n)) - 8;
    free(block);
  }
  requestsFillTheirClass = all;
}

}  // namespace

Cache* makeCache() {
  auto* c = static_cast<Cache*>(calloc(1, sizeof(Cache)));
  if (!c) return &keepsNothing;
  for (unsigned k = 2; k < kClasses; k++) c->limits[k] = static_cast<uint16_t>(kBytesPerClass / (16 * k));
  pthread_setspecific(threadEndKey(), c);
  threadCache = c;
  return c;
}

}  // namespace obrt::blocks
