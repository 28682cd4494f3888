// The methods of OVKeyGlobalID. The reference count is _refs (0..0x7FFF)
// plus 0x8000 for the flag _hasExternalRefCount and for every unit of the
// object's extra-reference count; it changes only under _OVGlobalRetainLock.
// Key values are compared and released from the last to the first.
#include "ovcontrol/OVKeyGlobalID.h"

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSClassAnswer.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSExtraRefCount.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSAllocationEvents.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVGlobalLocks.h"

namespace {

using ks::sel;

Class keyGlobalIDClass;

void initialize(Class, SEL) {
  _OVInitGlobalRetainLock();
  keyGlobalIDClass = OVKeyGlobalID::class_();
}

uint32_t computedHash(OVKeyGlobalID* gid) {
  return ov::keyGlobalIDHash(gid->_entityName, ov::keyValueSlots(gid), gid->_keyCount);
}

// An autoreleased ID of cls; hash is computedHash's answer for it.
OVKeyGlobalID* made(Class cls, KSString* entity, const id* keys, uint32_t count, uint32_t hash, KSZone* zone) {
  auto* gid = ks::asUnchecked<OVKeyGlobalID>(KSAllocateObject(cls, count * sizeof(id), zone));
  gid->_entityName = KSRetain(entity);
  gid->_keyCount = static_cast<uint16_t>(count);
  id* slots = ov::keyValueSlots(gid);
  for (uint32_t i = count; i-- > 0;) slots[i] = KSRetain(keys[i]);
  gid->_hash = hash;
  return gid->autorelease();
}

id globalID(Class self, SEL cmd, KSString* entity, const id* keys, uint32_t count, KSZone* zone) {
  if (count > 0xFFFF)
    ks::raise(KSInvalidArgumentException, "*** %s: %u key values; a key global ID holds at most 65535",
              sel_getName(cmd), count);
  return made(self, entity, keys, count, ov::keyGlobalIDHash(entity, keys, count), zone);
}

const id* keyValues(OVKeyGlobalID* self, SEL) { return ov::keyValueSlots(self); }
uint32_t keyCount(OVKeyGlobalID* self, SEL) { return self->_keyCount; }
KSString* entityName(OVKeyGlobalID* self, SEL) { return self->_entityName; }
BOOL yes(OVKeyGlobalID*, SEL) { return YES; }

KSArray* keyValuesArray(OVKeyGlobalID* self, SEL) {
  return KSArray::class_()->arrayWithObjects_count(ov::keyValueSlots(self), self->_keyCount);
}

// The extra names of a subclass ID take no part: it equals a plain key ID
// of its base entity with equal values.
BOOL isEqual(OVKeyGlobalID* self, SEL, id other) {
  if (!other) return NO;
  if (other == static_cast<id>(self)) return YES;
  if (other->isa != keyGlobalIDClass && !ks::rootFace(other)->isKindOfClass(keyGlobalIDClass)) return NO;
  auto* them = ks::asUnchecked<OVKeyGlobalID>(other);
  // Most IDs compared name their entity with the entity's own string.
  if (them->_entityName != self->_entityName && !them->_entityName->isEqualToString(self->_entityName)) return NO;
  if (them->_keyCount != self->_keyCount) return NO;
  id* mine = ov::keyValueSlots(self);
  id* theirs = ov::keyValueSlots(them);
  for (uint32_t i = self->_keyCount; i-- > 0;)
    if (!ks::rootFace(mine[i])->isEqual(theirs[i])) return NO;
  return YES;
}

uint32_t hash(OVKeyGlobalID* self, SEL) { return self->_hash; }

KSString* description(OVKeyGlobalID* self, SEL) {
  return KSString::class_()->stringWithFormat(ks::str<"[GID: %@, %@]">(), self->_entityName, self->keyValuesArray());
}

id retain(OVKeyGlobalID* self, SEL) {
  {
    ov::HeldSpinLock hold(_OVGlobalRetainLock);
    if (self->_refs == 0x7FFF) {
      // Carry: the flag stands for the first 0x8000, the table for the rest.
      self->_refs = 0;
      if (self->_hasExternalRefCount) KSIncrementExtraRefCount(self);
      self->_hasExternalRefCount = 1;
    } else {
      self->_refs++;
    }
  }
  ks::recordAllocationEvent(ks::objectRetained, ks::pointerBits(self));
  return self;
}

void release(OVKeyGlobalID* self, SEL) {
  ks::recordAllocationEvent(ks::objectReleased, ks::pointerBits(self));
  {
    ov::HeldSpinLock hold(_OVGlobalRetainLock);
    if (self->_refs > 0) {
      self->_refs--;
      return;
    }
    if (self->_hasExternalRefCount) {
      // Borrow 0x8000 from the flag or the table.
      self->_hasExternalRefCount = !KSDecrementExtraRefCountWasZero(self);
      self->_refs = 0x7FFF;
      return;
    }
  }
  self->dealloc();
}

uint32_t retainCount(OVKeyGlobalID* self, SEL) {
  ov::HeldSpinLock hold(_OVGlobalRetainLock);
  uint32_t count = self->_refs + 1u;
  if (self->_hasExternalRefCount) count += 0x8000u * (KSExtraRefCount(self) + 1);
  return count;
}

void encodeWithCoder(OVKeyGlobalID* self, SEL, KSCoder* coder) {
  uint16_t count = self->_keyCount;
  coder->encodeValuesOfObrtTypes("@S", &self->_entityName, &count);
  id* values = ov::keyValueSlots(self);
  for (uint32_t i = count; i-- > 0;) coder->encodeValueOfObrtType_at("@", &values[i]);
}

// Releases the new instance, and what it holds so far, when decoding it raises.
struct Building {
  OVKeyGlobalID* gid;
  ~Building() { KSRelease(gid); }
};

// The placeholder the coder allocated has no room for key values: a new
// instance of the same class is made once the count is known.
id initWithCoder(OVKeyGlobalID* self, SEL, KSCoder* coder) {
  Class cls = self->isa;
  KSDeallocateObject(self);
  // The name is the reader's until the instance takes it, also when the
  // count's read raises (a truncated archive).
  struct Name {
    id object = nil;
    ~Name() { KSRelease(object); }
  } name;
  uint16_t count = 0;
  coder->decodeValuesOfObrtTypes("@S", &name.object, &count);
  Building building{ks::asUnchecked<OVKeyGlobalID>(KSAllocateObject(cls, count * sizeof(id), nullptr))};
  building.gid->_entityName = ks::asUnchecked<KSString>(name.object);  // owned by the instance from here; checked below
  name.object = nil;
  building.gid->_keyCount = count;
  ks::as<KSString>(building.gid->_entityName);  // refuses a name that is not a string
  id* slots = ov::keyValueSlots(building.gid);
  for (uint32_t i = count; i-- > 0;) coder->decodeValueOfObrtType_at("@", &slots[i]);
  building.gid->_hash = computedHash(building.gid);
  OVKeyGlobalID* gid = building.gid;
  building.gid = nullptr;
  return gid;
}

void dealloc(OVKeyGlobalID* self, SEL) {
  id* values = ov::keyValueSlots(self);
  for (uint32_t i = self->_keyCount; i-- > 0;) KSRelease(values[i]);
  KSRelease(self->_entityName);
  ks::sendSuper<void>(&OVKeyGlobalID::_obrt_class, self, sel<"dealloc">());
}

// Whether the class still answers with the methods keyGlobalIDMatches
// stands in for, and makes its IDs with the method keyGlobalIDWithHash
// stands in for.
ks::KeptClassCheck comparesAsItsOwn;
ks::KeptClassCheck makesAsItsOwn;

}  // namespace

