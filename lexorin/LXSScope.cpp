// The methods of LXSScope, LXSTypedScope and LXSObjectScope. A typed scope
// records the type of a declaration itself rather than switching the
// process-wide setting around it, which declarations on other threads read.
#include "lexorin/LXSScope.h"

#include <atomic>
#include <cstring>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSByteKey.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSEval.h"
#include "lexorin/LXSModule.h"
#include "lexorin/LXSType.h"
#include "lexorin/VLScope.h"
#include "lexorin/_LXSScopeNullValue.h"
#include "ovcontrol/OVGlobalLocks.h"
#include "ovcontrol/_OVMKKDInitializer.h"
#include "ovcontrol/_OVInternallyRefCountedObject.h"
#include "ovcontrol/_OVMutableKnownKeyDictionary.h"

namespace {

using ks::sel;
using ks::str;

std::atomic<char>& TheKeepsVariableTypesFlag = lx::detail::keepsVariableTypesFlag;

// Made once and never freed; every lookup compares with it.
id nullValue() {
  static id const null = _LXSScopeNullValue::class_()->null();
  return null;
}
id stored(id value) { return value ? value : nullValue(); }

void initialize(Class self, SEL) {
  if (self == &LXSScope::_obrt_class) _OVInitGlobalRetainLock();
}

BOOL keepsVariableTypes(Class, SEL) { return TheKeepsVariableTypesFlag.load(std::memory_order_relaxed) ? YES : NO; }
void setKeepsVariableTypes(Class, SEL, BOOL keeps) {
  TheKeepsVariableTypesFlag.store(keeps ? 1 : 0, std::memory_order_relaxed);
}
BOOL no(Class, SEL) { return NO; }

LXSScope* initWithParentScope(LXSScope* self, SEL, LXSScope* parent) {
  self = ks::sendSuper<LXSScope*>(&LXSScope::_obrt_class, self, sel<"init">());
  if (self) self->_lookupParent = self->_parent = KSRetain(parent);
  return self;
}

// ---- Slots

// Whether a and b hold the same bytes, in *equal, when both are 8-bit
// library strings whose classes run their own isEqual:; false when either
// is not. Those classes all keep their characters as bytes of one
// encoding and compare them so with each other, so a name the source made
// and its copy in a scope, often of two of these classes, need no send.
bool byteNamesEqual(id a, id b, BOOL* equal) {
  if (ks::byteKeysEqual(a, b, equal)) return true;
  const char *mine, *theirs;
  uint32_t myLength, theirLength;
  if (!ks::byteKeyView(a, &mine, &myLength) || !ks::byteKeyView(b, &theirs, &theirLength)) return false;
  *equal = myLength == theirLength && ks::bytekey::sameBytes(mine, theirs, myLength) ? YES : NO;
  return true;
}

// Names compare by their bytes where both have them, as isEqual: would.
bool sameName(KSString* a, KSString* b) {
  if (a == b) return true;
  BOOL equal;
  if (byteNamesEqual(a, b, &equal)) return equal;
  return a->isEqualToString(b);
}

constexpr uint32_t kNotHere = UINT32_MAX;

// The scope's table as a known-key dictionary, or nullptr for any other.
_OVMutableKnownKeyDictionary* knownKeyTable(LXSScope* scope) {
  KSMutableDictionary* table = scope->_mdict;
  return table && table->isa == _OVMKKDClass ? ks::asUnchecked<_OVMutableKnownKeyDictionary>(table) : nullptr;
}

// The slot of key in this scope alone, or kNotHere; an object scope's
// table answers 0 for a name it holds, and what it holds goes to *held.
// A known-key table is read in place, as its objectForKey: would; the
// slot of its key set where key was found goes to *tableSlot (KSNotFound
// for another table, or a key outside the set).
uint32_t slotOf(LXSScope* scope, KSString* key, id* held = nullptr, uint32_t* tableSlot = nullptr) {
  if (scope->_mdict) {
    id found;
    uint32_t inSet = KSNotFound;
    if (_OVMutableKnownKeyDictionary* known = knownKeyTable(scope)) {
      inSet = ov::slotForKey(known->info, key);
      found = inSet != KSNotFound ? ov::valueSlots(known)[inSet]
                                  : known->extras ? known->extras->objectForKey(key) : nullptr;
    } else {
      found = scope->_mdict->objectForKey(key);
    }
    if (held) *held = found;
    if (tableSlot) *tableSlot = inSet;
    return found ? 0 : kNotHere;
  }
  uint32_t count = scope->_slotCount;
  ks::ByteKeyProbe probe;
  if (count == 0 || !ks::byteKeyProbe(key, &probe)) {
    for (uint32_t i = 0; i < count; i++)
      if (sameName(scope->_slots[i].key, key)) return i;
    return kNotHere;
  }
  // The key's class and bytes are read once for every name it meets.
  for (uint32_t i = 0; i < count; i++) {
    KSString* name = scope->_slots[i].key;
    if (name == key) return i;
    BOOL equal;
    if (ks::byteKeyMatches(name, probe, &equal)) {
      if (equal) return i;
      continue;
    }
    const char* bytes;
    uint32_t length;
    if (ks::byteKeyView(name, &bytes, &length)) {
      if (length == probe.length && ks::bytekey::sameBytes(bytes, probe.bytes, length)) return i;
      continue;
    }
    if (name->isEqualToString(key)) return i;
  }
  return kNotHere;
}

constexpr uint32_t kInlineSlots = sizeof(LXSScope::_inlineSlots) / sizeof(lx::ScopeSlot);

void addCopiedSlot(LXSScope* self, KSString* copied, uint64_t mark, id value) {
  if (!self->_slots) {
    self->_slots = self->_inlineSlots;
    self->_slotCapacity = kInlineSlots;
  }
  if (self->_slotCount == self->_slotCapacity) {
    uint32_t capacity = self->_slotCapacity * 2;
    auto* grown = static_cast<lx::ScopeSlot*>(KSZoneMalloc(self->zone(), capacity * sizeof(lx::ScopeSlot)));
    std::memcpy(grown, self->_slots, self->_slotCount * sizeof(lx::ScopeSlot));
    if (self->_slots != self->_inlineSlots) KSZoneFree(self->zone(), self->_slots);
    self->_slots = grown;
    self->_slotCapacity = capacity;
  }
  self->_slots[self->_slotCount++] = lx::ScopeSlot{copied, KSRetain(value)};
  self->_nameMarks |= mark;
}

void addSlot(LXSScope* self, KSString* key, id value) {
  addCopiedSlot(self, key->copyWithZone(self->zone()), lx::nameMark(key), value);
}

bool borrowsKey(LXSScope* self, uint32_t slot) { return slot < 32 && (self->_borrowedKeys >> slot & 1u); }

void releaseSlots(LXSScope* self) {
  for (uint32_t i = 0; i < self->_slotCount; i++) {
    if (!borrowsKey(self, i)) KSRelease(self->_slots[i].key);
    KSRelease(self->_slots[i].value);
  }
  self->_borrowedKeys = 0;
  if (self->_slots != self->_inlineSlots) KSZoneFree(self->zone(), self->_slots);
  self->_slots = nullptr;
  self->_slotCount = self->_slotCapacity = 0;
}

// A hint packs the hops up the chain and the slot, with a bit that tells
// it from no hint at all; hops and slots beyond its fields are not kept.
// In an object scope's known-key table the slot is the key's slot in the
// table's key set, marked by kHintInTable: the set is read there at once,
// without hashing the name.
constexpr uint32_t kHintKnown = 0x80000000u;
constexpr uint32_t kHintInTable = 0x8000u;
uint32_t packedHint(uint32_t hops, uint32_t slot) {
  return hops < 0x7FFF && slot < kHintInTable ? kHintKnown | hops << 16 | slot : 0;
}

// What scope's known-key table holds for key at the set's slot, or nullptr
// when the table is of another kind, the set has another key there (a
// scope of another class, or its own key set) or the slot is empty (the
// name was undeclared). The set's key is compared as the set compares
// keys: by address, by bytes where both have them, else by equality.
id heldInTable(LXSScope* scope, uint32_t slot, KSString* key) {
  _OVMutableKnownKeyDictionary* table = knownKeyTable(scope);
  _OVMKKDInitializer* set = table ? table->info : nullptr;
  if (!set || slot >= set->count) return nullptr;
  id mine = ov::keySlots(set)[slot];
  BOOL equal = YES;
  if (mine != key && !byteNamesEqual(mine, key, &equal)) equal = ks::rootFace(mine)->isEqual(key);
  if (!equal) return nullptr;
  return ov::valueSlots(table)[slot];
}

// Where key lives: the scope, and its slot (0 in an object scope's table).
// An object scope's table was asked already: held is what it holds there
// (the null value for nil), so a read or write asks it no second time.
struct Place {
  LXSScope* scope;
  uint32_t slot;
  id held;
};

// The place a plain lookup from start finds. The hint is tried first: it
// holds when no scope before its own declares key and its slot still
// carries key's name. mark is key's nameMark (all bits: not known): a
// scope of slots whose marks lack it is passed over unread.
bool passedOver(LXSScope* scope, uint64_t mark) { return !scope->_mdict && !(scope->_nameMarks & mark); }

Place placeOf(LXSScope* start, KSString* key, lx::VariableHint* hint, uint64_t mark = ~uint64_t(0)) {
  uint32_t known = hint ? hint->load(std::memory_order_relaxed) : 0;
  if (known & kHintKnown) {
    uint32_t hops = (known >> 16) & 0x7FFF, slot = known & (kHintInTable - 1);
    LXSScope* scope = start;
    uint32_t walked = 0;
    for (; walked < hops && scope && (passedOver(scope, mark) || slotOf(scope, key) == kNotHere); walked++)
      scope = scope->_lookupParent;
    if (walked == hops && scope) {
      if (known & kHintInTable) {
        if (id held = heldInTable(scope, slot, key)) return Place{scope, 0, held};
      } else if (!scope->_mdict && slot < scope->_slotCount && sameName(scope->_slots[slot].key, key)) {
        return Place{scope, slot, nullptr};
      }
    }
  }
  uint32_t hops = 0;
  for (LXSScope* scope = start; scope; scope = scope->_lookupParent, hops++) {
    if (passedOver(scope, mark)) continue;
    id held = nullptr;
    uint32_t inSet = KSNotFound;
    uint32_t slot = slotOf(scope, key, &held, &inSet);
    if (slot == kNotHere) continue;
    if (hint) {
      uint32_t packed = !scope->_mdict ? packedHint(hops, slot)
                        : inSet != KSNotFound && packedHint(hops, inSet) ? packedHint(hops, inSet) | kHintInTable
                                                                         : 0;
      hint->store(packed, std::memory_order_relaxed);
    }
    return Place{scope, slot, held};
  }
  return Place{nullptr, 0, nullptr};
}

id valueAt(Place place) {
  if (!place.scope->_mdict) return place.scope->_slots[place.slot].value;
  return place.held == nullValue() ? nullptr : place.held;
}

LXSScope* initByCopyingScope(LXSScope* self, SEL, LXSScope* other) {
  self = ks::sendSuper<LXSScope*>(&LXSScope::_obrt_class, self, sel<"init">());
  if (!self) return self;
  for (uint32_t i = 0; i < other->_slotCount; i++) addSlot(self, other->_slots[i].key, other->_slots[i].value);
  if (other->_mdict) self->_mdict = other->_mdict->mutableCopyWithZone(self->zone());
  if (other->_variableTypes) self->_variableTypes = other->_variableTypes->mutableCopyWithZone(self->zone());
  return self;
}

id copyWithZone(LXSScope* self, SEL, KSZone* zone) {
  return ks::as<LXSScope>(ks::send<id>(self->isa, sel<"allocWithZone:">(), zone))->initByCopyingScope(self);
}

void dealloc(LXSScope* self, SEL) {
  releaseSlots(self);
  KSRelease(self->_parent);
  KSRelease(self->_mdict);
  KSRelease(self->_variableTypes);
  ks::sendSuper<void>(&LXSScope::_obrt_class, self, sel<"dealloc">());
}

LXSScope* parentScope(LXSScope* self, SEL) { return self->_parent; }
LXSScope* parentScopeForLookup(LXSScope* self, SEL) { return self->_lookupParent; }

LXSScope* globalScope(LXSScope* self, SEL) {
  LXSScope* scope = self;
  while (scope->_parent) scope = scope->_parent;
  return scope;
}

KSString* name(LXSScope* self, SEL) { return self->_parent ? str<"Generic">() : str<"Global">(); }
BOOL yes(LXSScope*, SEL) { return YES; }
LXSStatement* currentStatement(LXSScope* self, SEL) { return self->_currentStatement; }
void setCurrentStatement(LXSScope* self, SEL, LXSStatement* statement) { self->_currentStatement = statement; }

KSMutableDictionary* variableTypes(LXSScope* self, SEL) {
  if (!self->_variableTypes) self->_variableTypes = KSMutableDictionary::class_()->allocWithZone(self->zone())->init();
  return self->_variableTypes;
}

KSString* description(LXSScope* self, SEL) {
  KSMutableArray* names = KSMutableArray::class_()->array();
  for (uint32_t i = 0; i < self->_slotCount; i++) names->addObject(self->_slots[i].key);
  if (self->_mdict) names->addObjectsFromArray(self->_mdict->allKeys());
  return ks::format("Self:(%@) Parent:0x%llx", names->componentsJoinedByString(str<", ">()),
                    static_cast<unsigned long long>(ks::pointerBits(self->_parent)));
}

void flushKeyBindings(LXSScope*, SEL) {}

// ---- Variables

id valueForKey(LXSScope* self, SEL, KSString* key) {
  id value = nullptr;
  if (!lx::lookUpVariable(self, key, &value))
    KSException::class_()->raise_format(KSInvalidArgumentException, str<"Accessing undeclared variable '%@'">(), key);
  return value;
}

void takeValueForKey(LXSScope* self, SEL, id value, KSString* key) {
  if (!lx::assignDeclaredVariable(self, key, value))
    KSException::class_()->raise_format(KSInvalidArgumentException, str<"Setting undeclared variable '%@'">(), key);
}

BOOL hasKey(LXSScope* self, SEL, KSString* key) { return placeOf(self, key, nullptr).scope ? YES : NO; }

// The type goes in first, so that a declaration refused for want of a
// type leaves the scope as it was.
void declare(LXSScope* self, KSString* key, LXSType* type, id value, bool recordType) {
  if (slotOf(self, key) != kNotHere)
    KSException::class_()->raise_format(KSInvalidArgumentException, str<"Redefinition of variable '%@'">(), key);
  if (recordType) self->variableTypes()->setObject_forKey(type, key);
  addSlot(self, key, value);
}

void declareKey(LXSScope* self, SEL, KSString* key, LXSType* type, id value) {
  declare(self, key, type, value, TheKeepsVariableTypesFlag.load(std::memory_order_relaxed));
}

void typedDeclareKey(LXSScope* self, SEL, KSString* key, LXSType* type, id value) {
  declare(self, key, type, value, true);
}

void undeclareKey(LXSScope* self, SEL, KSString* key) {
  if (self->_mdict) self->_mdict->removeObjectForKey(key);
  uint32_t slot = self->_mdict ? kNotHere : slotOf(self, key);
  if (slot != kNotHere) {
    lx::ScopeSlot gone = self->_slots[slot];
    bool borrowed = borrowsKey(self, slot);
    std::memmove(&self->_slots[slot], &self->_slots[slot + 1], (self->_slotCount - slot - 1) * sizeof(lx::ScopeSlot));
    self->_slotCount--;
    // The marks of the slots after it move down with them.
    if (slot < 32) {
      uint32_t below = self->_borrowedKeys & ((1u << slot) - 1);
      uint32_t above = slot == 31 ? 0 : (self->_borrowedKeys >> (slot + 1)) << slot;
      self->_borrowedKeys = below | above;
    }
    if (!borrowed) KSRelease(gone.key);
    KSRelease(gone.value);
  }
  if (self->_variableTypes) self->_variableTypes->removeObjectForKey(key);
}

// ---- Object scopes

LXSObjectScope* initWithParentScopeModule(LXSObjectScope* self, SEL, LXSScope* parent, LXSModule* module) {
  self = ks::as<LXSObjectScope>(self->initWithParentScope(parent));
  if (self) self->_mdict = ks::as<KSMutableDictionary>(module->newDictionaryForInstanceVariables());
  return self;
}

_OVMutableKnownKeyDictionary* stateDictionary(LXSObjectScope* self, SEL) {
  return ks::as<_OVMutableKnownKeyDictionary>(self->_mdict);
}

// A name the module does not declare goes to the table's overflow; nil
// leaves the slot as it is.
void objectDeclareKey(LXSObjectScope* self, SEL, KSString* key, LXSType* type, id value) {
  if (TheKeepsVariableTypesFlag.load(std::memory_order_relaxed)) self->variableTypes()->setObject_forKey(type, key);
  if (!value) return;
  if (!self->_mdict) self->_mdict = KSMutableDictionary::class_()->allocWithZone(self->zone())->init();
  self->_mdict->setObject_forKey(value, key);
}

}  // namespace

