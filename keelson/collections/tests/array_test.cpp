// Tests of the array cluster: the shared empty array, the inline reference
// count and its move into the side table, initializers that fail part way,
// storage growth, bounds and size raises with their reasons, edits,
// copying, equality, subclasses outside the cluster, and archiving.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "collection_fixtures.h"
#include "keelson/collections/KSConcreteArray.h"
#include "keelson/objects/KSExtraRefCount.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/tests/objects_fixtures.h"
#include "keelson/objects/tests/objects_test_support.h"

namespace {

using namespace ks::arrayinfo;

KSArray* arrayOf(std::vector<id> objects) {
  return KSArray::class_()->arrayWithObjects_count(objects.data(), static_cast<uint32_t>(objects.size()));
}

KSMutableArray* mutableArray(uint32_t capacity = 0) {
  return KSMutableArray::class_()->arrayWithCapacity(capacity);
}

KSArray* newArray(Class cls, const id* objects, uint32_t count) {
  return ks::asClass<KSArray>(cls)->alloc()->initWithObjects_count(objects, count);
}

KSConcreteMutableArray* storage(KSMutableArray* array) { return ks::as<KSConcreteMutableArray>(array); }

// A few Counted objects, released when the test ends.
struct Objects {
  std::vector<Counted*> list;
  explicit Objects(int n) {
    for (int i = 0; i < n; i++) list.push_back(newCounted());
  }
  ~Objects() {
    for (Counted* c : list) c->release();
  }
  id operator[](int i) const { return list[i]; }
};

// An array class of the test's own that defines no primitive at all.
struct BareArray : KSMutableArray {
  KS_CLASS_FACE(BareArray)
};

}  // namespace

KS_CLASS_DEFINITION(BareArray, KSMutableArray);
static ks::ClassRegistration<BareArray> bareArrayRegistration({});

TEST(ArrayEmpty, EveryEmptyImmutableResultIsTheSharedInstance) {
  id shared = __KSEmptyArray;
  ASSERT_NE(shared, nil);
  KSMutableArray* emptyMutable = mutableArray();
  // Each answer is the shared instance; +array hands it out without a
  // reference, the others with one (autoreleased, or the caller's own).
  struct Case {
    const char* how;
    std::function<id()> make;
    bool owned;  // the reference is the caller's to release
  } cases[] = {
      {"+arrayWithObjects:count: of none", [] { return static_cast<id>(arrayOf({})); }, false},
      {"+arrayWithObjects: of nil", [] { return static_cast<id>(KSArray::class_()->arrayWithObjects(nil)); }, false},
      {"+arrayWithArray: of an empty mutable array",
       [&] { return static_cast<id>(KSArray::class_()->arrayWithArray(emptyMutable)); }, false},
      {"alloc, initWithObjects:count: of none", [] { return static_cast<id>(newArray(KSArray::class_(), nullptr, 0)); },
       true},
      {"alloc, init", [] { return KSArray::class_()->alloc()->init(); }, true},
      {"copy of an empty mutable array", [&] { return emptyMutable->copy(); }, true},
      {"decoded empty array", [] { return archiveRoundTrip(KSArray::class_()->array()); }, true},
  };
  auto count = [shared] { return ks::as<KSObject>(shared)->retainCount(); };
  uint32_t before = count();
  EXPECT_EQ(static_cast<id>(KSArray::class_()->array()), shared);
  EXPECT_EQ(count(), before) << "+array neither retains nor autoreleases";
  for (const Case& c : cases) {
    before = count();
    id answer = c.make();
    EXPECT_EQ(answer, shared) << c.how;
    EXPECT_EQ(count(), before + 1) << c.how;
    if (c.owned) KSRelease(answer);
  }
  EXPECT_NE(static_cast<id>(KSMutableArray::class_()->array()), shared) << "an empty mutable array is its own";
}

