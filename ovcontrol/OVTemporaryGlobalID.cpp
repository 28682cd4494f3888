// The methods of OVTemporaryGlobalID and its process-wide generator. The
// generator's state changes only under _OVGlobalStaticLock (null, and so
// not taken, while the process is single-threaded): the sequence number
// counts up, and once it comes back to the first value used in the current
// time value, the time value moves one second ahead of the clock.
#include "ovcontrol/OVTemporaryGlobalID.h"

#include <arpa/inet.h>
#include <sys/random.h>

#include <cstring>
#include <ctime>

#include "keelson/collections/KSData.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSHost.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVGlobalLocks.h"
#include "ovcontrol/_OVInternallyRefCountedObject.h"

namespace {

using ks::sel;

uint32_t systemClock() { return static_cast<uint32_t>(time(nullptr)); }

struct Generator {
  uint16_t sequence;
  uint16_t processID;
  uint32_t address;  // network order, as stored in bytes 8-11
  uint32_t lastTime;
  uint16_t firstSequenceForLastTime;
  ov::GlobalIDClock clock;
};
constinit Generator generator = {0, 0, 0, 0, 0, systemClock};

// The first sequence number comes from the kernel's random source, so two
// processes whose IDs agree in their low 16 bits, started in the same
// second, still begin far apart. The C library's rand state is left alone.
uint16_t firstSequence() {
  uint16_t value;
  if (getrandom(&value, sizeof value, 0) == static_cast<ssize_t>(sizeof value)) return value;
  // No random source: the time, the whole process ID and the address mixed.
  uint64_t mixed = (static_cast<uint64_t>(time(nullptr)) << 32) ^ static_cast<uint64_t>(_OVProcessID()) * 0x9E3779B97F4A7C15u ^
                   generator.address;
  return static_cast<uint16_t>(mixed ^ mixed >> 16 ^ mixed >> 32 ^ mixed >> 48);
}

void initialize(Class, SEL) {
  ks::AutoreleasePool pool;  // the first use may come before any pool exists
  _OVInitGlobalRetainLock();
  generator.processID = static_cast<uint16_t>(_OVProcessID());
  KSString* address = KSHost::class_()->currentHost()->address();
  in_addr_t parsed = address ? inet_addr(address->cString()) : INADDR_NONE;
  generator.address = parsed;  // INADDR_NONE is all four bytes 0xFF
  generator.sequence = firstSequence();
}

void putBigEndian32(uint8_t* bytes, uint32_t value) {
  bytes[0] = static_cast<uint8_t>(value >> 24);
  bytes[1] = static_cast<uint8_t>(value >> 16);
  bytes[2] = static_cast<uint8_t>(value >> 8);
  bytes[3] = static_cast<uint8_t>(value);
}

void assignGloballyUniqueBytes(Class, SEL, uint8_t* bytes) {
  uint16_t sequence;
  uint32_t when;
  {
    ov::HeldSpinLock hold(_OVGlobalStaticLock);
    uint32_t now = generator.clock();
    sequence = ++generator.sequence;
    if (generator.lastTime < now) {
      generator.firstSequenceForLastTime = sequence;
      generator.lastTime = now;
    } else if (sequence == generator.firstSequenceForLastTime) {
      // Every sequence number has been used within this time value (or the
      // clock went back): move the time value on instead of repeating one.
      generator.lastTime++;
    }
    when = generator.lastTime;
  }
  bytes[0] = static_cast<uint8_t>(sequence >> 8);
  bytes[1] = static_cast<uint8_t>(sequence);
  bytes[2] = static_cast<uint8_t>(generator.processID);
  bytes[3] = static_cast<uint8_t>(generator.processID >> 8);
  putBigEndian32(bytes + 4, when);
  memcpy(bytes + 8, &generator.address, 4);
}

OVTemporaryGlobalID* init(OVTemporaryGlobalID* self, SEL) {
  self = ks::sendSuper<OVTemporaryGlobalID*>(&OVTemporaryGlobalID::_obrt_class, self, sel<"init">());
  if (self) OVTemporaryGlobalID::class_()->assignGloballyUniqueBytes(self->_bytes);
  return self;
}

BOOL yes(OVTemporaryGlobalID*, SEL) { return YES; }

BOOL isEqual(OVTemporaryGlobalID* self, SEL, id other) {
  if (!other) return NO;
  if (other == static_cast<id>(self)) return YES;
  if (ks::rootFace(other)->getClass() != self->getClass()) return NO;
  return memcmp(ks::asUnchecked<OVTemporaryGlobalID>(other)->_bytes, self->_bytes, 12) == 0;
}

uint32_t hash(OVTemporaryGlobalID* self, SEL) {
  uint32_t words[3];
  memcpy(words, self->_bytes, 12);  // each word read little-endian, as the layout's hash always has
  return words[0] ^ words[1] ^ words[2];
}

KSString* description(OVTemporaryGlobalID* self, SEL) {
  KSData* bytes = KSData::class_()->dataWithBytes_length(self->_bytes, 12);
  return KSString::class_()->stringWithFormat(ks::str<"<%@: %@>">(), self->getClass(), bytes);
}

// The same counting as _OVInternallyRefCountedObject's, on _refCount.
constexpr auto kCount = &OVTemporaryGlobalID::_refCount;
constexpr auto retain = ov::countedRetain<kCount>;
constexpr auto release = ov::countedRelease<kCount>;
constexpr auto retainCount = ov::countedRetainCount<kCount>;

void encodeWithCoder(OVTemporaryGlobalID* self, SEL, KSCoder* coder) { coder->encodeBytes_length(self->_bytes, 12); }

// A byte run of any other length than 12 is refused: it cannot be a
// temporary global ID, and copying it would overrun the field or leave
// part of it unset.
id initWithCoder(OVTemporaryGlobalID* self, SEL, KSCoder* coder) {
  // The superclass's init: the receiver's own would draw new bytes.
  self = ks::sendSuper<OVTemporaryGlobalID*>(&OVTemporaryGlobalID::_obrt_class, self, sel<"init">());
  uint32_t length = 0;
  void* bytes = coder->decodeBytesWithReturnedLength(&length);
  if (length != 12)
    ks::raise(KSInconsistentArchiveException, "*** temporary global ID of %u bytes; 12 expected", length);
  memcpy(self->_bytes, bytes, 12);
  return self;
}

}  // namespace

ov::GlobalIDClock ov::setGlobalIDClock(GlobalIDClock clock) {
  ov::HeldSpinLock hold(_OVGlobalStaticLock);
  GlobalIDClock old = generator.clock;
  generator.clock = clock ? clock : systemClock;
  return old;
}

KS_CLASS_DEFINITION(OVTemporaryGlobalID, OVGlobalID);
KS_REGISTER_CLASS(OVTemporaryGlobalID,
                  {ks::method<init>("init"), ks::method<yes>("isTemporary"), ks::method<isEqual>("isEqual:"),
                   ks::method<hash>("hash"), ks::method<description>("description"), ks::method<retain>("retain"),
                   ks::method<release>("release"), ks::method<retainCount>("retainCount"),
                   ks::method<encodeWithCoder>("encodeWithCoder:"), ks::method<initWithCoder>("initWithCoder:")},
                  {ks::method<initialize>("initialize"),
                   ks::method<assignGloballyUniqueBytes>("assignGloballyUniqueBytes:")},
                  {ks::ivar<&OVTemporaryGlobalID::_refCount>("_refCount")});
