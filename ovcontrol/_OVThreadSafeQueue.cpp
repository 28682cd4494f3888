// _OVThreadSafeQueue: items go in at the end of _array and come out at its
// front, both under the class-wide lock made in +initialize, so items added
// by several threads come out in the order of their addItem: calls. The
// count kept beside the array lets a take from an empty queue (an editing
// context's every outermost unlock) skip the lock: an item added while it
// reads is one added after the take, as it would be behind the lock.
#include "ovcontrol/_OVThreadSafeQueue.h"

#include "keelson/collections/KSMutableArray.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/os/KSLock.h"

namespace {

// Made before the first instance exists and never freed.
KSLock* queueLock = nullptr;

void initialize(Class self, SEL) {
  if (self == _OVThreadSafeQueue::class_()) queueLock = KSLock::class_()->new_();
}

_OVThreadSafeQueue* init(_OVThreadSafeQueue* self, SEL _cmd) {
  self = ks::sendSuper<_OVThreadSafeQueue*>(&_OVThreadSafeQueue::_obrt_class, self, _cmd);
  if (self) self->_array = KSMutableArray::class_()->alloc()->init();
  return self;
}

void dealloc(_OVThreadSafeQueue* self, SEL _cmd) {
  KSRelease(self->_array);
  ks::sendSuper<void>(&_OVThreadSafeQueue::_obrt_class, self, _cmd);
}

void addItem(_OVThreadSafeQueue* self, SEL, id item) {
  ks::HeldLock held(queueLock);
  self->_array->addObject(item);
  __atomic_store_n(&self->_count, self->_count + 1, __ATOMIC_RELEASE);
}

id removeItem(_OVThreadSafeQueue* self, SEL) {
  if (__atomic_load_n(&self->_count, __ATOMIC_ACQUIRE) == 0) return nil;
  id item = nil;
  {
    ks::HeldLock held(queueLock);
    if (self->_array->count() > 0) {
      item = KSRetain(self->_array->objectAtIndex(0));
      self->_array->removeObjectAtIndex(0);
      __atomic_store_n(&self->_count, self->_count - 1, __ATOMIC_RELEASE);
    }
  }
  return KSAutorelease(item);
}

}  // namespace

KS_CLASS_DEFINITION(_OVThreadSafeQueue, KSObject);
KS_REGISTER_CLASS(_OVThreadSafeQueue,
                  {ks::method<init>("init"), ks::method<dealloc>("dealloc"), ks::method<addItem>("addItem:"),
                   ks::method<removeItem>("removeItem")},
                  {ks::method<initialize>("initialize")},
                  {ks::ivar<&_OVThreadSafeQueue::_array>("_array"), ks::ivar<&_OVThreadSafeQueue::_count>("_count")});
