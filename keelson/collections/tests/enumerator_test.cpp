// Tests of the enumerators: order both ways, the collection kept alive
// while the walk runs and let go with the last element, empty walks,
// allObjects of both classes, and dictionary key walks that own their list.
#include <gtest/gtest.h>

#include <vector>

#include "collection_fixtures.h"
#include "keelson/collections/KSConcreteArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/tests/objects_fixtures.h"
#include "keelson/os/KSZone.h"

namespace {

// A walk over the array's own storage, as an array hands one out.
KSIdEnumerator* walk(KSArray* array, bool reverse) {
  auto* e = KSIdEnumerator::class_()->alloc();
  e->initWithObjects_count_target_reverse_freeWhenDone(ks::concreteArray(array)->_items, array->count(), array,
                                                       reverse ? YES : NO, NO);
  return KSAutorelease(e);
}

std::vector<id> drain(KSEnumerator* e) {
  std::vector<id> seen;
  while (id object = e->nextObject()) seen.push_back(object);
  return seen;
}

}  // namespace

TEST(IdEnumerator, VisitsInOrderBothWaysThenAnswersNilForEver) {
  TestKey *a = newKey(1), *b = newKey(2), *c = newKey(3);
  KSArray* array = KSArray::class_()->arrayWithObjects(a, b, c);
  EXPECT_EQ(drain(walk(array, false)), (std::vector<id>{a, b, c}));
  KSIdEnumerator* backwards = walk(array, true);
  EXPECT_EQ(drain(backwards), (std::vector<id>{c, b, a}));
  EXPECT_EQ(backwards->nextObject(), nil);
  a->release();
  b->release();
  c->release();
}

TEST(IdEnumerator, KeepsItsCollectionAliveUntilTheLastElementIsHandedOut) {
  Counted *x = newCounted(), *y = newCounted();
  id objects[] = {x, y};
  auto* array = 
      KSArray::class_()->alloc()->initWithObjects_count(objects, 2);
  x->release();
  y->release();  // the array holds the only references now
  int deallocs = countedDeallocs;
  {
    ks::AutoreleasePool pool;
    KSIdEnumerator* e = walk(array, false);
    array->release();  // the caller is done with it; the walk is not
    EXPECT_EQ(e->nextObject(), static_cast<id>(x));
    EXPECT_EQ(countedDeallocs, deallocs);
    EXPECT_EQ(e->nextObject(), static_cast<id>(y));
    EXPECT_EQ(e->_target, nil) << "let go with the last element, not at the next ask";
    EXPECT_EQ(e->_list, nullptr);
    EXPECT_EQ(countedDeallocs, deallocs + 1) << "the array and its first element are gone";
    EXPECT_EQ(y->retainCount(), 1u) << "the last element lives on until the pool ends";
    EXPECT_EQ(e->nextObject(), nil);
  }
  EXPECT_EQ(countedDeallocs, deallocs + 2);
}

TEST(IdEnumerator, AnEmptyWalkAnswersNilAtOnceAndHoldsNothing) {
  KSArray* array = KSArray::class_()->array();
  uint32_t before = array->retainCount();
  auto* e = KSIdEnumerator::class_()->alloc();
  // An owned block with nothing in it is freed at once (the leak check sees it).
  id* block = static_cast<id*>(KSZoneMalloc(nullptr, 4 * sizeof(id)));
  e->initWithObjects_count_target_reverse_freeWhenDone(block, 0, array, NO, YES);
  EXPECT_EQ(e->_target, nil);
  EXPECT_EQ(e->_list, nullptr);
  EXPECT_EQ(array->retainCount(), before);
  EXPECT_EQ(e->nextObject(), nil);
  e->release();
}

TEST(IdEnumerator, AllObjectsAnswersWhatIsLeftAsAnImmutableArray) {
  TestKey *a = newKey(1), *b = newKey(2), *c = newKey(3);
  KSArray* array = KSArray::class_()->arrayWithObjects(a, b, c);
  KSIdEnumerator* backwards = walk(array, true);
  EXPECT_EQ(backwards->nextObject(), static_cast<id>(c));
  KSArray* rest = backwards->allObjects();
  EXPECT_EQ(rest->getClass(), Class(KSConcreteArray::class_()));
  EXPECT_TRUE(rest->isEqualToArray(KSArray::class_()->arrayWithObjects(b, a)));
  EXPECT_EQ(backwards->nextObject(), nil) << "allObjects uses the walk up";
  KSIdEnumerator* forwards = walk(array, false);
  forwards->nextObject();
  EXPECT_TRUE(forwards->allObjects()->isEqualToArray(KSArray::class_()->arrayWithObjects(b, c)));
  EXPECT_EQ(forwards->allObjects(), KSArray::class_()->array()) << "a finished walk has nothing left";

  id items[] = {a, b};
  auto* listed = ListEnumerator::class_()->alloc();
  listed->items = items;
  listed->count = 2;
  KSArray* all = listed->allObjects();
  EXPECT_EQ(all->getClass(), Class(KSConcreteMutableArray::class_()))
      << "the general allObjects answers a mutable array";
  EXPECT_TRUE(all->isEqualToArray(KSArray::class_()->arrayWithObjects(a, b)));
  listed->release();
  a->release();
  b->release();
  c->release();
}

TEST(Enumerator, NextObjectIsAbstract) {
  auto* e = KSEnumerator::class_()->alloc();
  EXPECT_EQ(raisedBy([&] { e->nextObject(); }).reason,
            "*** -nextObject cannot be sent to an abstract object of class KSEnumerator: Create a concrete instance!");
  e->release();
}