TEST(ArrayRetain, SixteenthRetainSpillsIntoTheSideTableAndComesBack) {
  Counted* element = newCounted();
  id objects[] = {element};
  KSArray* array = newArray(KSArray::class_(), objects, 1);
  element->release();  // the array holds the only reference now
  auto* header = &ks::as<KSConcreteArray>(array)->_info;
  int deallocs = countedDeallocs;

  for (int i = 0; i < 15; i++) array->retain();
  EXPECT_EQ(array->retainCount(), 16u);
  EXPECT_EQ(*header & spilled, 0u);
  array->retain();  // the 16th
  EXPECT_EQ(array->retainCount(), 17u);
  EXPECT_EQ(*header & (spilled | refMask), spilled) << "bit 27 set, inline count 0";
  EXPECT_EQ(KSExtraRefCount(array), 0u) << "the first unit of sixteen is the flag itself";
  for (int i = 0; i < 16; i++) array->retain();  // the 32nd moves a second unit
  EXPECT_EQ(array->retainCount(), 33u);
  EXPECT_EQ(KSExtraRefCount(array), 1u);
  EXPECT_EQ(*header & countMask, 1u) << "the element count is untouched";

  for (int expected = 32; expected >= 1; expected--) {
    array->release();
    ASSERT_EQ(array->retainCount(), uint32_t(expected));
  }
  EXPECT_EQ(*header & (spilled | refMask), 0u);
  EXPECT_EQ(KSExtraRefCount(array), 0u);
  EXPECT_EQ(countedDeallocs, deallocs) << "32 releases after 32 retains free nothing";
  array->release();
  EXPECT_EQ(countedDeallocs, deallocs + 1) << "the last release frees the array and its element";
}

TEST(ArrayRetain, CountsChangedFromSeveralThreadsAddUp) {
  KSArray* array = newArray(KSMutableArray::class_(), nullptr, 0);
  // 2 000 references pass through the side table in units of sixteen.
  retainFromThreads(array, 4, 1000);
  EXPECT_EQ(array->retainCount(), 1u + 2000);
  for (int i = 0; i < 2000; i++) array->release();
  EXPECT_EQ(array->retainCount(), 1u);
  EXPECT_EQ(KSExtraRefCount(array), 0u);
  array->release();
}

TEST(ArrayRetain, EditsOnOneThreadWhileAnotherThreadRetains) {
  // The count and the references share the header word: neither kind of
  // update may lose the other.
  KSMutableArray* array = KSMutableArray::class_()->arrayWithCapacity(4);
  array->retain();
  TestKey* key = newKey(1);
  std::atomic<bool> editing{true};
  onThreads(
      1,
      [&](int) {
        while (editing.load()) {
          array->retain();
          array->release();
        }
      },
      [&] {
        for (int i = 0; i < 20000; i++) {
          array->addObject(key);
          array->addObject(key);
          array->removeLastObject();
        }
        editing.store(false);
      });
  EXPECT_EQ(array->count(), 20000u);
  EXPECT_EQ(array->retainCount(), 2u);
  array->removeAllObjects();
  array->release();
  key->release();
}

TEST(ArrayInit, NilAtIndexTwoReleasesTheTwoRetainedAndRaises) {
  Objects o(3);
  id objects[] = {o[0], o[1], nil, o[2]};
  for (Class cls : {Class(KSArray::class_()), Class(KSMutableArray::class_())}) {
    Raised r = raisedBy([&] { newArray(cls, objects, 4); });
    std::string concrete = cls == Class(KSArray::class_()) ? "KSConcreteArray" : "KSConcreteMutableArray";
    EXPECT_EQ(r.name, "KSInvalidArgumentException");
    EXPECT_EQ(r.reason, "*** -[" + concrete + " initWithObjects:count:]: attempt to insert nil");
    for (int i = 0; i < 3; i++) EXPECT_EQ(ks::as<KSObject>(o[i])->retainCount(), 1u) << concrete;
  }
}

