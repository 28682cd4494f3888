// What the lock classes share: a record kept right behind the object in the
// same allocation (the object's _priv points to it), made by init and
// cleared by dealloc, and the wait with a limit turned from a date once.
// A record's fields change only while its mutex is held, but for the
// plain and the recursive lock's atomic words (KSLock.cpp).
#pragma once

#include "keelson/collections/KSDate.h"
#include "keelson/os/KSTime.h"
#include "runtime/obrt_thread.h"

namespace ks::locks {

// Waiting without a limit is a wait this long.
constexpr double forever = 1e20;

template <class R, class Face>
R* recordOf(Face* self) {
  return static_cast<R*>(self->_priv);
}

template <class R>
id allocWithRecord(Class cls, SEL, KSZone* zone) {
  return KSAllocateObject(cls, sizeof(R), zone);
}

// The record's fields are initialized by R::start (mutex and conditions).
template <class R, class Face>
id initRecord(Face* self, SEL) {
  // Raw memory: the record's bytes behind the instance variables, read as the record.
  auto* r = reinterpret_cast<R*>(reinterpret_cast<char*>(self) + self->isa->instance_size);
  r->start();
  self->_priv = r;
  return self;
}

template <class R, class Face>
void deallocRecord(Face* self, SEL _cmd) {
  if (R* r = recordOf<R>(self)) r->stop();
  ks::sendSuper<void>(&Face::_obrt_class, self, _cmd);
}

// The limit a date stands for, read once before the mutex is taken.
inline double limitOf(KSDate* date) { return date->timeIntervalSinceReferenceDate(); }

// One wait of the deadline rule: NO at once when the limit has passed,
// NO when the wait ran out, YES when woken. The mutex is held on return.
inline bool waitBefore(condition* c, mutex* m, double limit) {
  double remaining = limit - _KSCurrentTime();
  if (remaining < 0) return false;
  return condition_wait_timeout(c, m, remaining) != 0;
}

// A mutex and one condition: the start of every record but the
// reader-writer lock's.
struct MutexAndCondition {
  mutex m;
  condition c;
  void start() {
    mutex_init(&m);
    condition_init(&c);
  }
  void stop() {
    mutex_clear(&m);
    condition_clear(&c);
  }
};

}  // namespace ks::locks
