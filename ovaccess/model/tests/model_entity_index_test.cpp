// entityNamed: once an entity is built: the model's index of built
// entities answers what the model holds after every change of its entities
// (removing, renaming, replacing, unbinding, growing past the index's first
// size), compares names unit by unit, and serves threads looking built
// entities up while others build theirs and grow it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "keelson/collections/KSDictionary.h"
#include "keelson/text/KSString.h"
#include "model_fixtures.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovcontrol/tests/run_threads.h"

namespace model_entity_index_test {

namespace {

using modeltest::ModelTest;
using modeltest::S;

// A new model whose entities, one a name, are stubs until first looked up.
OVModel* modelOfStubs(const std::vector<std::string>& names) {
  std::string text = "{entities = (";
  for (const std::string& name : names) text += "{name = \"" + name + "\";}, ";
  text += ");}";
  KSDictionary* plist = ks::as<KSDictionary>(S(text)->propertyList());
  return OVModel::class_()->alloc()->initWithPropertyList_owner(plist, nil);
}

OVEntity* newEntity(const char* name) {
  OVEntity* entity = OVEntity::class_()->alloc()->init()->autorelease();
  entity->setName(S(name));
  return entity;
}

class ModelEntityIndex : public ModelTest {};

TEST_F(ModelEntityIndex, ALookUpAnswersWhatTheModelHoldsAfterEveryChange) {
  using Expected = std::vector<std::pair<const char*, OVEntity*>>;
  struct Case {
    const char* what;
    // Changes the model, whose entities A and B were looked up (and so
    // indexed) before; answers what each name must then find.
    std::function<Expected(OVModel*, OVEntity* a, OVEntity* b)> change;
  } cases[] = {
      {"removed",
       [](OVModel* m, OVEntity* a, OVEntity* b) {
         m->removeEntity(a);
         return Expected{{"A", nullptr}, {"B", b}};
       }},
      {"renamed",
       [](OVModel*, OVEntity* a, OVEntity* b) {
         a->setName(S("C"));
         return Expected{{"A", nullptr}, {"C", a}, {"B", b}};
       }},
      {"renamed to the name of one renamed away",
       [](OVModel*, OVEntity* a, OVEntity* b) {
         a->setName(S("C"));
         b->setName(S("A"));
         return Expected{{"A", b}, {"B", nullptr}, {"C", a}};
       }},
      {"replaced by another of the name",
       [](OVModel* m, OVEntity* a, OVEntity* b) {
         m->removeEntity(a);
         OVEntity* other = newEntity("A");
         m->addEntity(other);
         return Expected{{"A", other}, {"B", b}};
       }},
      {"removed and added again",
       [](OVModel* m, OVEntity* a, OVEntity*) {
         a->retain()->autorelease();
         m->removeEntity(a);
         m->addEntity(a);
         return Expected{{"A", a}};
       }},
  };
  for (const Case& c : cases) {
    OVModel* model = modelOfStubs({"A", "B"});
    OVEntity* a = model->entityNamed(S("A"));
    OVEntity* b = model->entityNamed(S("B"));
    ASSERT_TRUE(a && b) << c.what;
    for (const auto& [name, expected] : c.change(model, a, b))
      EXPECT_EQ(model->entityNamed(S(name)), expected) << c.what << ": " << name;
    model->release();
  }
}

TEST_F(ModelEntityIndex, AnUnboundEntityIsBuiltAgainNotAnsweredFromTheIndex) {
  OVModel* model = modelOfStubs({"A"});
  OVEntity* first = model->entityNamed(S("A"));
  ASSERT_TRUE(first);
  first->retain();
  model->unbindFromExternalReferences();
  OVEntity* again = model->entityNamed(S("A"));
  ASSERT_TRUE(again);
  EXPECT_NE(again, first);
  EXPECT_EQ(again->model(), model);
  EXPECT_EQ(model->entityNamed(S("A")), again);
  first->release();
  model->release();
}

TEST_F(ModelEntityIndex, EveryBuiltEntityIsFoundAsTheIndexGrows) {
  std::vector<std::string> names;
  for (int i = 0; i < 100; ++i) names.push_back("Entity" + std::to_string(i));
  OVModel* model = modelOfStubs(names);
  std::vector<OVEntity*> built;
  for (const std::string& name : names) built.push_back(model->entityNamed(S(name)));
  for (size_t i = 0; i < names.size(); ++i) {
    ASSERT_TRUE(built[i]) << names[i];
    EXPECT_EQ(model->entityNamed(S(names[i])), built[i]) << names[i];
  }
  for (size_t i = 0; i < names.size(); i += 3) model->removeEntity(built[i]);
  for (size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(model->entityNamed(S(names[i])), i % 3 ? built[i] : nullptr) << names[i];
  model->release();
}

TEST_F(ModelEntityIndex, NamesAreComparedUnitByUnit) {
  std::string longName(300, 'x');  // beyond the look-up's buffer on the stack
  OVModel* model = modelOfStubs({"Stra\xc3\x9f" "e", "Kind", "Kinds", longName, longName + "y"});
  OVEntity* street = model->entityNamed(S("Stra\xc3\x9f" "e"));
  OVEntity* kind = model->entityNamed(S("Kind"));
  OVEntity* kinds = model->entityNamed(S("Kinds"));
  OVEntity* longOne = model->entityNamed(S(longName));
  OVEntity* longer = model->entityNamed(S(longName + "y"));
  ASSERT_TRUE(street && kind && kinds && longOne && longer);
  EXPECT_NE(kind, kinds);
  EXPECT_NE(longOne, longer);
  // The same characters in a string of another storage find the same entity.
  const unichar wide[] = {'K', 'i', 'n', 'd'};
  EXPECT_EQ(model->entityNamed(KSString::class_()->stringWithCharacters_length(wide, 4)), kind);
  EXPECT_EQ(model->entityNamed(S(longName)), longOne);
  EXPECT_EQ(model->entityNamed(S("Strasse")), nullptr);
  EXPECT_EQ(model->entityNamed(S("Kin")), nullptr);
  EXPECT_EQ(model->entityNamed(S("kind")), nullptr);
  EXPECT_EQ(model->entityNamed(S(longName.substr(1) + "y")), nullptr);
  EXPECT_EQ(model->entityNamed(S("")), nullptr);
  EXPECT_EQ(model->entityNamed(nullptr), nullptr);
  model->release();
}

// Each thread builds its own share of the stubs, growing the index, while
// looking up the others' built ones without the lock; all agree at the end.
TEST(ModelEntityIndexThreads, LookUpsOfBuiltEntitiesMeetBuildsThatGrowTheIndex) {
  ks::AutoreleasePool pool;
  constexpr int kThreads = 4, kEach = 40;
  std::vector<std::string> names;
  for (int i = 0; i < kThreads * kEach; ++i) names.push_back("E" + std::to_string(i));
  OVModel* model = modelOfStubs(names);
  std::vector<std::vector<OVEntity*>> seen(kThreads, std::vector<OVEntity*>(names.size()));
  runOnThreads(kThreads, [&](int t) {
    size_t own = static_cast<size_t>(t) * kEach;
    for (size_t i = own; i < own + kEach; ++i) seen[t][i] = model->entityNamed(S(names[i]));
    for (size_t i = 0; i < names.size(); ++i) {
      size_t at = (own + kEach + i) % names.size();
      seen[t][at] = model->entityNamed(S(names[at]));
    }
  });
  for (size_t i = 0; i < names.size(); ++i) {
    OVEntity* built = model->entityNamed(S(names[i]));
    ASSERT_TRUE(built) << names[i];
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(seen[t][i], built) << names[i] << " on thread " << t;
  }
  model->release();
}

}  // namespace

}  // namespace model_entity_index_test
