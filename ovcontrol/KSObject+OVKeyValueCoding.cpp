// The primitives of key-value coding and their binding cache: four hash
// tables (plain and stored, read and write) of bindings keyed by the pair
// of the receiver's class word and the key, at most one binding per pair.
// A binding is built outside _OVKVCLock (builders may be overridden by code
// that itself uses key-value coding or blocks) and inserted only when the
// pair is still absent, so the first recorded wins. A flushed binding is
// kept alive for the rest of the process: another thread may be calling it.
#include <atomic>
#include <vector>

#include "keelson/collections/KSHashTable.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVGlobalLocks.h"
#include "ovcontrol/OVKeyValueCoding.h"
#include "ovcontrol/_OVKVCPBinding.h"
#include "ovcontrol/_OVKeyBindings.h"

extern "C" {
KS_DEFINE_CONSTANT_STRING(OVUnknownKeyException);
KS_DEFINE_CONSTANT_STRING(OVTargetObjectUserInfoKey);
KS_DEFINE_CONSTANT_STRING(OVUnknownUserInfoKey);
}

namespace {

enum Kind { kGet, kStoredGet, kSet, kStoredSet, kKinds };

// The pair a binding serves is its identity in the table.
uint32_t bindingHash(KSHashTable*, const void* element) {
  auto* binding = static_cast<_OVKVCPBinding*>(const_cast<void*>(element));
  return binding->_key->hash() ^ static_cast<uint32_t>(ks::pointerBits(binding->_class));
}
BOOL bindingIsEqual(KSHashTable*, const void* stored, const void* probe) {
  auto* a = static_cast<_OVKVCPBinding*>(const_cast<void*>(stored));
  auto* b = static_cast<_OVKVCPBinding*>(const_cast<void*>(probe));
  return a->_class == b->_class && (a->_key == b->_key || a->_key->isEqualToString(b->_key));
}
void retainObjectHT(KSHashTable*, const void* element) { KSRetain(static_cast<id>(const_cast<void*>(element))); }

// Flushed bindings, never released: a thread that found one before the
// flush may still be inside its call. Read and written under _OVKVCLock.
std::vector<id>* retiredBindings = nullptr;
void releaseObjectHT(KSHashTable*, const void* element) {
  if (!retiredBindings) retiredBindings = new std::vector<id>;
  retiredBindings->push_back(static_cast<id>(const_cast<void*>(element)));
}

constexpr KSHashTableCallBacks BindingHashCallBacks{bindingHash, bindingIsEqual, retainObjectHT, releaseObjectHT,
                                                    nullptr};

KSHashTable* tables[kKinds];

// Made once, on the first access of the process; the locks are arranged
// first, so a process that is multithreaded already gets them now.
void initializeKVC() {
  static const bool done = [] {
    _OVInitGlobalRetainLock();
    for (KSHashTable*& table : tables) table = KSCreateHashTable(BindingHashCallBacks, 256);
    return true;
  }();
  (void)done;
}

OVSpinLock* kvcLock() { return __atomic_load_n(&_OVKVCLock, __ATOMIC_ACQUIRE); }

using ov::keyBindingFlushes;

// The bindings a thread found last: a page asks for the same few keys of
// the same classes at every turn of a repetition, and each look-up in the
// table took the shared lock, hashed the key's text and compared it. An
// entry keeps a copy of its key; an immutable key is its own copy, so a
// key at the entry's address is that very text, while a mutable key's
// copy is another object and never matches. The table never replaces a
// binding it holds (the first recorded wins) and keeps flushed ones
// alive, so an entry is what the table answers until the next flush.
struct KeptBinding {
  Class cls = nullptr;
  KSString* key = nullptr;  // owned
  Kind kind = kGet;
  uint32_t flush = 0;
  _OVKVCPBinding* binding = nullptr;
};

// Four ways to a set: with one entry per place, two keys a page reads at
// every turn that happened to share a place (the addresses decide) put each
// other out at every read, and every read took the shared lock.
struct KeptBindings {
  static constexpr uint32_t kWays = 4;
  static constexpr uint32_t kSets = 16;  // the set takes the top 4 bits of a product
  KeptBinding entries[kSets][kWays];
  uint8_t nextWay[kSets] = {};

  uint32_t setFor(Class cls, KSString* key, Kind kind) const {
    uint64_t mixed = ks::pointerBits(key) ^ ks::pointerBits(cls) ^ static_cast<uint64_t>(kind);
    return static_cast<uint32_t>((mixed * 0x9E3779B97F4A7C15ull) >> 60);
  }

  // The set's entry that goes next, the oldest one kept.
  KeptBinding& victim(uint32_t set) {
    uint32_t way = nextWay[set];
    nextWay[set] = static_cast<uint8_t>((way + 1) % kWays);
    return entries[set][way];
  }

