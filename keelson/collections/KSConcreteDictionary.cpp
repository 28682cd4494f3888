// The concrete dictionaries on the hashing engine's simple dictionary. Every
// entry of a store is a key copy the dictionary owns and a value it has
// retained, so whoever empties or frees a store releases each key and value
// exactly once. Copies of whole dictionaries duplicate the store's buckets
// in one block and then take their own references, relying on a key's copy
// hashing as the key does.
#include "keelson/collections/KSConcreteDictionary.h"

#include <type_traits>

#include "keelson/collections/KSArrayBuffer.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/os/KSAllocationEvents.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSByteHash.h"
#include "keelson/text/KSByteKey.h"

extern "C" {
// No longer taken: the counts change by compare-and-swap. Kept defined for
// code that names it.
uint32_t __KSDictionaryRetainLock = 0;
}

namespace {

using ks::sel;
using Concrete = KSConcreteDictionary;  // the field view both classes share
constexpr uint32_t kPermanent = 0xFFFFFFFF;

id object(const void* word) { return static_cast<id>(const_cast<void*>(word)); }
// The hash an 8-bit library string key's hash method would answer, from its bytes.
[[gnu::always_inline]] inline uint32_t byteKeyHash(const char* bytes, uint32_t length) {
  uint32_t hash;
  if (ks::bytehash::asciiByteHash(bytes, length, &hash)) return hash;
  return KSHashCString(bytes, length);
}
// The engine's hash of a key: its hash, spread. An 8-bit library string is
// hashed here as its hash method would (the commonest key, whose send would
// cost as much as the hashing).
[[gnu::always_inline]] inline uint32_t hashOf(id key) {
  const char* bytes;
  uint32_t length;
  if (ks::byteKeyView(key, &bytes, &length)) return KSSpreadObjectHash(byteKeyHash(bytes, length));
  return KSSpreadObjectHash(ks::send<uint32_t>(key, sel<"hash">()));
}
// An 8-bit library string, the commonest key and value, is retained when
// its class's copy would do just that (ks::stockStringCopy), without the send.
// Inline: a whole dictionary's copy takes two per entry.
[[gnu::always_inline]] inline id copyIn(id object, KSZone* zone) {
  if (id copy = ks::stockStringCopy(object, zone)) return copy;
  return ks::send<id>(object, sel<"copyWithZone:">(), zone);
}

uint32_t entryCount(Concrete* self) { return self->_table ? KSSimpleDictionaryCount(self->_table) : 0; }

// Calls f(bucket) for every entry, in the engine's walk order (highest
// bucket first). Every f here sends messages, which may reach code that
// changes the store, so the walk looks at every bucket in use.
template <class F>
void forEachEntry(KSSimpleDictionary* table, F f) {
  if (table) KSSimpleDictionaryForEachEntry(table, f, /*untilCount=*/false);
}

KSSimpleDictionary* newStore(uint32_t capacity, KSZone* zone) {
  return KSCreateSimpleDictionary(capacity, _KSDictionaryAreObjectsEqual, zone);
}

// The store's comparison (_KSDictionaryAreObjectsEqual, with which every
// concrete store is made) of a stored key with key, written out so that a
// look-up inlined here makes no call through the record's function
// pointer: a stored key of the class of a byte key (probe, null for any
// other key) compares bytes without a call in between; any other pair asks
// the stored key's isEqual:.
struct KeyEquality {
  id key;
  const ks::ByteKeyProbe* probe;
  bool operator()(const void* stored) const {
    id storedKey = object(stored);
    BOOL equal;
    if (probe && storedKey && ks::byteKeyMatches(storedKey, *probe, &equal)) return equal != NO;
    return ks::send<BOOL>(storedKey, sel<"isEqual:">(), key) != NO;
  }
};

// Insertion: the key is copied into zone and the value retained; a key
// already present keeps its stored key and takes the new value, and the
// spare copy and the old value are let go. Nothing is kept when the store
// raises. The engine's insertion is written out (the look-up inline, the
// comparison above) as KSSimpleDictionaryInsert would make it.
void insertEntry(KSSimpleDictionary** table, KSZone* zone, id self, SEL cmd, id key, id value) {
  if (!key) _KSDictionaryRaiseInsertNilKeyException(_KSMethodExceptionProem(self, cmd));
  if (!value) _KSDictionaryRaiseInsertNilValueException(_KSMethodExceptionProem(self, cmd));
  id copy = copyIn(key, zone);
  if (!copy) _KSDictionaryRaiseInsertNilKeyException(_KSMethodExceptionProem(self, cmd));
  KSRetain(value);
  ks::Undo undo([&] {
    KSRelease(copy);
    KSRelease(value);
  });
  ks::ByteKeyProbe probe;
  bool byteKey = ks::byteKeyProbe(copy, &probe);
  uint32_t hash = KSSpreadObjectHash(byteKey ? byteKeyHash(probe.bytes, probe.length)
                                             : ks::send<uint32_t>(copy, sel<"hash">()));
  KSSimpleDictionaryBucket* slot;
  KSSimpleDictionaryBucket* match =
      KSSimpleDictionaryFindForInsert(*table, copy, hash, KeyEquality{copy, byteKey ? &probe : nullptr}, &slot);
  if (!match) {
    if (!KSSimpleDictionaryAddInPlace(*table, slot, copy, hash, value))
      KSSimpleDictionaryAddAt(table, slot, copy, hash, value);
    undo.dismiss();
    return;
  }
  undo.dismiss();
  id old = object(match->value);
  match->value = value;
  KSRelease(copy);
  KSRelease(old);
}

// The buckets of store that may hold entries: a linear record holds its
// entries in its first count buckets.
uint32_t bucketsInUse(KSSimpleDictionary* store) {
  uint32_t header = store->header;
  return KSSimpleHashIsHashed(header) ? _KSHashTableNBuckets2[header >> KSSimpleHashClassShift]
                                      : header & KSSimpleHashCountMask;
}

// Takes the store's own references for the byte copy store of another
// one: key copies and, per copyValues, value copies or the values
// retained, highest bucket first. Should a copy raise, the references
// taken so far are given back and the store's words cleared of the rest,
// so that the store holds nothing it does not own.
void takeReferences(KSSimpleDictionary* store, KSZone* zone, bool copyValues) {
  uint32_t buckets = bucketsInUse(store), done = buckets;
  KSSimpleDictionaryBucket* b = store->buckets;
  ks::Undo undo([&] {
    for (uint32_t i = buckets; i-- > done;)
      if (b[i].hashState & KSSimpleHashOccupied) _KSDictionaryDictRelease(nullptr, b[i].key, b[i].value);
    store->header &= ~static_cast<uint32_t>(KSSimpleHashCountMask);
  });
  for (; done > 0; done--) {
    KSSimpleDictionaryBucket& bucket = b[done - 1];
    if (!(bucket.hashState & KSSimpleHashOccupied)) continue;
    id value = copyValues ? copyIn(object(bucket.value), zone) : KSRetain(object(bucket.value));
    ks::Undo releaseValue([value] { KSRelease(value); });
    bucket.key = copyIn(object(bucket.key), zone);
    releaseValue.dismiss();
    bucket.value = value;
  }
  undo.dismiss();
}

// A copy of source's store in zone (see takeReferences); freed should a
// copy raise.
KSSimpleDictionary* copyStore(KSSimpleDictionary* source, KSZone* zone, bool copyValues) {
  KSSimpleDictionary* store = KSCopySimpleDictionary(source, zone);
  ks::Undo undo([store] { KSFreeSimpleDictionary(store); });
  takeReferences(store, zone, copyValues);
  undo.dismiss();
  return store;
}

// The most entries a store kept inside its dictionary's block is made for.
constexpr uint32_t kMostInside = 64;

// Where the store of a dictionary that keeps it inside lies.
void* storeInside(Concrete* self) { return reinterpret_cast<char*>(self) + sizeof(KSConcreteDictionary); }

// A new instance of cls in zone whose store is a copy of source's; an
// immutable one keeps a small store inside its block.
id newWithCopiedStore(Class cls, KSZone* zone, KSSimpleDictionary* source, bool copyValues) {
  if (cls == __KSConcreteDictionaryClass && KSSimpleDictionaryCount(source) <= kMostInside) {
    size_t size = KSSimpleDictionarySize(source);
    auto* copy = reinterpret_cast<Concrete*>(KSAllocateObject(cls, static_cast<uint32_t>(size), zone));
    ks::Undo freeCopy([copy] { KSDeallocateObject(copy); });
    copy->_table = KSCopySimpleDictionaryIn(storeInside(copy), source);
    copy->_storeInside = 1;
    takeReferences(copy->_table, zone, copyValues);
    freeCopy.dismiss();
    return copy;
  }
  auto* copy = reinterpret_cast<Concrete*>(KSAllocateObject(cls, 0, zone));
  ks::Undo freeCopy([copy] { KSDeallocateObject(copy); });
  copy->_table = copyStore(source, zone, copyValues);
  freeCopy.dismiss();
  return copy;
}

// ---- Primitives and equality, shared by both classes.

uint32_t count(Concrete* self, SEL) { return entryCount(self); }

// An 8-bit library string key is read once, and the probe handed to each
// comparison as its context (_KSDictionaryAreObjectsEqual). Callers mostly
// pass the very object stored as the key (an immutable string's copy is
// itself), which a linear record finds before any hashing, as the engine's
// look-up would find it first.
id objectForKey(Concrete* self, SEL, id key) {
  if (!key || !self->_table) return nil;
  KSSimpleDictionary* table = self->_table;
  if (!KSSimpleHashIsHashed(table->header))
    if (KSSimpleDictionaryBucket* bucket = KSSimpleDictionaryFindIdenticalLinear(table, key))
      return object(bucket->value);
  ks::ByteKeyProbe probe;
  KSSimpleDictionaryBucket* bucket;
  if (!ks::byteKeyProbe(key, &probe)) {
    bucket = KSSimpleDictionaryLookup(table, key, hashOf(key), nullptr);
  } else {
    // The store's own comparison (every concrete store is made with it,
    // _KSDictionaryAreObjectsEqual), written out here: the look-up is
    // inlined rather than reached through the record's function pointer,
    // and a stored key of the probe's class compares bytes without a call
    // in between.
    uint32_t hash = KSSpreadObjectHash(byteKeyHash(probe.bytes, probe.length));
    bucket = KSSimpleDictionaryFind(table, key, hash, KeyEquality{key, &probe});
  }
  return bucket ? object(bucket->value) : nil;
}

id keyEnumerator(Concrete* self, SEL) {
  uint32_t n = entryCount(self), i = 0;
  id* keys = n ? static_cast<id*>(KSZoneMalloc(nullptr, size_t(n) * sizeof(id))) : nullptr;
  if (n) KSSimpleDictionaryForEachEntry(self->_table, [&](KSSimpleDictionaryBucket& b) { keys[i++] = object(b.key); });
  auto* enumerator = KSIdEnumerator::class_()->allocWithZone(KSZoneFromPointer(self));
  return KSAutorelease(enumerator->initWithObjects_count_target_reverse_freeWhenDone(keys, n, self, NO, YES));
}

// What objectForKey: of a concrete dictionary whose store is table answers
// for key, given the hash the key's entry in another concrete store keeps:
// every concrete store hashes a key alike, so it is not hashed again.
id valueForStoredKey(KSSimpleDictionary* table, id key, uint32_t storedHash) {
  if (!table) return nil;
  ks::ByteKeyProbe probe;
  KSSimpleDictionaryBucket* bucket = ks::byteKeyProbe(key, &probe)
                                         ? KSSimpleDictionaryFind(table, key, storedHash, KeyEquality{key, &probe})
                                         : KSSimpleDictionaryLookup(table, key, storedHash, nullptr);
  return bucket ? object(bucket->value) : nil;
}

BOOL isEqualToDictionary(Concrete* self, SEL, KSDictionary* other) {
  if (!other) return NO;
  if (other == self) return YES;
  if (other->count() != entryCount(self)) return NO;
  // The rows of a page are compared with the row before whenever one is
  // set, their keys equal but not the same objects.
  KSSimpleDictionary* theirTable = ks::isConcreteDictionary(other) ? ks::concreteDictionary(other)->_table : nullptr;
  bool concrete = theirTable != nullptr;
  bool equal = true;
  forEachEntry(self->_table, [&](KSSimpleDictionaryBucket& b) {
    if (!equal) return;
    id mine = object(b.value);
    id theirs = concrete ? valueForStoredKey(theirTable, object(b.key), b.hashState & KSSimpleHashHashMask)
                         : other->objectForKey(object(b.key));
    equal = theirs && (mine == theirs || ks::send<BOOL>(mine, sel<"isEqual:">(), theirs));
  });
  return equal ? YES : NO;
}

// ---- Reference counts.

// The count changes by compare-and-swap, not under a lock: the dictionaries
// of a page are retained and released by every worker thread, and one lock
// word for all of them was a cache line the cores passed back and forth.
// All ones is permanent and never changes; a count of 0 is the last reference.
id retain(Concrete* self, SEL) {
  uint32_t count = __atomic_load_n(&self->_retainCount, __ATOMIC_RELAXED);
  while (count != kPermanent &&
         !__atomic_compare_exchange_n(&self->_retainCount, &count, count + 1, true, __ATOMIC_RELAXED,
                                      __ATOMIC_RELAXED)) {
  }
  ks::recordAllocationEvent(ks::objectRetained, ks::pointerBits(self));
  return self;
}

// The decrement releases what this thread wrote to the dictionary, and the
// last release acquires every earlier one's before it frees the dictionary.
void release(Concrete* self, SEL) {
  ks::recordAllocationEvent(ks::objectReleased, ks::pointerBits(self));
  uint32_t count = __atomic_load_n(&self->_retainCount, __ATOMIC_ACQUIRE);
  for (;;) {
    if (count == kPermanent) return;
    if (count == 0) break;
    if (__atomic_compare_exchange_n(&self->_retainCount, &count, count - 1, true, __ATOMIC_RELEASE,
                                    __ATOMIC_ACQUIRE))
      return;
  }
  self->dealloc();
}

// A permanent dictionary answers all ones, as every object that is never
// freed does.
uint32_t retainCount(Concrete* self, SEL) {
  uint32_t count = __atomic_load_n(&self->_retainCount, __ATOMIC_RELAXED);
  return count == kPermanent ? kPermanent : count + 1;
}

template <class Face>
void dealloc(Concrete* self, SEL) {
  if (self->_table) {
    // Each key, then its value, released as _KSDictionaryDictRelease does.
    auto handOver = [](const void* key, const void* value) {
      KSRelease(object(key));
      KSRelease(object(value));
    };
    // Only the immutable class has the field.
    if (std::is_same_v<Face, KSConcreteDictionary> && self->_storeInside)
      KSEmptySimpleDictionaryHandingOver(self->_table, handOver);
    else
      KSFreeSimpleDictionaryHandingOver(self->_table, handOver);
    self->_table = nullptr;
  }
  ks::sendSuper<void>(&Face::_obrt_class, self, sel<"dealloc">());
}

// ---- Copying.

id immutableCopyWithZone(Concrete* self, SEL, KSZone*) { return self->retain(); }

id immutableMutableCopyWithZone(Concrete* self, SEL, KSZone* zone) {
  if (entryCount(self) == 0) {
    id empty = ks::send<id>(KSMutableDictionary::class_(), sel<"allocWithZone:">(), static_cast<KSZone*>(nullptr));
    return ks::as<KSMutableDictionary>(empty)->initWithCapacity(0);
  }
  return newWithCopiedStore(__KSConcreteMutableDictionaryClass, zone, self->_table, false);
}

id mutableCopyWithZone(Concrete* self, SEL, KSZone* zone) {
  if (entryCount(self) == 0) {
    id empty = ks::send<id>(KSDictionary::class_(), sel<"allocWithZone:">(), static_cast<KSZone*>(nullptr));
    return ks::as<KSDictionary>(empty)->init();
  }
  return newWithCopiedStore(__KSConcreteDictionaryClass, zone, self->_table, true);
}

id mutableMutableCopyWithZone(Concrete* self, SEL, KSZone* zone) {
  return newWithCopiedStore(__KSConcreteMutableDictionaryClass, zone, self->_table, false);
}

// ---- Initializers.

id init(Concrete* self, SEL) { return self->initWithObjects_forKeys_count(nullptr, nullptr, 0); }

// Inserts the pairs in index order; a raise frees the receiver with the
// pairs inserted so far.
id insertPairs(Concrete* self, SEL cmd, const id* objects, const id* keys, uint32_t count) {
  ks::Undo freeReceiver([self] { self->dealloc(); });
  KSZone* zone = KSZoneFromPointer(self);
  for (uint32_t i = 0; i < count; i++) insertEntry(&self->_table, zone, self, cmd, keys[i], objects[i]);
  freeReceiver.dismiss();
  return self;
}

id immutableInitWithObjects(Concrete* self, SEL _cmd, const id* objects, const id* keys, uint32_t count) {
  if (count == 0) {
    self->dealloc();
    return ks::emptyDictionary()->retain();
  }
  _KSDictionaryCheckSize(self, _cmd, "count", count);
  self->_table = newStore(count, KSZoneFromPointer(self));
  return insertPairs(self, _cmd, objects, keys, count);
}

}  // namespace