IMP lx::scopeCurrentStatementSetter() { return reinterpret_cast<IMP>(setCurrentStatement); }
IMP lx::scopeValueReader() { return reinterpret_cast<IMP>(valueForKey); }
IMP lx::scopeKeyTester() { return reinterpret_cast<IMP>(hasKey); }

uint64_t lx::nameMark(KSString* key) {
  const char* bytes;
  uint32_t length;
  if (!key || !ks::byteKeyView(key, &bytes, &length)) return ~uint64_t(0);
  return uint64_t(1) << (KSHashCString(bytes, length) & 63);
}

bool lx::declaresHere(LXSScope* scope, KSString* key) { return slotOf(scope, key) != kNotHere; }

bool lx::scopeBaseRunsOwn() {
  Class base = &LXSScope::_obrt_class;
  if (class_lookupMethod(base, sel<"initWithParentScope:">()) != reinterpret_cast<IMP>(initWithParentScope) ||
      class_lookupMethod(base, sel<"dealloc">()) != reinterpret_cast<IMP>(dealloc))
    return false;
  for (Class cls : {base, &LXSTypedScope::_obrt_class, &LXSObjectScope::_obrt_class, &VLBreakableScope::_obrt_class})
    if (class_lookupMethod(cls, sel<"isLexical">()) != reinterpret_cast<IMP>(yes)) return false;
  return true;
}

