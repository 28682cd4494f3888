// The category OVRelationalSelectors: the qualifier operators every object
// answers. Ordering goes through the null-guarded comparison, which answers
// "none" (2) when either side is the null object, so no ordering test
// involving it holds; equality does not use the guard.
#include <atomic>

#include "keelson/collections/KSArray.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVGlobalLocks.h"
#include "ovcontrol/OVNull.h"

namespace {

constexpr KSComparisonResult kNone = 2;

// The null object, fetched once under the static lock; later reads take no lock.
id cachedNull() {
  static std::atomic<id> null{nil};
  id found = null.load(std::memory_order_acquire);
  if (found) return found;
  _OVInitGlobalRetainLock();
  ov::HeldSpinLock hold(__atomic_load_n(&_OVGlobalStaticLock, __ATOMIC_ACQUIRE));
  found = null.load(std::memory_order_relaxed);
  if (!found) {
    found = OVNull::class_()->null();
    null.store(found, std::memory_order_release);
  }
  return found;
}

KSComparisonResult nullGuardedCompare(id value, id operand) {
  id null = cachedNull();
  if (value == null || operand == null) return kNone;
  return ks::send<KSComparisonResult>(value, ks::sel<"compare:">(), operand);
}

BOOL isEqualTo(KSObject* self, SEL, id other) { return self->isEqual(other); }
BOOL isNotEqualTo(KSObject* self, SEL, id other) { return !self->isEqual(other); }
BOOL isLessThan(KSObject* self, SEL, id other) { return nullGuardedCompare(self, other) == KSOrderedAscending; }
BOOL isGreaterThan(KSObject* self, SEL, id other) { return nullGuardedCompare(self, other) == KSOrderedDescending; }
BOOL isLessThanOrEqualTo(KSObject* self, SEL, id other) {
  KSComparisonResult r = nullGuardedCompare(self, other);
  return r == KSOrderedAscending || r == KSOrderedSame;
}
BOOL isGreaterThanOrEqualTo(KSObject* self, SEL, id other) {
  KSComparisonResult r = nullGuardedCompare(self, other);
  return r == KSOrderedSame || r == KSOrderedDescending;
}
BOOL no(KSObject*, SEL, id) { return NO; }

// By identity: an equal but distinct element does not count.
BOOL arrayDoesContain(KSArray* self, SEL, id object) { return self->indexOfObjectIdenticalTo(object) != KSNotFound; }

}  // namespace

KS_REGISTER_CATEGORY(KSObject, OVRelationalSelectors,
                     {ks::method<isEqualTo>("isEqualTo:"), ks::method<isNotEqualTo>("isNotEqualTo:"),
                      ks::method<isLessThan>("isLessThan:"), ks::method<isGreaterThan>("isGreaterThan:"),
                      ks::method<isLessThanOrEqualTo>("isLessThanOrEqualTo:"),
                      ks::method<isGreaterThanOrEqualTo>("isGreaterThanOrEqualTo:"),
                      ks::method<no>("doesContain:"), ks::method<no>("isLike:"),
                      ks::method<no>("isCaseInsensitiveLike:")});
KS_REGISTER_CATEGORY(KSArray, OVRelationalSelectors, {ks::method<arrayDoesContain>("doesContain:")});