namespace ks {

id newSmallDictionary(const id* objects, const id* keys, uint32_t count, KSZone* zone) {
  if (count == 0 || count > kMostInside) return nil;
  // An initializer given to the class at run time is sent instead.
  if (obrt_cacheProbeMethod(__KSConcreteDictionaryClass, sel<"initWithObjects:forKeys:count:">()) !=
      reinterpret_cast<IMP>(&immutableInitWithObjects))
    return nil;
  size_t size = KSSimpleDictionarySizeForCapacity(count);
  auto* self = reinterpret_cast<Concrete*>(
      KSAllocateObject(__KSConcreteDictionaryClass, static_cast<uint32_t>(size), zone));
  self->_table = KSInitSimpleDictionaryIn(storeInside(self), count, _KSDictionaryAreObjectsEqual);
  self->_storeInside = 1;
  return insertPairs(self, sel<"initWithObjects:forKeys:count:">(), objects, keys, count);
}

}  // namespace ks

namespace {

id mutableInitWithCapacity(Concrete* self, SEL _cmd, uint32_t capacity) {
  _KSDictionaryCheckSize(self, _cmd, "capacity", capacity);
  self->_table = newStore(capacity, KSZoneFromPointer(self));
  return self;
}

id mutableInitWithObjects(Concrete* self, SEL _cmd, const id* objects, const id* keys, uint32_t count) {
  _KSDictionaryCheckSize(self, _cmd, "count", count);
  // Back to the field view (Concrete) both concrete classes share.
  self = reinterpret_cast<Concrete*>(ks::as<KSMutableDictionary>(self)->initWithCapacity(count));
  return insertPairs(self, _cmd, objects, keys, count);
}

template <class Face>
id initWithDictionaryCopyItems(Concrete* self, SEL _cmd, KSDictionary* other, BOOL copyItems) {
  if (!other || !ks::isConcreteDictionary(other))
    return ks::sendSuper<id>(&Face::_obrt_class, self, _cmd, other, copyItems);
  Concrete* source = ks::concreteDictionary(other);
  if (entryCount(source) == 0) return self->initWithObjects_forKeys_count(nullptr, nullptr, 0);
  ks::Undo freeReceiver([self] { self->dealloc(); });
  self->_table = copyStore(source->_table, KSZoneFromPointer(self), copyItems);
  freeReceiver.dismiss();
  return self;
}

// ---- Archiving.

void encodeWithCoder(Concrete* self, SEL, KSCoder* coder) {
  int32_t n = static_cast<int32_t>(entryCount(self));
  ks::send<void>(coder, sel<"encodeValueOfObrtType:at:">(), static_cast<const char*>("i"),
                 static_cast<const void*>(&n));
  forEachEntry(self->_table, [coder](KSSimpleDictionaryBucket& b) {
    ks::send<void>(coder, sel<"encodeBycopyObject:">(), object(b.key));
    ks::send<void>(coder, sel<"encodeBycopyObject:">(), object(b.value));
  });
}

// ---- Mutation.

void setObjectForKey(Concrete* self, SEL _cmd, id value, id key) {
  insertEntry(&self->_table, KSZoneFromPointer(self), self, _cmd, key, value);
}

void removeObjectForKey(Concrete* self, SEL _cmd, id key) {
  if (!key) _KSDictionaryRaiseRemoveNilKeyException(_KSMethodExceptionProem(self, _cmd));
  if (entryCount(self) == 0) return;
  const void* storedKey = key;
  const void* storedValue = nullptr;
  if (KSSimpleDictionaryDelete(&self->_table, &storedKey, hashOf(key), &storedValue, nullptr))
    _KSDictionaryDictRelease(nullptr, storedKey, storedValue);
}

void removeAllObjects(Concrete* self, SEL) {
  if (entryCount(self)) KSResetSimpleDictionary(self->_table, _KSDictionaryDictRelease, nullptr);
}

void addEntriesFromDictionary(Concrete* self, SEL _cmd, KSDictionary* other) {
  if (!other || other == self) return;  // adding a dictionary to itself changes nothing
  if (!ks::isConcreteDictionary(other)) {
    ks::sendSuper<void>(&KSConcreteMutableDictionary::_obrt_class, self, _cmd, other);
    return;
  }
  KSZone* zone = KSZoneFromPointer(self);
  forEachEntry(ks::concreteDictionary(other)->_table, [&](KSSimpleDictionaryBucket& b) {
    insertEntry(&self->_table, zone, self, _cmd, object(b.key), object(b.value));
  });
}

}  // namespace

