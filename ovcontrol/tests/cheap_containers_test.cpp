// The cheap containers: the copy-caching arrays (one immutable copy per
// state of the mutable array), the range and nil errors of the mutable
// array's primitives, the observers' cheap bag, and the flat and
// default-value dictionaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVCheapCopyArray.h"
#include "ovcontrol/OVMutableDefaultValueDictionary.h"
#include "ovcontrol/_OVCheapBag.h"
#include "made_strings.h"
#include "ovcontrol_fixtures.h"
#include "run_threads.h"

namespace cheap_containers_test {

namespace {

class CheapCopyArray : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
  KSString* a = stringOf("a");
  KSString* b = stringOf("b");
  KSString* c = stringOf("c");

  static OVCheapCopyMutableArray* newList(std::vector<id> objects) {
    return OVCheapCopyMutableArray::class_()
        ->alloc()
        ->initWithObjects_count(objects.data(), uint32_t(objects.size()))
        ->autorelease();
  }
};

TEST_F(CheapCopyArray, ShallowCopyIsSharedUntilTheArrayChanges) {
  OVCheapCopyMutableArray* list = newList({a, b});
  KSArray* first = list->shallowCopy();
  KSArray* second = list->shallowCopy();
  EXPECT_EQ(first, second);
  EXPECT_EQ(ks::rootFace(first)->retainCount(), 3u);  // the cache and two callers

  list->addObject(c);
  KSArray* third = list->shallowCopy();
  EXPECT_NE(third, first);
  EXPECT_EQ(first->count(), 2u);
  EXPECT_EQ(third->count(), 3u);
  EXPECT_EQ(third->objectAtIndex(2), c);
  // The copy is immutable and copies by reference.
  EXPECT_EQ(first->copy(), first);
  first->release();
  first->release();
  second->release();
  third->release();
}

TEST_F(CheapCopyArray, EveryChangeDropsTheCachedCopy) {
  struct Change {
    const char* name;
    std::function<void(OVCheapCopyMutableArray*, id)> apply;
  };
  const Change changes[] = {
      {"addObject:", [](OVCheapCopyMutableArray* l, id x) { l->addObject(x); }},
      {"insertObject:atIndex:", [](OVCheapCopyMutableArray* l, id x) { l->insertObject_atIndex(x, 0); }},
      {"removeLastObject", [](OVCheapCopyMutableArray* l, id) { l->removeLastObject(); }},
      {"removeObjectAtIndex:", [](OVCheapCopyMutableArray* l, id) { l->removeObjectAtIndex(0); }},
      {"replaceObjectAtIndex:withObject:",
       [](OVCheapCopyMutableArray* l, id x) { l->replaceObjectAtIndex_withObject(1, x); }},
      {"removeAllObjects", [](OVCheapCopyMutableArray* l, id) { l->removeAllObjects(); }},
      {"exchangeObjectAtIndex:withObjectAtIndex:",
       [](OVCheapCopyMutableArray* l, id) { l->exchangeObjectAtIndex_withObjectAtIndex(0, 1); }},
      {"addObjectsFromArray:",
       [](OVCheapCopyMutableArray* l, id x) { l->addObjectsFromArray(KSArray::class_()->arrayWithObjects(x, x)); }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    OVCheapCopyMutableArray* list = newList({a, b});
    KSArray* before = list->shallowCopy();
    change.apply(list, c);
    KSArray* after = list->shallowCopy();
    EXPECT_NE(before, after);
    EXPECT_EQ(before->count(), 2u);
    EXPECT_EQ(before->objectAtIndex(0), a);
    EXPECT_EQ(before->objectAtIndex(1), b);
    EXPECT_TRUE(after->isEqualToArray(list));
    before->release();
    after->release();
  }
  // Replacing an element by itself changes nothing, the cache included.
  OVCheapCopyMutableArray* list = newList({a, b});
  KSArray* before = list->shallowCopy();
  list->replaceObjectAtIndex_withObject(0, a);
  KSArray* after = list->shallowCopy();
  EXPECT_EQ(before, after);
  before->release();
  after->release();
}

TEST_F(CheapCopyArray, BufferStartsAtFourAndDoubles) {
  OVCheapCopyMutableArray* list = OVCheapCopyMutableArray::class_()->alloc()->initWithCapacity(0)->autorelease();
  EXPECT_EQ(list->_realArray, nullptr);
  for (int i = 0; i < 4; i++) list->addObject(a);
  EXPECT_EQ(list->_maxCount, 4u);
  list->addObject(b);
  EXPECT_EQ(list->_maxCount, 8u);
  EXPECT_EQ(list->count(), 5u);
  EXPECT_EQ(list->objectAtIndex(4), b);
}

// An added array's elements go in behind the current ones, each retained,
// with the buffer grown once to fit (doubling a full one); adding nothing
// keeps the cached copy.
TEST_F(CheapCopyArray, AddingAnArrayGrowsOnceAndRetainsEach) {
  id d = KSObject::class_()->new_()->autorelease();  // counted in place, unlike a constant
  struct Case {
    const char* name;
    std::vector<id> start;
    std::vector<id> added;
    bool addSelf;
    uint32_t maxCount;
  };
  const Case cases[] = {
      {"into an empty buffer", {}, {a, b, c, d, a}, false, 5},
      {"into a small one", {}, {a}, false, 4},
      {"past a full one", {a, b}, {c, d, a, b, c, d, a}, false, 16},
      {"itself", {a, b}, {}, true, 4},
      {"nothing", {a, b}, {}, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OVCheapCopyMutableArray* list = newList(c.start);
    KSArray* before = list->shallowCopy();
    KSArray* added = c.addSelf ? list : KSArray::class_()->arrayWithObjects_count(c.added.data(), uint32_t(c.added.size()));
    std::vector<id> expected = c.start;
    for (uint32_t i = 0, n = added->count(); i < n; i++) expected.push_back(added->objectAtIndex(i));
    uint32_t held = ks::rootFace(d)->retainCount();
    uint32_t adds = uint32_t(std::count(expected.begin(), expected.end(), static_cast<id>(d))) -
                    uint32_t(std::count(c.start.begin(), c.start.end(), static_cast<id>(d)));
    list->addObjectsFromArray(added);
    ASSERT_EQ(list->count(), expected.size());
    for (uint32_t i = 0; i < expected.size(); i++) EXPECT_EQ(list->objectAtIndex(i), expected[i]) << i;
    EXPECT_EQ(list->_maxCount, c.maxCount);
    EXPECT_EQ(ks::rootFace(d)->retainCount(), held + adds);
    KSArray* after = list->shallowCopy();
    EXPECT_EQ(before == after, expected.size() == c.start.size());
    before->release();
    after->release();
  }
  OVCheapCopyMutableArray* list = newList({a});
  list->addObjectsFromArray(nullptr);
  EXPECT_EQ(list->count(), 1u);
}

TEST_F(CheapCopyArray, InsertingAndSearching) {
  OVCheapCopyMutableArray* list = newList({a, b});
  list->insertObject_atIndex(c, 2);  // at the count: appends
  EXPECT_EQ(list->objectAtIndex(2), c);
  list->insertObject_atIndex(c, 0);
  EXPECT_EQ(list->count(), 4u);
  EXPECT_EQ(list->objectAtIndex(0), c);
  EXPECT_EQ(list->objectAtIndex(1), a);
  // Present twice: the higher index; absent: the not-found index.
  EXPECT_EQ(list->indexOfObjectIdenticalTo(c), 3u);
  EXPECT_EQ(list->indexOfObjectIdenticalTo(stringOf("c")), uint32_t(KSNotFound));
  // Equal but distinct objects are found too, in both classes.
  EXPECT_TRUE(list->containsObject(stringOf("b")));
  EXPECT_FALSE(list->containsObject(stringOf("z")));
  KSArray* copy = list->shallowCopy();
  EXPECT_TRUE(copy->containsObject(stringOf("b")));
  EXPECT_FALSE(copy->containsObject(stringOf("z")));
  copy->release();
}

TEST_F(CheapCopyArray, BadIndicesAndNilRaiseAndChangeNothing) {
  struct Case {
    const char* operation;
    std::function<void(OVCheapCopyMutableArray*)> apply;
    const char* name;
    const char* reasonEnd;
  };
  KSString* x = c;
  const Case cases[] = {
      {"objectAtIndex: 2", [](OVCheapCopyMutableArray* l) { l->objectAtIndex(2); }, "KSRangeException",
       "index (2) beyond bounds (2)"},
      {"insertObject:atIndex: 3", [x](OVCheapCopyMutableArray* l) { l->insertObject_atIndex(x, 3); },
       "KSRangeException", "index (3) beyond bounds (3)"},
      {"removeObjectAtIndex: 2", [](OVCheapCopyMutableArray* l) { l->removeObjectAtIndex(2); }, "KSRangeException",
       "index (2) beyond bounds (2)"},
      {"replaceObjectAtIndex: 2", [x](OVCheapCopyMutableArray* l) { l->replaceObjectAtIndex_withObject(2, x); },
       "KSRangeException", "index (2) beyond bounds (2)"},
      {"exchange 0 with 2", [](OVCheapCopyMutableArray* l) { l->exchangeObjectAtIndex_withObjectAtIndex(0, 2); },
       "KSRangeException", "index (2) beyond bounds (2)"},
      {"exchange 5 with 0", [](OVCheapCopyMutableArray* l) { l->exchangeObjectAtIndex_withObjectAtIndex(5, 0); },
       "KSRangeException", "index (5) beyond bounds (2)"},
      {"addObject: nil", [](OVCheapCopyMutableArray* l) { l->addObject(nil); }, "KSInvalidArgumentException",
       "attempt to insert nil object"},
      {"insertObject: nil", [](OVCheapCopyMutableArray* l) { l->insertObject_atIndex(nil, 0); },
       "KSInvalidArgumentException", "attempt to insert nil object"},
      {"replace with nil", [](OVCheapCopyMutableArray* l) { l->replaceObjectAtIndex_withObject(0, nil); },
       "KSInvalidArgumentException", "attempt to insert nil object"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.operation);
    OVCheapCopyMutableArray* list = newList({a, b});
    KSArray* before = list->shallowCopy();
    Raised raised = raisedBy([&] { test.apply(list); });
    EXPECT_EQ(raised.name, test.name);
    EXPECT_TRUE(raised.reason.ends_with(test.reasonEnd)) << raised.reason;
    EXPECT_EQ(list->count(), 2u);
    EXPECT_EQ(list->objectAtIndex(0), a);
    EXPECT_EQ(list->objectAtIndex(1), b);
    KSArray* after = list->shallowCopy();
    EXPECT_EQ(before, after);  // nothing changed, so the cached copy stands
    before->release();
    after->release();
  }
  // Removing the last object of an empty array raises rather than wrap the count.
  OVCheapCopyMutableArray* empty = newList({});
  Raised raised = raisedBy([&] { empty->removeLastObject(); });
  EXPECT_EQ(raised.name, "KSRangeException");
  EXPECT_EQ(empty->count(), 0u);
}

TEST_F(CheapCopyArray, ElementsAreRetainedWhileHeld) {
  KSString* element = KSString::class_()->alloc()->initWithUTF8String("held");
  OVCheapCopyMutableArray* list = newList({element});
  uint32_t alone = ks::rootFace(element)->retainCount();
  KSArray* copy = list->shallowCopy();
  EXPECT_EQ(ks::rootFace(element)->retainCount(), alone + 1);
  list->removeAllObjects();
  EXPECT_EQ(ks::rootFace(element)->retainCount(), alone);
  copy->release();
  EXPECT_EQ(ks::rootFace(element)->retainCount(), alone - 1);
  element->release();
}

// One cached copy is shared by snapshots that different threads hold and
// drop; its own count must come back to where it was.
TEST_F(CheapCopyArray, OneCopyRetainedAndReleasedFromFourThreads) {
  OVCheapCopyMutableArray* list = newList({a, b});
  KSArray* copy = list->shallowCopy();
  runOnThreads(4, [copy](int) {
    for (int i = 0; i < 2000; i++) {
      KSArray* held = copy->retain();
      if (i % 7 == 0) held->autorelease();
      else held->release();
    }
  });
  EXPECT_EQ(ks::rootFace(copy)->retainCount(), 2u);  // the cache and this test
  copy->release();
}

// ---- The cheap bag.

struct Slots {
  std::vector<id> members;
};
Slots slotsOf(_OVCheapBag* bag) { return {std::vector<id>(bag->_members, bag->_members + bag->_len)}; }

TEST(CheapBag, GrowsByReplacementAndReusesEmptySlots) {
  ks::AutoreleasePool pool;
  id a = stringOf("a"), b = stringOf("b"), c = stringOf("c"), d = stringOf("d");
  _OVCheapBag* bag = _OVCheapBag::class_()->newBagWithObject_object(a, b);
  EXPECT_EQ(bag->newBagByAddingObject(a), bag);  // already a member
  EXPECT_EQ(bag->count(), 2u);

  _OVCheapBag* grown = bag->newBagByAddingObject(c);
  ASSERT_NE(grown, bag);
  EXPECT_EQ(slotsOf(bag).members, (std::vector<id>{a, b}));  // the old bag is unchanged
  EXPECT_EQ(slotsOf(grown).members, (std::vector<id>{a, b, c, nil}));
  bag->release();

  grown->removeObject(a);
  EXPECT_EQ(grown->count(), 2u);
  EXPECT_FALSE(grown->containsObjectIdenticalTo(a));
  // The last empty slot takes the next member.
  EXPECT_EQ(grown->newBagByAddingObject(d), grown);
  EXPECT_EQ(slotsOf(grown).members, (std::vector<id>{nil, b, c, d}));
  EXPECT_EQ(grown->newBagByAddingObject(a), grown);
  EXPECT_EQ(slotsOf(grown).members, (std::vector<id>{a, b, c, d}));
  EXPECT_TRUE(grown->array()->isEqualToArray(KSArray::class_()->arrayWithObjects(a, b, c, d)));
  EXPECT_EQ(text(ks::rootFace(grown)->description()), text(grown->array()->description()));
  grown->release();
}

TEST(CheapBag, MemberOfClassAnswersAKindOfTheClass) {
  ks::AutoreleasePool pool;
  id number = KSNumber::class_()->numberWithInt(3);
  id text = stringOf("x");
  _OVCheapBag* bag = _OVCheapBag::class_()->newBagWithObject_object(number, text);
  EXPECT_EQ(bag->memberOfClass(KSString::class_()), text);  // a subclass instance
  EXPECT_EQ(bag->memberOfClass(KSNumber::class_()), number);
  EXPECT_EQ(bag->memberOfClass(KSArray::class_()), nil);
  // A copy shares the members without retaining them.
  uint32_t held = ks::rootFace(text)->retainCount();
  _OVCheapBag* copy = ks::asUnchecked<_OVCheapBag>(ks::rootFace(bag)->copy());
  EXPECT_EQ(slotsOf(copy).members, slotsOf(bag).members);
  EXPECT_EQ(ks::rootFace(text)->retainCount(), held);
  copy->release();
  bag->release();
}

// ---- Flat and default-value dictionaries.

TEST(FlatDictionary, KeyPathsStayWhole) {
  ks::AutoreleasePool pool;
  OVFlatMutableDictionary* flat = OVFlatMutableDictionary::class_()->new_()->autorelease();
  id one = KSNumber::class_()->numberWithInt(1);
  flat->takeValue_forKeyPath(one, ks::str<"a.b">());
  EXPECT_EQ(flat->count(), 1u);
  EXPECT_EQ(flat->objectForKey(ks::str<"a.b">()), one);
  EXPECT_EQ(flat->objectForKey(ks::str<"a">()), nil);
  EXPECT_EQ(flat->valueForKeyPath(ks::str<"a.b">()), one);
  EXPECT_EQ(flat->validateTakeValue_forKeyPath(one, ks::str<"c.d">()), one);
  EXPECT_EQ(flat->objectForKey(ks::str<"c.d">()), one);
  flat->takeValue_forKeyPath(nil, ks::str<"a.b">());
  EXPECT_EQ(flat->count(), 1u);
  EXPECT_EQ(flat->objectForKey(ks::str<"a.b">()), nil);
}

TEST(FlatDictionary, DefaultValueAnswersAbsentKeysWithoutStoring) {
  ks::AutoreleasePool pool;
  OVMutableDefaultValueDictionary* values = OVMutableDefaultValueDictionary::class_()->new_()->autorelease();
  id zero = KSNumber::class_()->numberWithInt(0);
  values->setDefaultValue(zero);
  EXPECT_EQ(values->defaultValue(), zero);
  EXPECT_EQ(values->objectForKey(ks::str<"missing">()), zero);
  EXPECT_EQ(values->valueForKey(ks::str<"other">()), zero);
  EXPECT_EQ(values->valueForKeyPath(ks::str<"x.y">()), zero);
  EXPECT_EQ(values->count(), 0u);
  id seven = KSNumber::class_()->numberWithInt(7);
  values->setObject_forKey(seven, ks::str<"set">());
  EXPECT_EQ(values->count(), 1u);
  EXPECT_EQ(values->objectForKey(ks::str<"set">()), seven);
  EXPECT_EQ(values->allKeys()->count(), 1u);
}

}  // namespace

}  // namespace cheap_containers_test