void lx::emptyScope(LXSScope* scope) {
  releaseSlots(scope);
  KSRelease(scope->_parent);
  KSRelease(scope->_mdict);
  KSRelease(scope->_variableTypes);
  uint32_t count = scope->_refCount;
  char* from = reinterpret_cast<char*>(&scope->_refCount);
  std::memset(from, 0, static_cast<size_t>(reinterpret_cast<char*>(scope) + sizeof(LXSScope) - from));
  scope->_refCount = count;
}

std::atomic<char> lx::detail::keepsVariableTypesFlag{0};

bool lx::runsOwnDeclaration(LXSScope* scope, Class cls, std::atomic<uint32_t>& checked) {
  return lx::runsOwn(scope, cls, sel<"declareKey:type:initialValue:">(), reinterpret_cast<IMP>(declareKey), checked);
}

void lx::declareUnchecked(LXSScope* scope, KSString* key, uint64_t mark, id value) {
  addCopiedSlot(scope, KSRetain(key), mark, value);
}

void lx::declareBorrowing(LXSScope* scope, KSString* key, uint64_t mark, id value) {
  uint32_t slot = scope->_slotCount;
  if (slot >= 32) return addCopiedSlot(scope, KSRetain(key), mark, value);
  addCopiedSlot(scope, key, mark, value);
  scope->_borrowedKeys |= 1u << slot;
}