namespace ks {

KSDictionary* emptyDictionary() {
  if (!__KSEmptyDictionary) __KSEmptyDictionary = KSAllocateObject(KSConcreteDictionary::class_(), 0, nullptr);
  return ks::as<KSDictionary>(__KSEmptyDictionary);
}

}  // namespace ks

KS_CLASS_DEFINITION(KSConcreteDictionary, KSDictionary);
KS_REGISTER_CLASS(KSConcreteDictionary, {
        ks::method<count>("count"),
        ks::method<objectForKey>("objectForKey:"),
        ks::method<keyEnumerator>("keyEnumerator"),
        ks::method<isEqualToDictionary>("isEqualToDictionary:"),
        ks::method<retain>("retain"),
        ks::method<release>("release"),
        ks::method<retainCount>("retainCount"),
        ks::method<dealloc<KSConcreteDictionary>>("dealloc"),
        ks::method<immutableCopyWithZone>("copyWithZone:"),
        ks::method<immutableMutableCopyWithZone>("mutableCopyWithZone:"),
        ks::method<init>("init"),
        ks::method<immutableInitWithObjects>("initWithObjects:forKeys:count:"),
        ks::method<initWithDictionaryCopyItems<KSConcreteDictionary>>("initWithDictionary:copyItems:"),
        ks::method<encodeWithCoder>("encodeWithCoder:"),
    },
    {},
    {ks::ivar<&KSConcreteDictionary::_table>("_table"),
     ks::ivar<&KSConcreteDictionary::_retainCount>("_retainCount"),
     ks::ivar<&KSConcreteDictionary::_storeInside>("_storeInside")});