uint32_t ov::keyGlobalIDHash(KSString* entity, const id* keys, uint32_t count) {
  return keyGlobalIDHash(entity->hash(), keys, count);
}

uint32_t ov::keyGlobalIDHash(uint32_t entityHash, const id* keys, uint32_t count) {
  uint32_t hash = entityHash;
  for (uint32_t i = 0; i < count; i++) hash ^= ks::rootFace(keys[i])->hash();
  return hash;
}

OVKeyGlobalID* ov::keyGlobalIDWithHash(KSString* entity, const id* keys, uint32_t count, uint32_t hash, KSZone* zone) {
  Class cls = OVKeyGlobalID::class_();
  if (count > 0xFFFF || cls != keyGlobalIDClass || !makesAsItsOwn([cls] {
        return class_lookupMethod(cls->isa, sel<"globalIDWithEntityName:keys:keyCount:zone:">()) ==
               reinterpret_cast<IMP>(&globalID);
      }))
    return ks::asClass<OVKeyGlobalID>(cls)->globalIDWithEntityName_keys_keyCount_zone(entity, keys, count, zone);
  return made(cls, entity, keys, count, hash, zone);
}

// The comparisons of isEqual:, in its order, with the made ID's fields
// read from the arguments.
bool ov::keyGlobalIDMatches(OVGlobalID* gid, KSString* entity, const id* keys, uint32_t count, bool* decided) {
  Class cls = keyGlobalIDClass;
  *decided = cls && gid->isa == cls && comparesAsItsOwn([cls] {
    return ks::answersWith(cls, {{sel<"isEqual:">(), reinterpret_cast<IMP>(&isEqual)},
                                 {sel<"hash">(), reinterpret_cast<IMP>(&hash)}});
  });
  if (!*decided) return false;
  auto* stored = ks::asUnchecked<OVKeyGlobalID>(gid);
  if (entity != stored->_entityName && !entity->isEqualToString(stored->_entityName)) return false;
  if (stored->_keyCount != count) return false;
  id* mine = ov::keyValueSlots(stored);
  for (uint32_t i = count; i-- > 0;)
    if (!ks::rootFace(mine[i])->isEqual(keys[i])) return false;
  return true;
}

KS_CLASS_DEFINITION(OVKeyGlobalID, OVGlobalID);
KS_REGISTER_CLASS(OVKeyGlobalID,
                  {ks::method<keyValues>("keyValues"), ks::method<keyCount>("keyCount"),
                   ks::method<entityName>("entityName"), ks::method<keyValuesArray>("keyValuesArray"),
                   ks::method<yes>("isFinal"), ks::method<isEqual>("isEqual:"), ks::method<hash>("hash"),
                   ks::method<description>("description"), ks::method<retain>("retain"),
                   ks::method<release>("release"), ks::method<retainCount>("retainCount"),
                   ks::method<encodeWithCoder>("encodeWithCoder:"), ks::method<initWithCoder>("initWithCoder:"),
                   ks::method<dealloc>("dealloc")},
                  {ks::method<initialize>("initialize"),
                   ks::method<globalID>("globalIDWithEntityName:keys:keyCount:zone:")},
                  {ks::ivar<&OVKeyGlobalID::_keyCount>("_keyCount"),
                   ks::ivar<&OVKeyGlobalID::_entityName>("_entityName")});
