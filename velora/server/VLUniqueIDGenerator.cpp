// The shared generator. Random characters come from getrandom in blocks of
// 64 bytes kept under the lock; a byte of 248 or more is dropped, so each
// kept byte modulo 62 is uniform over the alphabet (248 = 4 * 62). The
// counter is unsigned, so its digits never index outside the alphabet, and
// it wraps to 0 after 2^32 - 1 IDs (written as the single digit "0").
#include "velora/server/VLUniqueIDGenerator.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/os/KSLock.h"
#include "keelson/text/KSString.h"

namespace {

using ks::sel;

constexpr char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr unsigned kRadix = 62;
constexpr unsigned kRandomBytesLimit = 248;  // the largest multiple of 62 a byte holds
constexpr int kLongRandom = 22;
constexpr int kShortRandom = 10;

// Made on first use under the C++ guard rather than in +initialize: a thread
// that finds sharedInstance in the method cache while another ran the class's
// +initialize would read the lock without a happens-before edge.
KSRecursiveLock* theGlobalLock() {
  static KSRecursiveLock* lock = KSRecursiveLock::class_()->alloc()->init();
  return lock;
}
VLUniqueIDGenerator* sharedGenerator = nil;
uint32_t uniquer = 0;
// A block of random bytes and how many of them are used; under the lock.
unsigned char pool[64];
size_t poolUsed = sizeof pool;

unsigned char nextRandomByte() {
  if (poolUsed == sizeof pool) {
    size_t filled = 0;
    while (filled < sizeof pool) {
      ssize_t got = getrandom(pool + filled, sizeof pool - filled, 0);
      if (got < 0) {
        if (errno == EINTR) continue;
        ks::raise(KSInternalInconsistencyException, "VLUniqueIDGenerator: no random bytes from the system (%s)",
                  strerror(errno));
      }
      filled += static_cast<size_t>(got);
    }
    poolUsed = 0;
  }
  return pool[poolUsed++];
}

char randomCharacter() {
  for (;;) {
    unsigned char byte = nextRandomByte();
    if (byte < kRandomBytesLimit) return kAlphabet[byte % kRadix];
  }
}

// The ID: random characters, then the raised counter's digits, least
// significant first (at least one).
KSString* makeID(int randomCount) {
  char text[32];
  int n = 0;
  ks::HeldLock held(theGlobalLock());
  while (n < randomCount) text[n++] = randomCharacter();
  uint32_t value = ++uniquer;
  do {
    text[n++] = kAlphabet[value % kRadix];
    value /= kRadix;
  } while (value);
  return KSString::class_()->stringWithCString_length(text, static_cast<uint32_t>(n));
}

id sharedInstance(Class self, SEL) {
  if (!__atomic_load_n(&sharedGenerator, __ATOMIC_ACQUIRE)) {
    ks::HeldLock held(theGlobalLock());
    if (!sharedGenerator) ks::send<id>(ks::send<id>(self, sel<"alloc">()), sel<"init">());
  }
  return sharedGenerator;
}

id init(VLUniqueIDGenerator* self, SEL _cmd) {
  self = ks::sendSuper<VLUniqueIDGenerator*>(&VLUniqueIDGenerator::_obrt_class, self, _cmd);
  ks::HeldLock held(theGlobalLock());
  if (sharedGenerator) {
    KSRelease(self);
    return sharedGenerator;
  }
  __atomic_store_n(&sharedGenerator, self, __ATOMIC_RELEASE);
  return self;
}

void randomize(VLUniqueIDGenerator*, SEL) {}

KSString* longUniqueID(VLUniqueIDGenerator*, SEL) { return makeID(kLongRandom); }
KSString* shortUniqueID(VLUniqueIDGenerator*, SEL) { return makeID(kShortRandom); }

}  // namespace

namespace velora {

uint32_t uniqueIDCounter() {
  ks::HeldLock held(theGlobalLock());
  return uniquer;
}

void setUniqueIDCounter(uint32_t value) {
  VLUniqueIDGenerator::class_()->sharedInstance();  // the lock exists from here on
  ks::HeldLock held(theGlobalLock());
  uniquer = value;
}

}  // namespace velora

KS_CLASS_DEFINITION(VLUniqueIDGenerator, KSObject);
KS_REGISTER_CLASS(VLUniqueIDGenerator,
                  {ks::method<init>("init"), ks::method<randomize>("randomize"),
                   ks::method<longUniqueID>("longUniqueID"), ks::method<shortUniqueID>("shortUniqueID")},
                  {ks::method<sharedInstance>("sharedInstance")}, {});
