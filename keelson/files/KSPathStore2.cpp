// The methods of KSPathStore2. The count word is changed by compare-and-swap
// only, so retains and releases from several threads never lose a count;
// the length bits are written once, before the store is handed out.
#include "keelson/files/KSPathStore2.h"

#include <cstring>
#include <vector>

#include "keelson/files/KSPathPrimitives.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSAllocationEvents.h"

namespace {

constexpr uint32_t kCountMask = 0xFFFFF;
constexpr uint32_t kSaturated = 0xFFFFF;

KSPathStore2* newStore(Class cls, const unichar* characters, uint32_t length) {
  if (length > ks::paths::kMostPathCharacters) return nil;
  auto* store = ks::as<KSPathStore2>(KSAllocateObject(cls, length * sizeof(unichar), nullptr));
  store->_lengthAndRefCount = length << 20;
  if (length) memcpy(store->storedCharacters(), characters, length * sizeof(unichar));
  return store;
}

KSPathStore2* pathStoreWithCharactersLength(Class self, SEL, const unichar* characters, uint32_t length) {
  if (length > ks::paths::kMostPathCharacters) return nil;
  std::vector<unichar> copy(characters, characters + length);
  _KSStripTrailingPathSlashes(copy.data(), &length);
  KSPathStore2* store = newStore(self, copy.data(), length);
  return store ? store->autorelease() : nil;
}

KSPathStore2* retain(KSPathStore2* self, SEL) {
  uint32_t word = __atomic_load_n(&self->_lengthAndRefCount, __ATOMIC_RELAXED);
  while ((word & kCountMask) < kSaturated - 1 &&
         !__atomic_compare_exchange_n(&self->_lengthAndRefCount, &word, word + 1, true, __ATOMIC_RELAXED,
                                      __ATOMIC_RELAXED)) {
  }
  ks::recordAllocationEvent(ks::objectRetained, ks::pointerBits(self));
  return self;
}

void release(KSPathStore2* self, SEL) {
  ks::recordAllocationEvent(ks::objectReleased, ks::pointerBits(self));
  uint32_t word = __atomic_load_n(&self->_lengthAndRefCount, __ATOMIC_ACQUIRE);
  for (;;) {
    uint32_t count = word & kCountMask;
    if (count == kSaturated) return;
    if (count == 0) {
      self->dealloc();
      return;
    }
    if (__atomic_compare_exchange_n(&self->_lengthAndRefCount, &word, word - 1, true, __ATOMIC_ACQ_REL,
                                    __ATOMIC_ACQUIRE))
      return;
  }
}

uint32_t retainCount(KSPathStore2* self, SEL) {
  return (__atomic_load_n(&self->_lengthAndRefCount, __ATOMIC_RELAXED) & kCountMask) + 1;
}

uint32_t length(KSPathStore2* self, SEL) { return self->storedLength(); }

unichar characterAtIndex(KSPathStore2* self, SEL _cmd, uint32_t index) {
  uint32_t n = self->storedLength();
  if (index >= n)
    ks::raise(KSRangeException, "%@: index (%d) beyond bounds (%d)", _KSMethodExceptionProem(self, _cmd), index, n);
  return self->storedCharacters()[index];
}

void getCharactersRange(KSPathStore2* self, SEL _cmd, unichar* buffer, KSRange range) {
  uint32_t n = self->storedLength();
  uint64_t end = uint64_t(range.location) + range.length;
  if (end > n)
    ks::raise(KSRangeException, "%@: index (%d) beyond bounds (%d)", _KSMethodExceptionProem(self, _cmd),
              static_cast<uint32_t>(end), n + 1);
  if (range.length) memcpy(buffer, self->storedCharacters() + range.location, range.length * sizeof(unichar));
}

KSPathStore2* copyWithZone(KSPathStore2* self, SEL, KSZone*) { return self->retain(); }

uint32_t hash(KSPathStore2* self, SEL) { return KSHashCharacters(self->storedCharacters(), self->storedLength()); }

BOOL isEqualToString(KSPathStore2* self, SEL, KSString* other) {
  if (other == self) return YES;
  if (!other) return NO;
  uint32_t n = self->storedLength(), m = other->length();
  if (n != m) return NO;
  std::vector<unichar> theirs(m);
  if (m) other->getCharacters_range(theirs.data(), KSMakeRange(0, m));
  return KSCompareCharacters(self->storedCharacters(), theirs.data(), n, m, 0) == KSOrderedSame;
}

}  // namespace

namespace ks::paths {

KSString* newPathString(const unichar* characters, uint32_t length) {
  KSPathStore2* store = newStore(KSPathStore2::class_(), characters, length);
  return store ? store->autorelease() : nil;
}

}  // namespace ks::paths

KS_CLASS_DEFINITION(KSPathStore2, KSString);
KS_REGISTER_CLASS(KSPathStore2,
                  {ks::method<retain>("retain"), ks::method<release>("release"),
                   ks::method<retainCount>("retainCount"), ks::method<length>("length"),
                   ks::method<characterAtIndex>("characterAtIndex:"),
                   ks::method<getCharactersRange>("getCharacters:range:"), ks::method<copyWithZone>("copyWithZone:"),
                   ks::method<hash>("hash"), ks::method<isEqualToString>("isEqualToString:")},
                  {ks::method<pathStoreWithCharactersLength>("pathStoreWithCharacters:length:")},
                  {ks::ivar<&KSPathStore2::_lengthAndRefCount>("_lengthAndRefCount")});
