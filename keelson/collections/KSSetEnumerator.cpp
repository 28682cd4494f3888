// _KSSetEnumerator, the walk over a concrete set's or a counted set's store
// from its highest bucket down. While buckets remain it holds the set; the
// first nil it answers lets the set go, and every later call answers nil.
// It reads the store directly, so the set must not change meanwhile.
#include "keelson/collections/KSConcreteSet.h"
#include "keelson/os/KSZone.h"

namespace {

using ks::sel;

KSSimpleSet* plainStore(KSSet* set) {
  if (set->isKindOfClass(KSConcreteMutableSet::class_())) return ks::as<KSConcreteMutableSet>(set)->_table;
  return ks::as<KSConcreteSet>(set)->_table;
}

id initWithSet(_KSSetEnumerator* self, SEL, KSSet* set) {
  self->_slot = 0;
  self->_countedSet = set->isKindOfClass(KSCountedSet::class_());
  if (self->_countedSet) {
    KSSimpleDictionary* table = ks::as<KSCountedSet>(set)->_table;
    self->_table = table;
    if (table) self->_slot = KSSimpleDictionaryNumBuckets(table);
  } else {
    KSSimpleSet* table = plainStore(set);
    self->_table = table;
    if (table) self->_slot = KSSimpleSetNumBuckets(table);
  }
  self->_target = self->_slot ? KSRetain(static_cast<id>(set)) : nil;
  return self;
}

id nextObject(_KSSetEnumerator* self, SEL) {
  if (!self->_target) return nil;
  while (self->_slot > 0) {
    uint32_t index = --self->_slot;
    if (self->_countedSet) {
      if (auto* b = KSSimpleDictionaryGetBucket(static_cast<KSSimpleDictionary*>(self->_table), index))
        return ks::memberOf(b->key);
    } else if (auto* b = KSSimpleSetGetBucket(static_cast<KSSimpleSet*>(self->_table), index)) {
      return ks::memberOf(b->element);
    }
  }
  id target = self->_target;
  self->_target = nil;
  KSRelease(target);
  return nil;
}

void dealloc(_KSSetEnumerator* self, SEL) {
  if (self->_target) KSRelease(self->_target);
  self->_target = nil;
  ks::sendSuper<void>(&_KSSetEnumerator::_obrt_class, self, sel<"dealloc">());
}

}  // namespace

namespace ks {

KSEnumerator* newSetEnumerator(KSSet* set) {
  return KSAutorelease(_KSSetEnumerator::class_()->allocWithZone(KSZoneFromPointer(set))->initWithSet(set));
}

}  // namespace ks

KS_CLASS_DEFINITION(_KSSetEnumerator, KSEnumerator);
KS_REGISTER_CLASS(_KSSetEnumerator, {
        ks::method<initWithSet>("initWithSet:"),
        ks::method<nextObject>("nextObject"),
        ks::method<dealloc>("dealloc"),
    },
    {},
    {ks::ivar<&_KSSetEnumerator::_target>("_target"), ks::ivar<&_KSSetEnumerator::_table>("_table"),
     ks::ivar<&_KSSetEnumerator::_slot>("_slot"), ks::ivar<&_KSSetEnumerator::_countedSet>("_countedSet")});
