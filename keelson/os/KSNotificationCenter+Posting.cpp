// Posting: the matching registrations are copied under the center's lock,
// then called without it. While serialize-removes is on, each post in
// progress is linked into the center's ring, a circular list whose records
// live on the posting threads' stacks; a record is linked and unlinked
// only under the lock, and its entries change only by its own thread; a
// removal waiting for it marks it under the lock, and only a marked post
// wakes the waiting removals when it ends.
#include <cstring>
#include <optional>

#include "keelson/collections/KSArrayBuffer.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSCondition.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenterPrivate.h"
#include "keelson/os/KSThread.h"
#include "keelson/os/KSZone.h"

namespace ks::notify {

std::atomic<bool> serializeRemoves{true};

namespace {

using ks::sel;

constexpr uint32_t kStackEntries = 16;

// The matching registrations by value: 16 on the stack; the 17th moves
// them to a heap block with room for every registration of the center.
class Snapshot {
 public:
  explicit Snapshot(uint32_t registrations) : capacity_(registrations) {}
  ~Snapshot() {
    if (entries_ != stack_) KSZoneFree(nullptr, entries_);
  }
  Snapshot(const Snapshot&) = delete;
  Snapshot& operator=(const Snapshot&) = delete;

  void add(const KSNotificationRegistration& r) {
    if (count_ == kStackEntries && entries_ == stack_) {
      auto* heap =
          static_cast<KSNotificationRegistration*>(KSZoneMalloc(nullptr, capacity_ * sizeof(KSNotificationRegistration)));
      memcpy(heap, stack_, sizeof stack_);
      entries_ = heap;
    }
    entries_[count_++] = r;
  }
  uint32_t count() const { return count_; }
  KSNotificationRegistration* entries() { return entries_; }

 private:
  KSNotificationRegistration stack_[kStackEntries];
  KSNotificationRegistration* entries_ = stack_;
  uint32_t count_ = 0;
  uint32_t capacity_;
};

// One post in progress. waited is set, under the lock, by a removal that
// waits for this post; only such a post wakes the waiters as it ends.
struct PostRecord {
  PostRecord* next;
  PostRecord* prev;
  KSThread* thread;
  uint32_t count;
  KSNotificationRegistration* entries;
  bool waited;
};

PostRecord*& ringOf(KSNotificationCenter* c) { return reinterpret_cast<PostRecord*&>(c->_reserved1); }  // the ring's head word

// Keeps a post linked into the ring for its scope, however the scope ends,
// so the ring never points into a dead stack frame.
class RingLink {
 public:
  RingLink(KSNotificationCenter* center, PostRecord* record) : center_(center), record_(record) {
    PostRecord*& head = ringOf(center);
    if (!head) {
      record->next = record->prev = record;
      head = record;
    } else {
      record->next = head;
      record->prev = head->prev;
      head->prev->next = record;
      head->prev = record;
    }
  }
  ~RingLink() {
    // The lock may have been made during the post (the switch to threads).
    KSCondition* lock = center_->_lock;
    if (lock) lock->lock();
    PostRecord*& head = ringOf(center_);
    if (record_->next == record_) {
      head = nullptr;
    } else {
      record_->prev->next = record_->next;
      record_->next->prev = record_->prev;
      if (head == record_) head = record_->next;
    }
    if (lock) {
      if (record_->waited) lock->broadcast();
      lock->unlock();
    }
  }
  RingLink(const RingLink&) = delete;
  RingLink& operator=(const RingLink&) = delete;

