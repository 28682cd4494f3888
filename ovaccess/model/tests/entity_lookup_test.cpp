// Lookups of attributes and relationships by name after every change to an
// entity's lists (the lazy build, adding, removing, renaming), each checked
// against a walk of the list from the start, which is what a lookup answers;
// and many threads looking names up in one shared entity while its lists
// are built.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess_fixtures.h"
#include "ovcontrol/tests/run_threads.h"

namespace entity_lookup_test {

namespace {

// A new string object each time, never one the entity holds.
KSString* s(const char* c) { return KSString::class_()->stringWithUTF8String(c); }

OVEntity* entityFrom(const char* textForm) {
  KSDictionary* plist = ks::as<KSDictionary>(s(textForm)->propertyList());
  return ks::as<OVEntity>(OVEntity::class_()->alloc()->initWithPropertyList_owner(plist, nil)->autorelease());
}

template <class T>
T* named(const char* name) {
  T* made = ks::as<T>(T::class_()->alloc()->init()->autorelease());
  made->setName(s(name));
  return made;
}

// What a lookup answers: the first element of that name from the start.
id walked(KSArray* list, KSString* name) {
  for (uint32_t i = 0, n = list ? list->count() : 0; i < n; ++i) {
    KSString* own = ks::send<KSString*>(list->objectAtIndex(i), ks::sel<"name">());
    if (own && name && own->isEqualToString(name)) return list->objectAtIndex(i);
  }
  return nil;
}

const char* const kQueries[] = {"a", "b", "c", "d", "m", "r", "s", "t", "z", "", "aa"};

// Every query, as a new string and (when an element has it) as the element's
// own name object, answers what the walk answers; nil answers nil.
void expectLookupsAgreeWithTheWalk(OVEntity* e, const std::string& when) {
  for (const char* q : kQueries) {
    KSString* query = s(q);
    EXPECT_EQ(e->attributeNamed(query), walked(e->attributes(), query)) << when << ": attribute " << q;
    EXPECT_EQ(e->relationshipNamed(query), walked(e->relationships(), query)) << when << ": relationship " << q;
    EXPECT_EQ(e->anyAttributeNamed(query), walked(e->attributes(), query)) << when << ": any attribute " << q;
    if (OVAttribute* a = ks::as<OVAttribute>(walked(e->attributes(), query))) {
      EXPECT_EQ(e->attributeNamed(a->name()), a) << when << ": own name " << q;
    }
  }
  EXPECT_EQ(e->attributeNamed(nil), nil) << when;
  EXPECT_EQ(e->relationshipNamed(nil), nil) << when;
}

struct OVEntityLookup : ::testing::Test {
  ks::AutoreleasePool pool;
};

TEST_F(OVEntityLookup, AnswersAsTheWalkAfterEveryChangeToTheLists) {
  const char* kModel =
      "{name = Item; attributes = ({name = c;}, {name = a;}, {name = b;}, {name = m;});"
      " relationships = ({name = s;}, {name = r;}); classProperties = (a, b, r);}";
  struct Case {
    const char* what;
    std::function<void(OVEntity*)> change;
  } cases[] = {
      {"built", [](OVEntity*) {}},
      {"attribute added", [](OVEntity* e) { e->addAttribute(named<OVAttribute>("aa")); }},
      {"attribute added last", [](OVEntity* e) { e->addAttribute(named<OVAttribute>("z")); }},
      {"attribute removed", [](OVEntity* e) { e->removeAttribute(e->attributeNamed(s("b"))); }},
      {"attribute renamed", [](OVEntity* e) { e->attributeNamed(s("a"))->setName(s("t")); }},
      {"attribute renamed to the name of one removed",
       [](OVEntity* e) {
         e->removeAttribute(e->attributeNamed(s("c")));
         e->attributeNamed(s("m"))->setName(s("c"));
       }},
      {"relationship added", [](OVEntity* e) { e->addRelationship(named<OVRelationship>("d")); }},
      {"relationship removed", [](OVEntity* e) { e->removeRelationship(e->relationshipNamed(s("r"))); }},
      {"relationship renamed", [](OVEntity* e) { e->relationshipNamed(s("s"))->setName(s("z")); }},
      {"attribute moved to another entity",
       [](OVEntity* e) { e->attributeNamed(s("m"))->setEntity(entityFrom("{name = Other;}")); }},
  };
  for (const Case& c : cases) {
    OVEntity* e = entityFrom(kModel);
    // Looked up once before the change, so that whatever a lookup keeps
    // is there when the lists change.
    expectLookupsAgreeWithTheWalk(e, std::string("before ") + c.what);
    c.change(e);
    expectLookupsAgreeWithTheWalk(e, c.what);
  }
}

TEST_F(OVEntityLookup, DuplicatedAndMissingNamesFromAFileAnswerAsTheWalk) {
  OVEntity* e = entityFrom(
      "{name = Item; attributes = ({name = b; columnName = B1;}, {columnName = NONE;}, {name = a;},"
      " {name = b; columnName = B2;}, {name = b; columnName = B3;}); relationships = ({name = r;}, {name = r;});}");
  expectLookupsAgreeWithTheWalk(e, "duplicates");
  ASSERT_NE(e->attributeNamed(s("b")), nil);
  EXPECT_EQ(e->attributeNamed(s("b")), walked(e->attributes(), s("b")));
  // The nameless attribute is listed but found by no name.
  EXPECT_EQ(e->attributes()->count(), 5u);
}

TEST_F(OVEntityLookup, AnyAttributeNamedFindsTheHiddenAttributesOfTheRowCaches) {
  OVEntity* e = entityFrom(
      "{name = Item; attributes = ({name = id;}, {name = x;}); primaryKeyAttributes = (id);"
      " classProperties = (id, x);}");
  KSArray* fetched = e->attributesToFetch();
  ASSERT_NE(fetched, nil);
  for (uint32_t i = 0; i < fetched->count(); ++i) {
    OVAttribute* a = ks::as<OVAttribute>(fetched->objectAtIndex(i));
    EXPECT_EQ(e->anyAttributeNamed(s(text(a->name()).c_str())), a) << text(a->name());
  }
  EXPECT_EQ(e->anyAttributeNamed(s("NeededByOVF0")), nil);
}

}  // namespace

// Threads look names up in one entity from the moment it is read: the first
// lookups race the lazy build of its lists and whatever a lookup keeps.
TEST(OVEntityThreads, ConcurrentLookupsByNameAgreeWhileTheListsAreBuilt) {
  ks::AutoreleasePool pool;
  KSDictionary* plist = ks::as<KSDictionary>(
      s("{name = Item; attributes = ({name = e;}, {name = c;}, {name = a;}, {name = d;}, {name = b;});"
        " relationships = ({name = r;}, {name = q;}); classProperties = (a, b, r); primaryKeyAttributes = (a);}")
          ->propertyList());
  const char* names[] = {"a", "b", "c", "d", "e", "q", "r", "x"};
  for (int round = 0; round < 20; ++round) {
    OVEntity* e = OVEntity::class_()->alloc()->initWithPropertyList_owner(plist, nil);
    constexpr int kThreads = 4;
    std::vector<int> wrong(kThreads, 0);
    runOnThreads(kThreads, [&](int t) {
      for (int pass = 0; pass < 10; ++pass)
        for (int i = 0; i < 8; ++i) {
          const char* name = names[(i + t + pass) % 8];
          KSString* query = s(name);
          id found = e->attributeNamed(query);
          if (!found) found = e->relationshipNamed(query);
          bool expected = name[0] != 'x';
          if ((found != nil) != expected ||
              (found && !ks::send<KSString*>(found, ks::sel<"name">())->isEqualToString(query)))
            ++wrong[t];
          // The row caches build on the same lock and edit the entity quietly.
          if (pass == 1 && i == 0) e->attributesToFetch();
        }
    });
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
    e->release();
  }
}

}  // namespace entity_lookup_test