void lx::ownBorrowedKeys(LXSScope* scope) {
  for (uint32_t i = 0; i < scope->_slotCount && scope->_borrowedKeys; i++)
    if (borrowsKey(scope, i)) {
      KSRetain(scope->_slots[i].key);
      scope->_borrowedKeys &= ~(1u << i);
    }
}

namespace {

KSString* keyAt(Place place) { return place.scope->_mdict ? nullptr : place.scope->_slots[place.slot].key; }

}  // namespace

bool lx::lookUpVariable(LXSScope* self, KSString* key, id* value, VariableHint* hint, KSString** foundKey,
                        uint64_t mark) {
  Place place = placeOf(self, key, hint, mark);
  if (!place.scope) return false;
  *value = valueAt(place);
  if (foundKey) *foundKey = keyAt(place);
  return true;
}

bool lx::assignDeclaredVariable(LXSScope* self, KSString* key, id value, VariableHint* hint, KSString** foundKey) {
  Place place = placeOf(self, key, hint);
  if (!place.scope) return false;
  if (foundKey) *foundKey = keyAt(place);
  if (place.scope->_mdict) {
    if (place.held != stored(value)) place.scope->_mdict->setObject_forKey(stored(value), key);
    return true;
  }
  setSlotValue(&place.scope->_slots[place.slot], value);
  return true;
}