KS_CLASS_DEFINITION(KSConcreteMutableDictionary, KSMutableDictionary);
KS_REGISTER_CLASS(KSConcreteMutableDictionary, {
        ks::method<count>("count"),
        ks::method<objectForKey>("objectForKey:"),
        ks::method<keyEnumerator>("keyEnumerator"),
        ks::method<isEqualToDictionary>("isEqualToDictionary:"),
        ks::method<retain>("retain"),
        ks::method<release>("release"),
        ks::method<retainCount>("retainCount"),
        ks::method<dealloc<KSConcreteMutableDictionary>>("dealloc"),
        ks::method<mutableCopyWithZone>("copyWithZone:"),
        ks::method<mutableMutableCopyWithZone>("mutableCopyWithZone:"),
        ks::method<init>("init"),
        ks::method<mutableInitWithCapacity>("initWithCapacity:"),
        ks::method<mutableInitWithObjects>("initWithObjects:forKeys:count:"),
        ks::method<initWithDictionaryCopyItems<KSConcreteMutableDictionary>>("initWithDictionary:copyItems:"),
        ks::method<encodeWithCoder>("encodeWithCoder:"),
        ks::method<setObjectForKey>("setObject:forKey:"),
        ks::method<removeObjectForKey>("removeObjectForKey:"),
        ks::method<removeAllObjects>("removeAllObjects"),
        ks::method<addEntriesFromDictionary>("addEntriesFromDictionary:"),
    },
    {},
    {ks::ivar<&KSConcreteMutableDictionary::_table>("_table"),
     ks::ivar<&KSConcreteMutableDictionary::_retainCount>("_retainCount")});
