// The helper of run_threads.h: each thread counts itself done, and the
// caller sleeps between looks rather than spin on the two CI cores.
#include "run_threads.h"

#include <unistd.h>

#include <atomic>
#include <vector>

#include "keelson/objects/KSAutoreleasePool.h"
#include "services/porthold/cthreads.h"

namespace {

struct ThreadRun {
  const std::function<void(int)>* body;
  int index;
  std::atomic<int>* done;
};

}  // namespace

void runOnThreads(int count, const std::function<void(int)>& body) {
  std::atomic<int> done{0};
  std::vector<ThreadRun> runs(count);
  for (int i = 0; i < count; i++) {
    runs[i] = ThreadRun{&body, i, &done};
    cthread_detach(cthread_fork(
        [](void* p) -> void* {
          auto* run = static_cast<ThreadRun*>(p);
          {
            ks::AutoreleasePool pool;
            (*run->body)(run->index);
          }
          run->done->fetch_add(1);
          return nullptr;
        },
        &runs[i]));
  }
  while (done.load() < count) usleep(1000);
}