TEST(ArrayInit, AbsurdSizesAndNilObjectsRaiseWithTheMethodPrefix) {
  id dummy = nil;
  TestCoder* coder = newCoder();
  coder->tape->push_back({'i', -1, nil});
  struct Case {
    std::function<void()> block;
    const char* reason;
  } cases[] = {
      {[&] { newArray(KSArray::class_(), &dummy, 1u << 27); },
       "*** -[KSConcreteArray initWithObjects:count:]: absurd count: 134217728"},
      {[&] { newArray(KSMutableArray::class_(), &dummy, 1u << 27); },
       "*** -[KSConcreteMutableArray initWithObjects:count:]: absurd count: 134217728"},
      {[] { KSMutableArray::class_()->alloc()->initWithCapacity(1u << 27); },
       "*** -[KSConcreteMutableArray initWithCapacity:]: absurd capacity: 134217728"},
      {[&] {
         KSArray::class_()->alloc()->initWithCoder(reinterpret_cast<KSCoder*>(coder));  // no coder face yet
       },
       "*** -[KSConcreteArray initWithCoder:]: absurd count: -1"},
      {[] { KSArray::class_()->arrayWithObject(nil); }, "*** +[KSArray arrayWithObject:]: attempt to insert nil"},
  };
  for (const Case& c : cases) {
    coder->position = 0;
    Raised r = raisedBy(c.block);
    EXPECT_EQ(r.name, "KSInvalidArgumentException");
    EXPECT_EQ(r.reason, c.reason);
  }
  freeCoder(coder);
}

TEST(MutableArray, CapacityStartsAtFourAndDoubles) {
  Objects o(1);
  KSMutableArray* array = mutableArray(0);
  EXPECT_EQ(storage(array)->_size, 4u);
  EXPECT_EQ(storage(array)->_items, nullptr) << "no storage before the first addition";
  // After each addition: the count so far and the capacity.
  const uint32_t sizes[] = {4, 4, 4, 4, 8, 8, 8, 8, 16};
  for (uint32_t n = 1; n <= 9; n++) {
    array->addObject(o[0]);
    EXPECT_EQ(storage(array)->_size, sizes[n - 1]) << "after " << n << " additions";
  }
  array->removeAllObjects();
  EXPECT_EQ(storage(array)->_size, 16u) << "the storage never shrinks";
  id many[40];
  for (id& m : many) m = o[0];
  array->addObjectsFromArray(arrayOf(std::vector<id>(many, many + 40)));
  EXPECT_EQ(storage(array)->_size, 40u) << "the larger of twice 16 and 40";
  EXPECT_EQ(array->count(), 40u);

  KSMutableArray* sized = mutableArray(10);
  sized->addObject(o[0]);
  EXPECT_EQ(storage(sized)->_size, 10u);
  KSMutableArray* filled = KSMutableArray::class_()->arrayWithObjects(o[0], o[0]);
  EXPECT_NE(storage(filled)->_items, nullptr);
  EXPECT_EQ(storage(filled)->_size, 4u) << "initWithObjects:count: allocates at once, at least 4";
}