 private:
  KSNotificationCenter* center_;
  PostRecord* record_;
};

// Whether any of the observers' selectors takes an argument: one without a
// colon takes none, so an observer registered with it cannot see the
// notification, and a post that only such observers match makes none.
bool anyTakesArgument(const KSNotificationRegistration* entries, uint32_t count) {
  for (uint32_t i = 0; i < count; i++)
    if (strchr(sel_getName(entries[i].selector), ':')) return true;
  return false;
}

// Calls the snapshot's observers; entered with the center's lock held. The
// first exception an observer raises is raised again once all were called.
void callObservers(KSNotificationCenter* self, CenterLock& lock, Snapshot& snapshot, KSNotification* given,
                   KSString* name, id object, KSDictionary* userInfo) {
  PostRecord record{nullptr, nullptr, nullptr, snapshot.count(), snapshot.entries(), false};
  std::optional<RingLink> link;
  if (serializeRemoves.load(std::memory_order_relaxed)) {
    record.thread = _KSCurrentThread();
    link.emplace(self, &record);
  }
  lock.unlock();
  KSNotification* made = nullptr;
  if (!given && anyTakesArgument(record.entries, record.count))
    made = KSNotification::class_()->allocWithZone(nullptr)->initWithName_object_userInfo(name, object, userInfo);
  ks::Undo releaseMade([made] { KSRelease(made); });
  KSNotification* notification = given ? given : made;
  KSException* first = nil;
  for (uint32_t i = 0; i < record.count; i++) {
    // A removal on this thread may clear the entry while earlier ones run.
    KSNotificationRegistration& entry = record.entries[i];
    if (!entry.observer) continue;
    KS_DURING
      ks::callIMP<void>(entry.method, entry.observer, entry.selector, notification);
    KS_HANDLER
      if (!first) first = KSRetain(localException);
    KS_ENDHANDLER
  }
  releaseMade.dismiss();
  KSRelease(made);
  link.reset();
  if (first) KSAutorelease(first)->raise();
}

}  // namespace

void postNotificationNameObjectUserInfoFlags(KSNotificationCenter* self, SEL _cmd, KSString* name, id object,
                                             KSDictionary* userInfo, uint32_t flags) {
  if (!name) ks::raise(KSInvalidArgumentException, "%@: name cannot be nil", _KSMethodExceptionProem(self, _cmd));
  // Nothing registered under the name: no lock and no notification object.
  if (registrationCount(self) == 0) return;
  uint32_t hash = name->hash();
  if (!mayMatch(self, hash)) return;
  SEL check = sel<"checkSuspensionBehavior:deliveryStatus:">();
  bool filtered = answers(self, check);
  Query query{name, hash, object, false};
  CenterLock lock(self);
  Snapshot snapshot(self->_registry_count);
  uint32_t status = flags & 7;
  forEachMatch(self, query, [&](const KSNotificationRegistration& r) {
    if (!filtered || ks::send<BOOL>(self, check, r.flags & 7, status)) snapshot.add(r);
  });
  if (snapshot.count() == 0) return;
  callObservers(self, lock, snapshot, nullptr, name, object, userInfo);
}

void postNotification(KSNotificationCenter* self, SEL _cmd, KSNotification* notification) {
  if (!notification)
    ks::raise(KSInvalidArgumentException, "%@: notification cannot be nil", _KSMethodExceptionProem(self, _cmd));
  if (registrationCount(self) == 0) return;
  id object = notification->object();
  KSString* name = notification->name();
  uint32_t hash = name ? name->hash() : 0;
  // A nameless notification can match nameless registrations only, which set every bit.
  if (!mayMatch(self, hash)) return;
  CenterLock lock(self);
  Query query{name, hash, object, false};
  Snapshot snapshot(self->_registry_count);
  forEachMatch(self, query, [&](const KSNotificationRegistration& r) { snapshot.add(r); });
  if (snapshot.count() == 0) return;
  callObservers(self, lock, snapshot, notification, nullptr, nil, nullptr);
}

void waitWhilePosting(KSNotificationCenter* self, id observer) {
  KSThread* me = _KSCurrentThread();
  for (;;) {
    PostRecord* head = ringOf(self);
    if (!head) return;
    bool calledElsewhere = false;
    PostRecord* post = head;
    do {
      for (uint32_t i = 0; i < post->count; i++) {
        if (post->entries[i].observer != observer) continue;
        // This thread's own posts skip the observer from now on.
        if (post->thread == me) {
          post->entries[i].observer = nil;
        } else {
          calledElsewhere = true;
          post->waited = true;
        }
      }
      post = post->next;
    } while (post != head);
    if (!calledElsewhere || !self->_lock) return;
    self->_lock->wait();
  }
}

}  // namespace ks::notify
