// The per-thread records of the block cache and their end with the thread.
#include "runtime/obrt_block_cache.h"

#include <pthread.h>

#include <cstdlib>

namespace obrt::blocks {

thread_local constinit Cache* threadCache = nullptr;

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
