// Tests of the set cluster and counted sets: the shared empty set, which of
// equal objects becomes the member, nil and size raises, the counted set's
// counts and text form, the algebra in its generic and concrete forms (the
// generic one watched through subclasses that count their primitives),
// comparisons across classes, copies and the enumerator.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "collection_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSConcreteSet.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/tests/objects_fixtures.h"
#include "keelson/text/KSString.h"
#include "operations_fixtures.h"

namespace {

using SetList = std::initializer_list<KSSet*>;

// A plain mutable set and a counted set that count their primitives.
struct CountingSet : KSConcreteMutableSet {
  KS_CLASS_FACE(CountingSet)
  KS_INIT_AS_FACE(KSMutableSet, initWithCapacity)
};
struct CountingBag : KSCountedSet {
  KS_CLASS_FACE(CountingBag)
  KS_INIT_AS_FACE(KSMutableSet, initWithCapacity)
};
int adds = 0, removals = 0;
template <class Face>
void countingAdd(Face* self, SEL _cmd, id object) {
  adds++;
  ks::sendSuper<void>(&Face::_obrt_class, self, _cmd, object);
}
template <class Face>
void countingRemove(Face* self, SEL _cmd, id object) {
  removals++;
  ks::sendSuper<void>(&Face::_obrt_class, self, _cmd, object);
}

class Sets : public ::testing::Test {
 protected:
  ks::AutoreleasePool pool;
  std::vector<KSObject*> owned;
  void SetUp() override { adds = removals = 0; }
  ~Sets() override {
    for (KSObject* o : owned) o->release();
  }
  Item* item(int rank, int tag = 0) {
    owned.push_back(newItem(rank, tag));
    return ks::as<Item>(owned.back());
  }
  KSString* string(const char* text) {
    owned.push_back(KSString::class_()->alloc()->initWithCString(text));
    return ks::as<KSString>(owned.back());
  }
  template <class Face>
  Face* made(Face* set) {
    owned.push_back(set);
    return set;
  }
  static KSArray* arrayOf(std::vector<id> objects) {
    return KSArray::class_()->arrayWithObjects_count(objects.data(), uint32_t(objects.size()));
  }
  static KSCountedSet* bag(std::vector<std::pair<id, int>> counts) {
    KSCountedSet* set = KSCountedSet::class_()->set();
    for (auto [object, n] : counts)
      for (int i = 0; i < n; i++) set->addObject(object);
    return set;
  }
};

TEST_F(Sets, TheSharedEmptySet) {
  KSSet* shared = KSSet::class_()->set();
  EXPECT_EQ(KSSet::class_()->set(), shared);
  EXPECT_EQ(shared, __KSEmptySet);
  uint32_t references = shared->retainCount();
  KSSet* made = KSSet::class_()->alloc()->initWithObjects_count(nullptr, 0);
  EXPECT_EQ(made, shared) << "the allocated set is freed, the shared one answered";
  EXPECT_EQ(shared->retainCount(), references + 1);
  made->release();
  EXPECT_EQ(KSSet::class_()->setWithArray(KSArray::class_()->array()), shared);
  // Its enumerator answers nil at once and never holds it.
  references = shared->retainCount();
  KSEnumerator* walk = shared->objectEnumerator();
  EXPECT_EQ(shared->retainCount(), references);
  EXPECT_EQ(walk->nextObject(), nil);
  char expected[64];
  snprintf(expected, sizeof expected, "<KSConcreteSet: 0x%lx> ()", reinterpret_cast<unsigned long>(shared));
  EXPECT_EQ(cTextOrNil(shared->description()), expected);
  EXPECT_NE(KSMutableSet::class_()->set(), shared) << "any other class makes a new set";
}

TEST_F(Sets, WhichOfEqualObjectsBecomesTheMember) {
  KSString* first = string("same");
  KSString* second = string("same");
  ASSERT_NE(first, second);
  KSArray* both = arrayOf({first, second});
  EXPECT_EQ(KSSet::class_()->setWithArray(both)->anyObject(), first);
  EXPECT_EQ(KSMutableSet::class_()->setWithArray(both)->anyObject(), first);
  KSMutableSet* added = KSMutableSet::class_()->set();
  added->addObjectsFromArray(both);
  EXPECT_EQ(added->count(), 1u);
  EXPECT_EQ(added->anyObject(), second) << "added last first, so the last stays";
  // An equal object offered later is neither stored nor retained.
  uint32_t before = first->retainCount();
  added->addObject(first);
  EXPECT_EQ(added->member(first), second);
  EXPECT_EQ(first->retainCount(), before);
  // Removing by an equal object releases the stored member.
  uint32_t held = second->retainCount();
  added->removeObject(first);
  EXPECT_EQ(added->count(), 0u);
  EXPECT_EQ(second->retainCount(), held - 1);
}

TEST_F(Sets, NilAndAbsurdSizesRaise) {
  struct Case {
    const char* name;
    std::function<void()> run;
    const char* reason;  // what the reason ends with
  } cases[] = {
      {"add nil", [] { KSMutableSet::class_()->set()->addObject(nil); }, ": attempt to insert nil"},
      {"remove nil", [] { KSMutableSet::class_()->set()->removeObject(nil); }, ": attempt to remove nil"},
      {"add nil to a counted set", [] { KSCountedSet::class_()->set()->addObject(nil); }, ": attempt to insert nil"},
      {"remove nil from a counted set", [] { KSCountedSet::class_()->set()->removeObject(nil); },
       ": attempt to remove nil"},
      {"capacity", [] { KSMutableSet::class_()->alloc()->initWithCapacity(268435456); },
       ": absurd capacity: 268435456"},
      {"counted capacity", [] { KSCountedSet::class_()->alloc()->initWithCapacity(268435456); },
       ": absurd capacity: 268435456"},
      {"a nil member", [] {
         id objects[] = {nil};
         KSSet::class_()->setWithObjects_count(objects, 1);
       }, ": attempt to insert nil"},
  };
  for (const Case& c : cases) {
    Raised raised = raisedBy(c.run);
    EXPECT_EQ(raised.name, "KSInvalidArgumentException") << c.name;
    std::string reason = raised.reason, end = c.reason;
    EXPECT_TRUE(reason.size() >= end.size() && reason.compare(reason.size() - end.size(), end.size(), end) == 0)
        << c.name << ": " << reason;
  }
  // A member stored before the raise is let go with the freed set.
  Item* kept = item(1);
  id objects[] = {kept, nil};
  uint32_t before = kept->retainCount();
  raisedBy([&] { KSSet::class_()->setWithObjects_count(objects, 2); });
  EXPECT_EQ(kept->retainCount(), before);
}

TEST_F(Sets, CountedSetCountsAndText) {
  KSString* a = string("alpha");
  KSString* b = string("beta");
  KSCountedSet* counted = bag({{a, 3}, {b, 1}});
  EXPECT_EQ(counted->count(), 2u);
  EXPECT_EQ(counted->hash(), 2u);
  EXPECT_EQ(counted->countForObject(a), 3u);
  EXPECT_EQ(counted->countForObject(string("alpha")), 3u);
  std::string description = cTextOrNil(counted->description());
  EXPECT_NE(description.find("alpha [3]"), std::string::npos) << description;
  EXPECT_NE(description.find("beta [1]"), std::string::npos) << description;
  EXPECT_EQ(description.rfind("<KSCountedSet: 0x", 0), 0u) << description;
  uint32_t held = a->retainCount();
  struct Step {
    uint32_t count;        // a's count after one more removal
    uint32_t references;   // a's references then
  } steps[] = {{2, held}, {1, held}, {0, held - 1}, {0, held - 1}};
  for (const Step& s : steps) {
    counted->removeObject(a);
    EXPECT_EQ(counted->countForObject(a), s.count);
    EXPECT_EQ(a->retainCount(), s.references);
  }
  EXPECT_EQ(counted->count(), 1u);
}

TEST_F(Sets, IntersectingCountedAndPlainSets) {
  Item* a = item(1);
  Item* b = item(2);
  Item* c = item(3);
  // The counted set's own form: counts drop to the plain set's 1, absent members go.
  KSCountedSet* counted = bag({{a, 3}, {b, 2}, {c, 1}});
  counted->intersectSet(KSSet::class_()->setWithObjects(a, c));
  EXPECT_EQ(counted->count(), 2u);
  EXPECT_EQ(counted->countForObject(a), 1u);
  EXPECT_EQ(counted->countForObject(b), 0u);
  EXPECT_EQ(counted->countForObject(c), 1u);
  // The generic form on counts: (mine - theirs) removals for each member,
  // past the stack's 128 entries too.
  struct Case {
    int mine, theirs;
  } cases[] = {{5, 2}, {300, 0}, {2, 5}};
  for (const Case& k : cases) {
    CountingBag* watched = made(CountingBag::class_()->alloc()->initWithCapacity(0));
    for (int i = 0; i < k.mine; i++) watched->addObject(a);
    KSCountedSet* other = bag({{a, k.theirs}, {b, 1}});
    removals = 0;
    ks::sendSuper<void>(&KSCountedSet::_obrt_class, watched, ks::sel<"intersectSet:">(), other);
    int expected = k.mine > k.theirs ? k.mine - k.theirs : 0;
    EXPECT_EQ(removals, expected) << k.mine << " against " << k.theirs;
    EXPECT_EQ(watched->countForObject(a), uint32_t(std::min(k.mine, k.theirs)));
  }
  // The plain concrete form.
  KSMutableSet* plain = KSMutableSet::class_()->setWithObjects(a, b, c);
  plain->intersectSet(KSSet::class_()->setWithObjects(item(2), item(9)));
  EXPECT_EQ(plain->allObjects()->count(), 1u);
  EXPECT_EQ(plain->anyObject(), b);
  plain->intersectSet(nullptr);
  EXPECT_EQ(plain->count(), 0u);
}

TEST_F(Sets, UnionMinusAndSetWithCounts) {
  Item* a = item(1);
  Item* b = item(2);
  CountingSet* plain = made(CountingSet::class_()->alloc()->initWithCapacity(0));
  adds = 0;
  plain->unionSet(bag({{a, 3}}));
  EXPECT_EQ(adds, 3) << "one addObject: per count";
  EXPECT_EQ(plain->count(), 1u);
  EXPECT_EQ(plain->countForObject(a), 1u);
  KSCountedSet* counted = bag({{a, 1}});
  counted->unionSet(bag({{a, 2}, {b, 1}}));
  EXPECT_EQ(counted->countForObject(a), 3u);
  counted->minusSet(bag({{a, 2}}));
  EXPECT_EQ(counted->countForObject(a), 1u);
  counted->minusSet(counted);
  EXPECT_EQ(counted->count(), 0u);
  plain->setSet(KSSet::class_()->setWithObject(b));
  EXPECT_EQ(plain->anyObject(), b);
  EXPECT_EQ(plain->count(), 1u);
}

TEST_F(Sets, ComparisonsAcrossClasses) {
  Item* a = item(1);
  Item* b = item(2);
  KSSet* immutable = KSSet::class_()->setWithObjects(a, b);
  KSMutableSet* mutableSet = KSMutableSet::class_()->setWithObjects(item(2), item(1));
  KSCountedSet* once = bag({{a, 1}, {b, 1}});
  KSCountedSet* twice = bag({{a, 2}, {b, 1}});
  for (KSSet* s : SetList{immutable, mutableSet, once}) {
    EXPECT_EQ(s->hash(), 2u);
    for (KSSet* t : SetList{immutable, mutableSet, once})
      EXPECT_TRUE(s->isEqual(t)) << s->isa->name << " and " << t->isa->name;
  }
  // Counted sets compare counts; a plain set tests membership only.
  EXPECT_FALSE(twice->isEqualToSet(immutable));
  EXPECT_TRUE(immutable->isEqualToSet(twice));
  EXPECT_TRUE(once->isSubsetOfSet(twice));
  EXPECT_FALSE(twice->isSubsetOfSet(once));
  EXPECT_TRUE(KSSet::class_()->setWithObject(a)->isSubsetOfSet(immutable));
  EXPECT_FALSE(immutable->isSubsetOfSet(KSSet::class_()->setWithObject(a)));
  EXPECT_TRUE(immutable->intersectsSet(KSSet::class_()->setWithObject(item(2))));
  EXPECT_FALSE(immutable->intersectsSet(KSSet::class_()->set()));
  EXPECT_FALSE(immutable->isEqual(arrayOf({a, b})));
  EXPECT_TRUE(immutable->containsObject(item(1)));
  EXPECT_FALSE(immutable->containsObject(nil));
  id marker = item(-1);
  KSArray* found = immutable->members_notFoundMarker(arrayOf({item(2), item(5)}), marker);
  EXPECT_EQ(found->objectAtIndex(0), b);
  EXPECT_EQ(found->objectAtIndex(1), marker);
}

TEST_F(Sets, CopiesKeepMembersAndCounts) {
  Item* a = item(1);
  Item* b = item(2);
  KSSet* immutable = KSSet::class_()->setWithObjects(a, b);
  KSSet* copy = immutable->copy();
  EXPECT_EQ(copy, immutable) << "an immutable copy is the set itself";
  copy->release();
  KSMutableSet* mutableCopy = immutable->mutableCopy()->autorelease();
  mutableCopy->removeObject(a);
  EXPECT_EQ(immutable->count(), 2u);
  EXPECT_EQ(mutableCopy->count(), 1u);
  KSSet* frozen = mutableCopy->copy()->autorelease();
  EXPECT_TRUE(frozen->isEqualToSet(mutableCopy));
  EXPECT_EQ(frozen->isa, __KSConcreteSetClass);
  KSMutableSet* emptied = KSMutableSet::class_()->set();
  KSSet* emptiedCopy = emptied->copy();
  EXPECT_EQ(emptiedCopy, __KSEmptySet);
  emptiedCopy->release();
  KSCountedSet* counted = bag({{a, 4}});
  KSSet* countedCopy = counted->copy()->autorelease();
  EXPECT_EQ(countedCopy->isa, KSCountedSet::class_());
  EXPECT_EQ(countedCopy->countForObject(a), 4u);
  KSCountedSet* fromArray = KSCountedSet::class_()->setWithArray(arrayOf({a, b, item(1)}));
  EXPECT_EQ(fromArray->countForObject(a), 2u);
  KSCountedSet* fromSet = KSCountedSet::class_()->setWithSet(counted);
  EXPECT_EQ(fromSet->countForObject(a), 4u);
}

TEST_F(Sets, EnumeratorsVisitEveryMemberOnce) {
  std::vector<id> members;
  for (int i = 0; i < 40; i++) members.push_back(item(i));
  KSArray* all = arrayOf(members);
  for (KSSet* s : SetList{KSSet::class_()->setWithArray(all), KSMutableSet::class_()->setWithArray(all),
                        KSCountedSet::class_()->setWithArray(all)}) {
    KSArray* walked = s->objectEnumerator()->allObjects();
    EXPECT_EQ(walked->count(), 40u);
    for (id m : members) EXPECT_EQ(walked->indexOfObjectIdenticalTo(m) != KSNotFound, true);
    EXPECT_TRUE(s->allObjects()->isEqualToArray(walked)) << "one order for every listing";
  }
}

// The inline counts of the three concrete classes under their spin lock.
TEST_F(Sets, CountsChangedFromSeveralThreadsAddUp) {
  KSSet* sets[] = {KSSet::class_()->alloc()->initWithObjects(item(1)),
                   KSMutableSet::class_()->alloc()->initWithCapacity(0),
                   KSCountedSet::class_()->alloc()->initWithCapacity(0)};
  for (KSSet* set : sets) {
    retainFromThreads(set, 4, 1000);
    EXPECT_EQ(set->retainCount(), 1u + 2000) << set->isa->name;
    for (int i = 0; i < 2000; i++) set->release();
    EXPECT_EQ(set->retainCount(), 1u);
    set->release();
  }
}

}  // namespace

KS_CLASS_DEFINITION(CountingSet, KSConcreteMutableSet);
static ks::ClassRegistration<CountingSet> countingSetRegistration({
    ks::method<countingAdd<CountingSet>>("addObject:"),
    ks::method<countingRemove<CountingSet>>("removeObject:"),
});
KS_CLASS_DEFINITION(CountingBag, KSCountedSet);
static ks::ClassRegistration<CountingBag> countingBagRegistration({
    ks::method<countingAdd<CountingBag>>("addObject:"),
    ks::method<countingRemove<CountingBag>>("removeObject:"),
});