TEST(MutableArray, BoundsRaisesNameTheIndexAndTheBoundAndChangeNothing) {
  Objects o(4);
  KSMutableArray* array =
      KSMutableArray::class_()->arrayWithObjects(o[0], o[1], o[2]);
  KSMutableArray* empty = mutableArray();
  id out[4];
  const std::string prefix = "*** -[KSConcreteMutableArray ";
  struct Case {
    std::function<void()> block;
    std::string reason;
  } cases[] = {
      {[&] { array->objectAtIndex(3); }, "objectAtIndex:]: index (3) beyond bounds (3)"},
      {[&] { array->insertObject_atIndex(o[3], 4); }, "insertObject:atIndex:]: index (4) beyond bounds (4)"},
      {[&] { array->replaceObjectAtIndex_withObject(3, o[3]); },
       "replaceObjectAtIndex:withObject:]: index (3) beyond bounds (3)"},
      {[&] { array->removeObjectAtIndex(3); }, "removeObjectAtIndex:]: index (3) beyond bounds (3)"},
      {[&] { empty->removeLastObject(); }, "removeLastObject]: index (0) beyond bounds (0)"},
      {[&] { array->getObjects_range(out, KSRange{2, 2}); }, "getObjects:range:]: index (3) beyond bounds (3)"},
      // The end of this range is past 2^32; computed in 32 bits it would be 1, inside the array.
      {[&] { array->getObjects_range(out, KSRange{0xFFFFFFFF, 2}); },
       "getObjects:range:]: index (4294967296) beyond bounds (3)"},
  };
  for (const Case& c : cases) {
    Raised r = raisedBy(c.block);
    EXPECT_EQ(r.name, "KSRangeException");
    EXPECT_EQ(r.reason, prefix + c.reason);
  }
  EXPECT_EQ(array->count(), 3u);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(array->objectAtIndex(i), o[i]);
    EXPECT_EQ(ks::as<KSObject>(o[i])->retainCount(), 2u);
  }
  for (auto block : std::vector<std::function<void()>>{[&] { array->addObject(nil); },
                                                      [&] { array->insertObject_atIndex(nil, 0); },
                                                      [&] { array->replaceObjectAtIndex_withObject(0, nil); }})
    EXPECT_NE(raisedBy(block).reason.find("]: attempt to insert nil"), std::string::npos);
  EXPECT_EQ(array->count(), 3u);
}

TEST(MutableArray, EditsKeepOrderAndEachElementRetainedOnce) {
  Objects o(4);
  KSMutableArray* array = mutableArray();
  auto order = [&] {
    std::string s;
    for (uint32_t i = 0; i < array->count(); i++)
      for (int k = 0; k < 4; k++)
        if (array->objectAtIndex(i) == o[k]) s += char('a' + k);
    return s;
  };
  auto count = [&](int k) { return ks::as<KSObject>(o[k])->retainCount(); };
  array->addObject(o[1]);
  array->insertObject_atIndex(o[2], 1);  // at the count: appends
  array->insertObject_atIndex(o[0], 0);
  EXPECT_EQ(order(), "abc");
  array->replaceObjectAtIndex_withObject(1, o[1]);  // the same object: nothing changes
  EXPECT_EQ(count(1), 2u);
  array->replaceObjectAtIndex_withObject(1, o[3]);
  EXPECT_EQ(order(), "adc");
  EXPECT_EQ(count(1), 1u);
  EXPECT_EQ(count(3), 2u);
  array->removeObjectAtIndex(0);
  EXPECT_EQ(order(), "dc");
  EXPECT_EQ(count(0), 1u);
  EXPECT_EQ(array->lastObject(), o[2]);
  array->removeLastObject();
  EXPECT_EQ(order(), "d");
  EXPECT_EQ(count(2), 1u);
  array->removeAllObjects();
  EXPECT_EQ(array->count(), 0u);
  EXPECT_EQ(array->lastObject(), nil);
  EXPECT_EQ(count(3), 1u);
}

TEST(MutableArray, SettingOrAddingItselfKeepsItsElements) {
  Objects o(2);
  KSMutableArray* array = KSMutableArray::class_()->arrayWithObjects(o[0], o[1]);
  array->setArray(array);
  ASSERT_EQ(array->count(), 2u);
  EXPECT_EQ(array->objectAtIndex(1), o[1]);
  array->addObjectsFromArray(array);
  ASSERT_EQ(array->count(), 4u);
  EXPECT_EQ(array->objectAtIndex(2), o[0]);
  EXPECT_EQ(array->objectAtIndex(3), o[1]);
  EXPECT_EQ(ks::as<KSObject>(o[0])->retainCount(), 3u);
  array->setArray(arrayOf({o[1]}));
  EXPECT_EQ(array->count(), 1u);
  EXPECT_EQ(ks::as<KSObject>(o[0])->retainCount(), 1u);
}

