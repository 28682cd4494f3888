// The reader-writer lock's operations. One word holds the active readers
// in its low 31 bits and the writer flag in its top bit; the waiting counts
// sit beside it. Waits have no limit.
#include "keelson/os/KSMultiReadUniWriteLock.h"

#include "keelson/objects/KSLogFormat.h"
#include "keelson/os/KSLockRecord.h"

namespace {

using namespace ks::locks;

constexpr uint32_t writerBit = 0x80000000u;

struct ReadWriteRecord {
  mutex m;
  condition readers;
  condition writers;
  uint32_t waitingReaders;
  uint32_t waitingWriters;
  uint32_t state;  // active readers | writerBit
  // Readers a writer's unlock let through past the waiting writers.
  uint32_t passes;

  void start() {
    mutex_init(&m);
    condition_init(&readers);
    condition_init(&writers);
  }
  void stop() {
    mutex_clear(&m);
    condition_clear(&readers);
    condition_clear(&writers);
  }
  uint32_t activeReaders() const { return state & ~writerBit; }
  bool writing() const { return state & writerBit; }
};

ReadWriteRecord* rec(KSMultiReadUniWriteLock* self) { return recordOf<ReadWriteRecord>(self); }

void lockForReading(KSMultiReadUniWriteLock* self, SEL) {
  ReadWriteRecord* r = rec(self);
  mutex_lock(&r->m);
  r->waitingReaders++;
  while (r->writing() || (r->waitingWriters && !r->passes)) condition_wait(&r->readers, &r->m);
  if (r->passes) r->passes--;
  r->waitingReaders--;
  r->state++;
  mutex_unlock(&r->m);
}

BOOL tryLockForReading(KSMultiReadUniWriteLock* self, SEL) {
  ReadWriteRecord* r = rec(self);
  mutex_lock(&r->m);
  BOOL taken = !r->writing() && !r->waitingWriters;
  if (taken) r->state++;
  mutex_unlock(&r->m);
  return taken;
}

void lockForWriting(KSMultiReadUniWriteLock* self, SEL) {
  ReadWriteRecord* r = rec(self);
  mutex_lock(&r->m);
  r->waitingWriters++;
  while (r->writing() || r->activeReaders()) condition_wait(&r->writers, &r->m);
  r->waitingWriters--;
  r->state |= writerBit;
  mutex_unlock(&r->m);
}

BOOL tryLockForWriting(KSMultiReadUniWriteLock* self, SEL) {
  ReadWriteRecord* r = rec(self);
  mutex_lock(&r->m);
  BOOL taken = !r->writing() && !r->activeReaders();
  if (taken) r->state |= writerBit;
  mutex_unlock(&r->m);
  return taken;
}

void unlock(KSMultiReadUniWriteLock* self, SEL) {
  ReadWriteRecord* r = rec(self);
  bool wakeReaders = false, wakeWriter = false;
  mutex_lock(&r->m);
  if (r->writing()) {
    r->state &= ~writerBit;
    if (r->waitingReaders) {
      // Woken readers would otherwise see the waiting writers, wait again,
      // and no one would wake the writers: they all go first.
      r->passes = r->waitingReaders;
      wakeReaders = true;
    }
    else
      wakeWriter = r->waitingWriters != 0;
  } else if (r->activeReaders()) {
    if (--r->state == 0) {
      if (r->waitingWriters)
        wakeWriter = true;
      else
        wakeReaders = r->waitingReaders != 0;
    }
  } else {
    wakeReaders = r->waitingReaders != 0;
    wakeWriter = r->waitingWriters != 0;
  }
  mutex_unlock(&r->m);
  if (wakeReaders) condition_broadcast(&r->readers);
  if (wakeWriter) condition_signal(&r->writers);
}

KSString* description(KSMultiReadUniWriteLock* self, SEL) {
  ReadWriteRecord* r = rec(self);
  mutex_lock(&r->m);
  uint32_t readers = r->activeReaders(), waitingReaders = r->waitingReaders, writers = r->writing() ? 1u : 0u,
           waitingWriters = r->waitingWriters;
  mutex_unlock(&r->m);
  return ks::format("%s(0x%x) {\n  readers: %u\n  waiting readers: %u\n  writers: %u\n  waiting writers: %u\n}",
                    self->isa->name, static_cast<const void*>(self), readers, waitingReaders, writers, waitingWriters);
}

}  // namespace

KS_CLASS_DEFINITION(KSMultiReadUniWriteLock, KSObject);
KS_REGISTER_CLASS(KSMultiReadUniWriteLock,
                  {
                      ks::method<initRecord<ReadWriteRecord, KSMultiReadUniWriteLock>>("init"),
                      ks::method<lockForReading>("lockForReading"),
                      ks::method<tryLockForReading>("tryLockForReading"),
                      ks::method<lockForWriting>("lockForWriting"),
                      ks::method<tryLockForWriting>("tryLockForWriting"),
                      ks::method<lockForWriting>("lock"),
                      ks::method<unlock>("unlock"),
                      ks::method<description>("description"),
                      ks::method<deallocRecord<ReadWriteRecord, KSMultiReadUniWriteLock>>("dealloc"),
                  },
                  {ks::method<allocWithRecord<ReadWriteRecord>>("allocWithZone:")},
                  {ks::ivar<&KSMultiReadUniWriteLock::_priv>("_priv")});
