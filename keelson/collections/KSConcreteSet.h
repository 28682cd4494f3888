// The private concrete classes of the set cluster, the set enumerator, and
// what the cluster's files share about them. KSConcreteSet and
// KSConcreteMutableSet keep their members in one simple set of the hashing
// engine (the immutable one without a store while it has no members); the
// counted set keeps a simple dictionary from member to count. Every store
// holds retained members, hashed by their hash and compared by isEqual:,
// and is walked from its highest bucket down. The inline reference count
// counts references beyond the first; all ones means never freed.
#pragma once

#include "keelson/collections/KSConcreteDictionary.h"
#include "keelson/collections/KSCountedSet.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSSimpleHashing.h"
#include "keelson/objects/KSLibraryPrivate.h"

// How the store pointers appear in the classes' instance-variable records.
KS_ENCODE_STRUCT(KSSimpleSet, "{KSSimpleSet=II^?}");

struct KSConcreteSet : KSSet {
  KS_CLASS_FACE(KSConcreteSet)
  KSSimpleSet* _table;
  uint32_t _retainCount;
};

struct KSConcreteMutableSet : KSMutableSet {
  KS_CLASS_FACE(KSConcreteMutableSet)
  KSSimpleSet* _table;
  uint32_t _retainCount;
};

// Walks a concrete set's or a counted set's store, highest bucket first.
struct _KSSetEnumerator : KSEnumerator {
  KS_CLASS_FACE(_KSSetEnumerator)
  id _target;       // the set, retained while buckets remain
  void* _table;     // its KSSimpleSet, or KSSimpleDictionary for a counted set
  uint32_t _slot;   // buckets below this index remain
  BOOL _countedSet;

  _KSSetEnumerator* initWithSet(KSSet* set) {
    return ks::send<_KSSetEnumerator*>(this, ks::sel<"initWithSet:">(), set);
  }
};

extern "C" {
// Guards the inline reference counts of all concrete sets once the process
// is multithreaded.
extern uint32_t __KSSetRetainLock;

// The stores' equality: [stored isEqual: probe].
BOOL _KSSetAreObjectsEqual(void* context, const void* stored, const void* probe);
// Release a dropped member (a counted set's key).
void _KSSetSetRelease(void* context, const void* member);
void _KSSetDictRelease(void* context, const void* key, const void* value);
// "%@: attempt to insert nil", "%@: attempt to remove nil", with the prefix of receiver and selector.
[[noreturn]] void _KSSetRaiseInsertNilException(id receiver, SEL selector);
[[noreturn]] void _KSSetRaiseRemoveNilException(id receiver, SEL selector);
// A number above 0x0FFFFFFF frees receiver (the initializer's) and raises
// "%@: absurd %s: %d" with the word naming the number.
void _KSSetCheckSize(id receiver, SEL selector, int64_t number, const char* word);
}

namespace ks {

// The shared empty immutable set (made now should start-up not have made it).
KSSet* emptySet();

// The field view both concrete plain sets share: the same two fields at the
// same place, so one set of functions serves both classes.
inline KSConcreteSet* concreteSetFields(id set) { return reinterpret_cast<KSConcreteSet*>(set); }
inline bool isConcreteSet(id set) {
  return set->isa == __KSConcreteSetClass || set->isa == __KSConcreteMutableSetClass;
}

inline uint32_t hashOf(id object) { return KSSpreadObjectHash(ks::send<uint32_t>(object, ks::sel<"hash">())); }
inline id memberOf(const void* word) { return static_cast<id>(const_cast<void*>(word)); }

// Calls f(bucket) for every member of a store, highest bucket first.
template <class F>
void forEachMember(KSSimpleSet* table, F f) {
  if (!table) return;
  for (uint32_t i = KSSimpleSetNumBuckets(table); i-- > 0;)
    if (KSSimpleSetBucket* bucket = KSSimpleSetGetBucket(table, i)) f(*bucket);
}
template <class F>
void forEachEntry(KSSimpleDictionary* table, F f) {
  if (!table) return;
  for (uint32_t i = KSSimpleDictionaryNumBuckets(table); i-- > 0;)
    if (KSSimpleDictionaryBucket* bucket = KSSimpleDictionaryGetBucket(table, i)) f(*bucket);
}

// The member a bucket of either kind of store holds.
inline id memberOf(const KSSimpleSetBucket& b) { return memberOf(b.element); }
inline id memberOf(const KSSimpleDictionaryBucket& b) { return memberOf(b.key); }
inline void forEachBucket(KSSimpleSet* table, auto f) { forEachMember(table, f); }
inline void forEachBucket(KSSimpleDictionary* table, auto f) { forEachEntry(table, f); }

// The listings and tests both kinds of concrete store answer alike, in
// the store's walk order. table may be null (no members).
template <class Store>
id firstMember(Store* table) {
  id found = nil;
  forEachBucket(table, [&](auto& b) {
    if (!found) found = memberOf(b);
  });
  return found;
}
// Whether other has a member equal to some, or to every, member.
template <class Store>
bool anyMemberIn(Store* table, KSSet* other) {
  bool found = false;
  forEachBucket(table, [&](auto& b) {
    if (!found && other->member(memberOf(b))) found = true;
  });
  return found;
}
template <class Store>
bool everyMemberIn(Store* table, KSSet* other) {
  bool all = true;
  forEachBucket(table, [&](auto& b) {
    if (all && !other->member(memberOf(b))) all = false;
  });
  return all;
}
template <class Store>
void performOnMembers(Store* table, SEL selector, id argument) {
  forEachBucket(table, [&](auto& b) { ks::send<void>(memberOf(b), selector, argument); });
}
// The count members as an autoreleased array; KSArray::+array when none.
KSArray* membersArray(KSSimpleSet* table, uint32_t count);
KSArray* membersArray(KSSimpleDictionary* table, uint32_t count);

// The inline reference count of the three concrete classes, in word.
id retainSet(id set, uint32_t& word);
// Sends dealloc when the last reference goes.
void releaseSet(id set, uint32_t& word);
uint32_t setRetainCount(uint32_t& word);

// The text form: "<class: 0xaddress> (m1, m2)", each member's count after
// it as " [n]" when counts is set.
KSString* setDescription(KSSet* set, id locale, bool counts);

// A new autoreleased enumerator over set, in its zone.
KSEnumerator* newSetEnumerator(KSSet* set);

}  // namespace ks