  ~KeptBindings() {
    for (auto& set : entries)
      for (KeptBinding& entry : set) KSRelease(entry.key);
  }
};

// Every key-value read and write finds its binding here.
thread_local KeptBindings keptBindings;

_OVKVCPBinding* keep(KeptBinding& entry, Class cls, KSString* key, Kind kind, uint32_t flush,
                     _OVKVCPBinding* binding) {
  KSString* copied = ks::as<KSString>(key->copy());
  KSRelease(entry.key);
  entry = {cls, copied, kind, flush, binding};
  return binding;
}

// The binding of kind for the receiver and key, found or built and
// recorded; nil when the receiver's class has no matching member.
_OVKVCPBinding* bindingFor(id receiver, KSString* key, Kind kind) {
  if (!key) return nullptr;  // no name to build candidates from: the key is unbound
  initializeKVC();
  Class cls = receiver->isa;
  // Read before the table: a flush after this read makes the entry stale.
  uint32_t flush = keyBindingFlushes.load(std::memory_order_acquire);
  uint32_t set = keptBindings.setFor(cls, key, kind);
  for (const KeptBinding& kept : keptBindings.entries[set])
    if (kept.key == key && kept.cls == cls && kept.kind == kind && kept.flush == flush) return kept.binding;
  KSHashTable* table = tables[kind];
  // A stack record with the two fields the table reads, to probe it.
  _OVKVCPBinding probe;
  probe.isa = nullptr;
  probe._class = cls;
  probe._key = key;
  void* found;
  {
    ov::HeldSpinLock held(kvcLock());
    found = KSHashGet(table, &probe);
  }
  if (found) return keep(keptBindings.victim(set), cls, key, kind, flush, static_cast<_OVKVCPBinding*>(found));
  // A miss: build without the lock, then record unless another thread was first.
  KSObject* object = ks::rootFace(receiver);
  BOOL stored = NO;
  if (kind == kStoredGet || kind == kStoredSet)
    stored = ks::send<BOOL>(ks::classAsObject(object->getClass()), ks::sel<"useStoredAccessor">());
  id built = (kind == kGet || kind == kStoredGet) ? object->_ovkvcGetBindingForKey_useStoredAccessor(key, stored)
                                                  : object->_ovkvcSetBindingForKey_useStoredAccessor(key, stored);
  if (!built) return nullptr;
  _OVKVCPBinding* binding = ks::as<_OVKVCPBinding>(built);  // an override answering anything else is refused
  binding->_class = cls;
  KSString* copied = ks::as<KSString>(key->copy());
  KSRelease(binding->_key);
  binding->_key = copied;
  {
    ov::HeldSpinLock held(kvcLock());
    if (void* first = KSHashInsertIfAbsent(table, binding)) binding = static_cast<_OVKVCPBinding*>(first);
  }
  // The entry is chosen only now: a builder may have read other keys.
  return keep(keptBindings.victim(set), cls, key, kind, flush, binding);
}

id callGet(_OVKVCPBinding* binding, id object) {
  auto* get = static_cast<_OVKVCPGetBinding*>(binding);
  return reinterpret_cast<ov::GetBindingFunction>(get->_funcP)(get, ks::sel<"getValueFromObject:">(), object);
}

void callSet(_OVKVCPBinding* binding, KSObject* object, id value, KSString* key) {
  auto* set = static_cast<_OVKVCPSetBinding*>(binding);
  if (!value && set->isScalarProperty()) {
    object->unableToSetNilForKey(key);
    return;
  }
  reinterpret_cast<ov::SetBindingFunction>(set->_funcP)(set, ks::sel<"putValue:inObject:">(), value, object);
}

id read(KSObject* self, KSString* key, Kind kind) {
  if (_OVKVCPBinding* binding = bindingFor(self, key, kind)) return callGet(binding, self);
  return self->handleQueryWithUnboundKey(key);
}

void write(KSObject* self, id value, KSString* key, Kind kind) {
  if (_OVKVCPBinding* binding = bindingFor(self, key, kind))
    callSet(binding, self, value, key);
  else
    self->handleTakeValue_forUnboundKey(value, key);
}

id valueForKey(KSObject* self, SEL, KSString* key) { return read(self, key, kGet); }
id storedValueForKey(KSObject* self, SEL, KSString* key) { return read(self, key, kStoredGet); }
void takeValueForKey(KSObject* self, SEL, id value, KSString* key) { write(self, value, key, kSet); }
void takeStoredValueForKey(KSObject* self, SEL, id value, KSString* key) { write(self, value, key, kStoredSet); }

BOOL yes(Class, SEL) { return YES; }

// Empties every table that exists; bindings are rebuilt on demand.
void flushAllKeyBindings(Class, SEL) {
  initializeKVC();
  ov::HeldSpinLock held(kvcLock());
  for (KSHashTable* table : tables) KSResetHashTable(table);
  // After the reset: a thread that read the old count may still keep a
  // binding it finds now, but none kept from before the reset serves.
  keyBindingFlushes.fetch_add(1, std::memory_order_release);
}
void flushKeyBindings(KSObject* self, SEL) {
  ks::send<void>(ks::classAsObject(self->getClass()), ks::sel<"flushClassKeyBindings">());
}

// The key with its first character upper-cased by the string's own rule.
KSString* capitalized(KSString* key) {
  if (key->length() == 0) return key;
  return key->substringToIndex(1)->uppercaseString()->stringByAppendingString(key->substringFromIndex(1));
}

id handleQueryWithUnboundKey(KSObject* self, SEL, KSString* key) {
  KSString* cap = capitalized(key);
  _raiseKeyValueException(
      ks::format("[<%@ 0x%x> valueForKey:]: lookup of unknown key: '%@'.\nThis class does not have an instance "
                 "variable of the name %@ or _%@, nor a method of the name %@, _%@, get%@, or _get%@",
                 self->isa, self, key, key, key, key, key, cap, cap),
      self, key);
}

void handleTakeValueForUnboundKey(KSObject* self, SEL, id, KSString* key) {
  KSString* cap = capitalized(key);
  _raiseKeyValueException(
      ks::format("[<%@ 0x%x> takeValue:forKey:]: attempt to assign value to unknown key: '%@'.\nThis class does "
                 "not have an instance variable of the name %@ or _%@, nor a method of the name set%@, or _set%@",
                 self->isa, self, key, key, key, cap, cap),
      self, key);
}

void unableToSetNilForKey(KSObject* self, SEL, KSString* key) {
  ks::raise(KSInvalidArgumentException,
            "KeyValueCoding: Failed to assign nil to key '%@' in object of class '%s'.  If you want to handle "
            "assignments of nil to properties of C scalar types, implement 'unableToSetNilForKey:' on your OV class.",
            key, class_getName(self->isa));
}

}  // namespace