KS_CLASS_DEFINITION(LXSScope, KSObject);
KS_REGISTER_CLASS(LXSScope,
                  {ks::method<initWithParentScope>("initWithParentScope:"),
                   ks::method<initByCopyingScope>("initByCopyingScope:"), ks::method<copyWithZone>("copyWithZone:"),
                   ks::method<dealloc>("dealloc"), ks::method<ov::countedRetain<&LXSScope::_refCount>>("retain"),
                   ks::method<ov::countedRelease<&LXSScope::_refCount>>("release"),
                   ks::method<ov::countedRetainCount<&LXSScope::_refCount>>("retainCount"),
                   ks::method<parentScope>("parentScope"), ks::method<parentScopeForLookup>("parentScopeForLookup"),
                   ks::method<globalScope>("globalScope"), ks::method<name>("name"), ks::method<yes>("isLexical"),
                   ks::method<currentStatement>("currentStatement"),
                   ks::method<setCurrentStatement>("setCurrentStatement:"),
                   ks::method<variableTypes>("variableTypes"), ks::method<description>("description"),
                   ks::method<flushKeyBindings>("flushKeyBindings"), ks::method<valueForKey>("valueForKey:"),
                   ks::method<takeValueForKey>("takeValue:forKey:"), ks::method<hasKey>("hasKey:"),
                   ks::method<declareKey>("declareKey:type:initialValue:"),
                   ks::method<undeclareKey>("undeclareKey:")},
                  {ks::method<initialize>("initialize"), ks::method<keepsVariableTypes>("keepsVariableTypes"),
                   ks::method<setKeepsVariableTypes>("setKeepsVariableTypes:"),
                   ks::method<no>("accessInstanceVariablesDirectly")});

KS_CLASS_DEFINITION(LXSTypedScope, LXSScope);
KS_REGISTER_CLASS(LXSTypedScope, {ks::method<typedDeclareKey>("declareKey:type:initialValue:")}, {});

KS_CLASS_DEFINITION(LXSObjectScope, LXSScope);
KS_REGISTER_CLASS(LXSObjectScope,
                  {ks::method<initWithParentScopeModule>("initWithParentScope:module:"),
                   ks::method<stateDictionary>("stateDictionary"),
                   ks::method<objectDeclareKey>("declareKey:type:initialValue:")},
                  {});
