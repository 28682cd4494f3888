// The per-thread record and its end-of-thread work. The record itself is
// plain thread-local data, so reaching it costs no initialisation check;
// the first piece of state a thread creates arms a second thread-local
// object whose destructor frees everything when the thread ends.
#include "keelson/objects/KSPerThread.h"

#include "keelson/objects/KSAPData.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSObject.h"

namespace {

// Releasing objects at thread end may create state again (a dealloc that
// autoreleases, a pop that pushes a handler frame); a few rounds catch that.
struct ThreadEnd {
  bool armed;
  ~ThreadEnd() {
    KSThreadRecord& record = ks::threadRecord;
    for (int round = 0; round < 4; round++) {
      if (id handler = record.assertionHandler) {
        record.assertionHandler = nil;
        KSRelease(handler);
      }
      if (record.autoreleasePool) ks::releaseAllAutoreleasePools();
      if (record.excHandlers) _KSClearExceptionStack(&record.excHandlers);
      if (!record.assertionHandler && !record.autoreleasePool && !record.excHandlers) break;
    }
  }
};

thread_local ThreadEnd threadEnd;

}  // namespace

namespace ks {

thread_local constinit KSThreadRecord threadRecord{};

void armThreadEnd() { threadEnd.armed = true; }

}  // namespace ks

extern "C" KSThreadRecord* _KSCurrentThreadRecord(void) { return &ks::threadRecord; }