// The header word holds at most 2^27-1 elements; one more would carry into
// the reference-count bits.
TEST(MutableArray, RefusesToGrowPastTheLargestCountItsHeaderHolds) {
  Objects o(1);
  KSMutableArray* array = KSMutableArray::class_()->arrayWithObjects(o[0]);
  ListArray* huge = newListArray(nullptr, 0);
  huge->claimedCount = countMask;
  Raised r = raisedBy([&] { array->addObjectsFromArray(huge); });
  EXPECT_EQ(r.name, "KSInvalidArgumentException");
  EXPECT_EQ(r.reason, "*** -[KSConcreteMutableArray addObjectsFromArray:]: absurd count: 134217728");
  EXPECT_EQ(array->count(), 1u);
  huge->release();

  // A full header, made by hand: adding or inserting one more raises and
  // leaves the reference bits as they were.
  array->retain();
  ks::setConcreteCount(array, countMask);
  for (auto block : std::vector<std::function<void()>>{[&] { array->addObject(o[0]); },
                                                      [&] { array->insertObject_atIndex(o[0], 0); }})
    EXPECT_NE(raisedBy(block).reason.find("absurd count: 134217728"), std::string::npos);
  EXPECT_EQ(storage(array)->_info & ~countMask, refUnit) << "one extra reference, nothing spilled";
  ks::setConcreteCount(array, 1);
  EXPECT_EQ(array->retainCount(), 2u);
  array->release();
}

TEST(ArrayCopy, ImmutableCopiesShareMutableCopiesCopyTheirElements) {
  TestKey* mutableKey = newKey(7, true);
  KSArray* immutable = arrayOf({mutableKey});
  id copied = immutable->copy();
  EXPECT_EQ(copied, static_cast<id>(immutable)) << "an immutable concrete array copies by retaining";
  KSRelease(copied);

  KSMutableArray* array = mutableArray();
  array->addObject(mutableKey);
  auto* copy = array->copy();
  EXPECT_EQ(copy->getClass(), Class(KSConcreteArray::class_()));
  id element = copy->objectAtIndex(0);
  EXPECT_NE(element, static_cast<id>(mutableKey)) << "each element was sent copyWithZone:";
  EXPECT_FALSE(ks::as<TestKey>(element)->isMutable);
  EXPECT_TRUE(copy->isEqual(array));
  auto* mutableCopy = copy->mutableCopy();
  EXPECT_EQ(mutableCopy->getClass(), Class(KSConcreteMutableArray::class_()));
  EXPECT_EQ(mutableCopy->objectAtIndex(0), element) << "a mutable copy holds the same elements";
  EXPECT_EQ(ks::as<KSObject>(element)->retainCount(), 2u);
  mutableCopy->release();
  copy->release();
  mutableKey->release();
}

