// The abstract mutable set: its primitives addObject: and removeObject:,
// and the algebra built on them. The algebra reads counts through
// countForObject: on both sides, so a counted set's counts are added and
// removed one by one and a plain set counts its members once; nothing is
// removed while an enumerator walks the receiver.
#include <algorithm>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSArrayBuffer.h"
#include "keelson/collections/KSArrayOperations.h"
#include "keelson/collections/KSConcreteSet.h"
#include "keelson/os/KSZone.h"

namespace {

using ks::sel;

// The removal list of intersectSet:: 128 entries on the stack, then a heap
// block of 512 that doubles as often as needed.
class RemovalList {
 public:
  RemovalList() = default;
  ~RemovalList() {
    if (items_ != stack_) KSZoneFree(nullptr, items_);
  }
  RemovalList(const RemovalList&) = delete;
  RemovalList& operator=(const RemovalList&) = delete;

  void append(id object, uint32_t times) {
    if (uint64_t(count_) + times > capacity_) grow(uint64_t(count_) + times);
    for (uint32_t i = 0; i < times; i++) items_[count_++] = object;
  }
  uint32_t count() const { return count_; }
  id operator[](uint32_t i) const { return items_[i]; }
  bool onHeap() const { return items_ != stack_; }

 private:
  void grow(uint64_t needed) {
    uint64_t capacity = std::max<uint64_t>(capacity_ == kOnStack ? 512 : capacity_, 512);
    while (capacity < needed) capacity *= 2;
    id* block = static_cast<id*>(KSZoneMalloc(nullptr, size_t(capacity) * sizeof(id)));
    std::copy(items_, items_ + count_, block);
    if (items_ != stack_) KSZoneFree(nullptr, items_);
    items_ = block;
    capacity_ = capacity;
  }
  static constexpr uint32_t kOnStack = 128;
  id stack_[kOnStack];
  id* items_ = stack_;
  uint32_t count_ = 0;
  uint64_t capacity_ = kOnStack;
};

id allocWithZone(Class self, SEL, KSZone* zone) {
  if (self == __KSMutableSetClass) return KSAllocateObject(__KSConcreteMutableSetClass, 0, zone);
  return KSAllocateObject(self, 0, zone);
}

id setWithCapacity(Class self, SEL, uint32_t capacity) {
  return KSAutorelease(ks::asClass<KSMutableSet>(self)->allocWithZone(nullptr)->initWithCapacity(capacity));
}

id initWithCapacity(KSMutableSet* self, SEL _cmd, uint32_t) {
  _KSRequestConcreteObject(self, _cmd);
  return nil;
}

void addObject(KSMutableSet* self, SEL _cmd, id) {
  KSRequestConcreteImplementation(self, _cmd, KSMutableSet::class_());
}
void removeObject(KSMutableSet* self, SEL _cmd, id) {
  KSRequestConcreteImplementation(self, _cmd, KSMutableSet::class_());
}

id initWithObjectsCount(KSMutableSet* self, SEL _cmd, const id* objects, uint32_t count) {
  _KSSetCheckSize(self, _cmd, count, "count");
  KSMutableSet* set = self->initWithCapacity(count);
  ks::Undo freeSet([set] { set->dealloc(); });
  for (uint32_t i = 0; i < count; i++) set->addObject(objects[i]);
  freeSet.dismiss();
  return set;
}

void addObjectsFromArray(KSMutableSet* self, SEL, KSArray* array) {
  uint32_t n = array ? array->count() : 0;
  if (n == 0) return;
  ks::ObjectBuffer items(n);
  ks::getElements(array, items.data(), n);
  for (uint32_t i = n; i-- > 0;) self->addObject(items[i]);
}

// The other set's members, taken before the receiver changes.
struct Members {
  ks::ObjectBuffer items;
  uint32_t count;
  explicit Members(KSSet* set) : items(set->count()), count(set->count()) {
    uint32_t i = 0;
    KSEnumerator* members = set->objectEnumerator();
    while (id member = members->nextObject())
      if (i < count) items[i++] = member;
    count = i;
  }
};

void unionSet(KSMutableSet* self, SEL, KSSet* other) {
  if (!other || other == self || other->count() == 0) return;
  Members members(other);
  for (uint32_t i = 0; i < members.count; i++)
    for (uint32_t n = other->countForObject(members.items[i]); n > 0; n--) self->addObject(members.items[i]);
}

void minusSet(KSMutableSet* self, SEL, KSSet* other) {
  if (!other || other->count() == 0) return;
  if (other == self) {
    self->removeAllObjects();
    return;
  }
  Members members(other);
  for (uint32_t i = 0; i < members.count; i++)
    for (uint32_t n = other->countForObject(members.items[i]); n > 0; n--) self->removeObject(members.items[i]);
}

void intersectSet(KSMutableSet* self, SEL, KSSet* other) {
  if (other == self) return;
  if (!other || other->count() == 0) {
    self->removeAllObjects();
    return;
  }
  RemovalList removals;
  KSEnumerator* members = self->objectEnumerator();
  while (id member = members->nextObject()) {
    uint32_t theirs = other->countForObject(member), mine = self->countForObject(member);
    if (theirs < mine) removals.append(member, mine - theirs);
  }
  // The list does not hold its members: keep each alive until its last removal.
  for (uint32_t i = removals.count(); i-- > 0;) {
    id member = KSRetain(removals[i]);
    self->removeObject(member);
    KSRelease(member);
  }
}

void setSet(KSMutableSet* self, SEL, KSSet* other) {
  if (!other || other == self) return;
  self->removeAllObjects();
  self->unionSet(other);
}

void removeAllObjects(KSMutableSet* self, SEL) {
  uint32_t n = self->count();
  if (n == 0) return;
  ks::ObjectBuffer members(n);
  self->allObjects()->getObjects_range(members.data(), KSRange{0, n});
  for (uint32_t i = n; i-- > 0;) self->removeObject(members[i]);
}

Class classForCoder(KSMutableSet*, SEL) { return KSMutableSet::class_(); }

}  // namespace

KS_CLASS_DEFINITION(KSMutableSet, KSSet);
KS_REGISTER_CLASS(KSMutableSet, {
        ks::method<initWithCapacity>("initWithCapacity:"),
        ks::method<addObject>("addObject:"),
        ks::method<removeObject>("removeObject:"),
        ks::method<initWithObjectsCount>("initWithObjects:count:"),
        ks::method<addObjectsFromArray>("addObjectsFromArray:"),
        ks::method<unionSet>("unionSet:"),
        ks::method<minusSet>("minusSet:"),
        ks::method<intersectSet>("intersectSet:"),
        ks::method<setSet>("setSet:"),
        ks::method<removeAllObjects>("removeAllObjects"),
        ks::method<classForCoder>("classForCoder"),
    },
    {
        ks::method<allocWithZone>("allocWithZone:"),
        ks::method<setWithCapacity>("setWithCapacity:"),
    });
