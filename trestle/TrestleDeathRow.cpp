// The death row: releases that Java finalization causes wait here, in the
// order queued, until the reaper (the thread that started the bridge)
// leaves a native or is asked to purge; then they run last queued first,
// outside the gate, on the thread that owns the runtime objects. The row's
// three fields change only under _BRIDGEReaperGate; its count is also read
// without the gate, atomically, so that a native's exit with nothing queued
// takes no lock.
#include <jni.h>

#include <cstdlib>
#include <exception>

#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSObject.h"
#include "platform/javavm/JavaMachine.h"
#include "trestle/TrestleConfiguration.h"
#include "trestle/TrestleLog.h"
#include "trestle/TrestleMemory.h"

extern "C" {
int BRIDGEUseThreadSafeFinalization = 1;
id* _BRIDGEDeathRow = nullptr;
uint32_t _BRIDGEDeathRowCount = 0;
uint32_t _BRIDGEDeathRowCapacity = 0;
mutex _BRIDGEReaperGate = {PTHREAD_MUTEX_INITIALIZER};
cthread_t _BRIDGEReaperThread = nullptr;
}

namespace {

constexpr uint32_t firstCapacity = 30;
constexpr uint32_t largestKeptCapacity = 10240;

bool threadSafe() { return __atomic_load_n(&BRIDGEUseThreadSafeFinalization, __ATOMIC_ACQUIRE) != 0; }

uint32_t queued() { return __atomic_load_n(&_BRIDGEDeathRowCount, __ATOMIC_ACQUIRE); }

// The flag may be switched on while the reaper or a finalizer releases
// (VLApplication's set-up for multithreaded collection): read atomically.
void releaseNow(id object) {
  if (__atomic_load_n(&BRIDGEUseAutoreleasePoolInThreadSafeFinalization, __ATOMIC_ACQUIRE)) {
    ks::AutoreleasePool pool;
    ks::rootFace(object)->release();
  } else {
    ks::rootFace(object)->release();
  }
}

// A Java error pending when the releases begin (a native's, whose guard
// sets one aside only for its own level's releases) is set aside while
// they run, since a release may call Java, and posted again after them.
class PendingSetAside {
 public:
  PendingSetAside() : ee_(javavm::EE()) {
    if (ee_ && ee_->ExceptionCheck()) {
      pending_ = ee_->ExceptionOccurred();
      ee_->ExceptionClear();
    }
  }
  ~PendingSetAside() {
    if (!pending_) return;
    // The releases may have left an error of their own: the first came first.
    if (ee_->ExceptionCheck()) ee_->ExceptionClear();
    ee_->Throw(pending_);
    ee_->DeleteLocalRef(pending_);
  }
  PendingSetAside(const PendingSetAside&) = delete;
  PendingSetAside& operator=(const PendingSetAside&) = delete;

 private:
  JNIEnv* ee_;
  jthrowable pending_ = nullptr;
};

// Releases the row's objects, last queued first; nothing off the reaper.
// The count is read first: a native's exit with nothing queued, the usual
// one, asks for no thread record.
[[gnu::noinline]] void purge() {
  if (queued() == 0 || cthread_self() != _BRIDGEReaperThread) return;
  PendingSetAside aside;
  mutex_lock(&_BRIDGEReaperGate);
  id* row = _BRIDGEDeathRow;
  uint32_t count = _BRIDGEDeathRowCount;
  uint32_t capacity = _BRIDGEDeathRowCapacity;
  _BRIDGEDeathRow = nullptr;
  __atomic_store_n(&_BRIDGEDeathRowCount, 0, __ATOMIC_RELEASE);
  _BRIDGEDeathRowCapacity = 0;
  mutex_unlock(&_BRIDGEReaperGate);
  // A release that raises would lose the rest of the row: each runs in turn
  // and the first exception goes on once all have.
  std::exception_ptr first;
  for (uint32_t i = count; i-- > 0;) {
    try {
      releaseNow(row[i]);
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  // The array is kept for the next row unless it grew large or another
  // thread began a row meanwhile.
  bool kept = false;
  if (capacity <= largestKeptCapacity) {
    mutex_lock(&_BRIDGEReaperGate);
    if (!_BRIDGEDeathRow) {
      _BRIDGEDeathRow = row;
      _BRIDGEDeathRowCapacity = capacity;
      kept = true;
    }
    mutex_unlock(&_BRIDGEReaperGate);
  }
  if (!kept) std::free(row);
  if (first) std::rethrow_exception(first);
}

}  // namespace

extern "C" void _KSJavaSafeRelease(id object) {
  if (!object) return;
  if (!threadSafe()) {
    releaseNow(object);
    return;
  }
  mutex_lock(&_BRIDGEReaperGate);
  if (_BRIDGEDeathRowCount == _BRIDGEDeathRowCapacity) {
    uint32_t capacity = _BRIDGEDeathRowCapacity ? _BRIDGEDeathRowCapacity * 2 : firstCapacity;
    void* grown = std::realloc(_BRIDGEDeathRow, capacity * sizeof(id));
    if (!grown) {
      mutex_unlock(&_BRIDGEReaperGate);
      // No room to wait in: the object keeps its reference (a leak, not a
      // release on the wrong thread), and the log says so.
      _BRIDGELog("Trestle: no memory to queue 0x%x for release; it is not released", static_cast<const void*>(object));
      return;
    }
    _BRIDGEDeathRow = static_cast<id*>(grown);
    _BRIDGEDeathRowCapacity = capacity;
  }
  _BRIDGEDeathRow[_BRIDGEDeathRowCount] = object;
  __atomic_store_n(&_BRIDGEDeathRowCount, _BRIDGEDeathRowCount + 1, __ATOMIC_RELEASE);
  mutex_unlock(&_BRIDGEReaperGate);
}

extern "C" void _KSJavaEnableSafeDeallocation(BOOL on) {
  if (on) {
    __atomic_add_fetch(&BRIDGEUseThreadSafeFinalization, 1, __ATOMIC_ACQ_REL);
    return;
  }
  int standing = __atomic_load_n(&BRIDGEUseThreadSafeFinalization, __ATOMIC_ACQUIRE);
  do {
    if (standing <= 0) {
      _BRIDGELog("Trestle: thread-safe deallocation switched off with no request standing; nothing changed");
      return;
    }
  } while (!__atomic_compare_exchange_n(&BRIDGEUseThreadSafeFinalization, &standing, standing - 1, false,
                                        __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE));
  if (standing == 1) purge();
}

extern "C" intptr_t _KSJavaStubEnter(void) {
  if (threadSafe()) cthread_self();  // better_cthread_self, without the call through the library's table
  return 0;
}

// Also with thread-safe mode off: what was queued before it was switched
// off elsewhere still goes at the reaper's next exit.
extern "C" void _KSJavaStubExit(intptr_t) {
  // The usual exit, with nothing queued: one load, and none of purge's frame.
  if (queued() != 0) purge();
}

// The port layer gives a thread it did not start a record of its own on
// first use (its semaphore, mutex and condition made as for its own
// threads, marked as not forked by it) and frees it with the thread's
// storage, so the record of any thread is the layer's own answer.
extern "C" cthread_t better_cthread_self(void) { return cthread_self(); }