std::atomic<uint32_t> ov::keyBindingFlushes{1};

bool ov::readsKeysByBindings(Class cls) {
  return class_lookupMethod(cls, ks::sel<"valueForKey:">()) == reinterpret_cast<IMP>(valueForKey);
}
bool ov::writesKeysByBindings(Class cls) {
  return class_lookupMethod(cls, ks::sel<"takeValue:forKey:">()) == reinterpret_cast<IMP>(takeValueForKey);
}
_OVKVCPBinding* ov::readBindingFor(id object, KSString* key) { return bindingFor(object, key, kGet); }
_OVKVCPBinding* ov::writeBindingFor(id object, KSString* key) { return bindingFor(object, key, kSet); }
void ov::takeValueByBinding(_OVKVCPBinding* binding, id object, id value, KSString* key) {
  callSet(binding, ks::rootFace(object), value, key);
}

extern "C" void _raiseKeyValueException(KSString* reason, id object, KSString* key) {
  KSMutableDictionary* userInfo = KSMutableDictionary::class_()->dictionaryWithCapacity(2);
  if (object) userInfo->setObject_forKey(object, OVTargetObjectUserInfoKey);
  if (key) userInfo->setObject_forKey(key, OVUnknownUserInfoKey);
  KSException::class_()->exceptionWithName_reason_userInfo(OVUnknownKeyException, reason, userInfo)->raise();
  __builtin_unreachable();
}

KS_REGISTER_CATEGORY(KSObject, OVKeyValueCoding,
                     {ks::method<valueForKey>("valueForKey:"), ks::method<storedValueForKey>("storedValueForKey:"),
                      ks::method<takeValueForKey>("takeValue:forKey:"),
                      ks::method<takeStoredValueForKey>("takeStoredValue:forKey:"),
                      ks::method<handleQueryWithUnboundKey>("handleQueryWithUnboundKey:"),
                      ks::method<handleTakeValueForUnboundKey>("handleTakeValue:forUnboundKey:"),
                      ks::method<unableToSetNilForKey>("unableToSetNilForKey:"),
                      ks::method<flushKeyBindings>("flushKeyBindings")},
                     {ks::method<yes>("accessInstanceVariablesDirectly"), ks::method<yes>("useStoredAccessor"),
                      ks::method<flushAllKeyBindings>("flushAllKeyBindings"),
                      ks::method<flushAllKeyBindings>("flushClassKeyBindings")});
