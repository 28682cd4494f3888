// KSConcreteNotification: a notification that owns a copy of its name and
// retains its object and user information. Its extra references count in
// the name pointer's two low bits under _KSGlobalRetainLock, the overflow
// in the process-wide table of extra counts; the name is read with those
// bits cleared.
#include "keelson/objects/KSExtraRefCount.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/os/KSNotification.h"
#include "keelson/text/KSString.h"

namespace {

using ks::sel;

constexpr uintptr_t kCountMask = 3;

// The word is read and written whole and atomically: the name is read
// without the lock while another thread may be counting under it, and the
// name's bits never change while the notification lives.
uintptr_t wordOf(KSConcreteNotification* self) { return __atomic_load_n(&self->nameAndRefCount, __ATOMIC_RELAXED); }

KSString* nameOf(KSConcreteNotification* self) {
  return reinterpret_cast<KSString*>(wordOf(self) & ~kCountMask);  // the count's bits cleared
}

// The count's field moves through a 32-bit word while the lock is held,
// so no other thread sees it half changed.
class CountField {
 public:
  explicit CountField(KSConcreteNotification* self)
      : self_(self), lock_(_KSGlobalRetainLock), word(static_cast<uint32_t>(wordOf(self) & kCountMask)) {}
  ~CountField() {
    __atomic_store_n(&self_->nameAndRefCount, (wordOf(self_) & ~kCountMask) | (word & kCountMask), __ATOMIC_RELAXED);
  }
  CountField(const CountField&) = delete;
  CountField& operator=(const CountField&) = delete;

 private:
  KSConcreteNotification* self_;
  ks::HeldLock lock_;  // taken before the word is read, given up after it is written

 public:
  uint32_t word;
};

id initWithNameObjectUserInfo(KSConcreteNotification* self, SEL, KSString* name, id object, KSDictionary* userInfo) {
  if (!name) {
    self->dealloc();
    return nil;
  }
  KSString* copy = name->copyWithZone(nullptr);
  self->nameAndRefCount = ks::pointerBits(copy);
  self->_object = KSRetain(object);
  self->_userInfo = KSRetain(userInfo);
  return self;
}

KSString* name(KSConcreteNotification* self, SEL) { return nameOf(self); }
id object(KSConcreteNotification* self, SEL) { return self->_object; }
KSDictionary* userInfo(KSConcreteNotification* self, SEL) { return self->_userInfo; }

id retain(KSConcreteNotification* self, SEL) {
  CountField field(self);
  _KSIncrementInternalRefCount(self, &field.word, kCountMask, nil);
  return self;
}

void release(KSConcreteNotification* self, SEL) {
  BOOL last;
  {
    CountField field(self);
    last = _KSDecrementInternalRefCountWasZero(self, &field.word, kCountMask, nil);
  }
  if (last) self->dealloc();
}

uint32_t retainCount(KSConcreteNotification* self, SEL) {
  CountField field(self);
  return _KSInternalRefCount(self, field.word, kCountMask);
}

void dealloc(KSConcreteNotification* self, SEL _cmd) {
  KSRelease(nameOf(self));
  KSRelease(self->_object);
  KSRelease(self->_userInfo);
  self->nameAndRefCount = 0;
  ks::sendSuper<void>(&KSConcreteNotification::_obrt_class, self, _cmd);
}

}  // namespace

KS_CLASS_DEFINITION(KSConcreteNotification, KSNotification);
KS_REGISTER_CLASS(KSConcreteNotification,
                  {
                      ks::method<initWithNameObjectUserInfo>("initWithName:object:userInfo:"),
                      ks::method<name>("name"),
                      ks::method<object>("object"),
                      ks::method<userInfo>("userInfo"),
                      ks::method<retain>("retain"),
                      ks::method<release>("release"),
                      ks::method<retainCount>("retainCount"),
                      ks::method<dealloc>("dealloc"),
                  },
                  {},
                  {
                      ks::ivar<&KSConcreteNotification::nameAndRefCount>("nameAndRefCount"),
                      ks::ivar<&KSConcreteNotification::_object>("object"),
                      ks::ivar<&KSConcreteNotification::_userInfo>("userInfo"),
                  });