TEST(ArrayEquality, ElementsInOrderMatterAndTheHashIsTheCount) {
  Objects o(2);
  TestKey *one = newKey(1), *sameValue = newKey(1);
  id pair[] = {o[0], o[1]};
  ListArray* listed = newListArray(pair, 2);
  struct Case {
    KSArray* a;
    id b;
    bool equal;
  } cases[] = {
      {arrayOf({o[0], o[1]}), arrayOf({o[1], o[0]}), false},
      {arrayOf({o[0], o[1]}), KSMutableArray::class_()->arrayWithObjects(o[0], o[1]), true},
      {arrayOf({o[0], o[1]}), listed, true},
      {listed, arrayOf({o[0], o[1]}), true},
      {arrayOf({one}), arrayOf({sameValue}), true},
      {arrayOf({o[0]}), arrayOf({o[0], o[1]}), false},
      {arrayOf({o[0]}), o[0], false},
      {arrayOf({o[0]}), nil, false},
      {arrayOf({}), KSMutableArray::class_()->array(), true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.a->isEqual(c.b), c.equal ? YES : NO);
  EXPECT_EQ(cases[0].a->hash(), ks::as<KSObject>(cases[0].b)->hash());
  EXPECT_EQ(cases[0].a->hash(), 2u);
  listed->release();
  one->release();
  sameValue->release();
}

TEST(ArrayGeneric, OtherSubclassesAreServedThroughTheirPrimitives) {
  Objects o(3);
  id items[] = {o[0], o[1], o[2]};
  ListArray* listed = newListArray(items, 3);
  id out[2] = {nil, nil};
  listed->getObjects_range(out, KSRange{1, 2});
  EXPECT_EQ(out[0], o[1]);
  EXPECT_EQ(out[1], o[2]);
  EXPECT_EQ(listed->lastObject(), o[2]);
  KSArray* copy = KSArray::class_()->arrayWithArray(listed);
  EXPECT_EQ(copy->count(), 3u);
  EXPECT_EQ(copy->objectAtIndex(2), o[2]);
  KSMutableArray* grown = mutableArray();
  grown->addObjectsFromArray(listed);
  EXPECT_TRUE(grown->isEqualToArray(listed));
  listed->release();

  auto* bare = BareArray::class_()->alloc();
  struct Case {
    std::function<void()> block;
    const char* reason;
  } cases[] = {
      {[&] { bare->count(); }, "*** -count only defined for abstract class.  Define -[BareArray count]!"},
      {[&] { bare->addObject(o[0]); },
       "*** -addObject: only defined for abstract class.  Define -[BareArray addObject:]!"},
      {[&] { bare->initWithCapacity(2); },
       "*** initialization method -initWithCapacity: cannot be sent to an abstract object of class BareArray: Create "
       "a concrete instance!"},
  };
  for (const Case& c : cases) EXPECT_EQ(raisedBy(c.block).reason, c.reason);
  bare->release();
}

TEST(ArrayArchive, ArraysDecodeAsThePublicClassTheyWereArchivedAs) {
  Objects o(2);
  id items[] = {o[0], o[1]};
  ListArray* listed = newListArray(items, 2);
  struct Case {
    KSArray* array;
    Class decodedClass;
  } cases[] = {
      {arrayOf({o[0], o[1]}), KSConcreteArray::class_()},
      {KSMutableArray::class_()->arrayWithObjects(o[0], o[1]), KSConcreteMutableArray::class_()},
      {listed, KSConcreteArray::class_()},
  };
  auto count = [&] { return ks::as<KSObject>(o[0])->retainCount(); };
  for (const Case& c : cases) {
    uint32_t before = count();
    auto* decoded = ks::as<KSArray>(archiveRoundTrip(c.array));
    EXPECT_EQ(decoded->getClass(), c.decodedClass);
    EXPECT_TRUE(decoded->isEqualToArray(c.array));
    decoded->release();
    EXPECT_EQ(count(), before) << "the decoder's references were handed on, not kept";
  }
  listed->release();

  // A nil in the stream: the objects decoded before it are let go.
  for (Class cls : {Class(KSArray::class_()), Class(KSMutableArray::class_())}) {
    uint32_t before = count();
    TestCoder* coder = newCoder();
    *coder->tape = {{'i', 3, nil}, {'@', 0, KSRetain(o[0])}, {'@', 0, nil}, {'@', 0, KSRetain(o[1])}};
    Raised r = raisedBy([&] {
      ks::send<id>(ks::send<id>(cls, ks::sel<"alloc">()), ks::sel<"initWithCoder:">(),
                   reinterpret_cast<KSCoder*>(coder));  // no coder face yet
    });
    EXPECT_NE(r.reason.find("initWithCoder:]: attempt to insert nil"), std::string::npos) << r.reason;
    freeCoder(coder);
    EXPECT_EQ(count(), before);
  }
}

TEST(ArrayCreate, ObjectListsEndAtTheFirstNil) {
  Objects o(3);
  KSArray* array = KSArray::class_()->arrayWithObjects(o[0], o[1], id(nil), o[2]);
  ASSERT_EQ(array->count(), 2u);
  EXPECT_EQ(array->objectAtIndex(1), o[1]);
  auto* initialized = 
      KSArray::class_()->alloc()->initWithObjects(o[2], o[1], o[0]);
  ASSERT_EQ(initialized->count(), 3u);
  EXPECT_EQ(initialized->objectAtIndex(0), o[2]);
  initialized->release();
}
