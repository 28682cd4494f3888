// Tests of a database's models and database contexts: which models it takes
// (by identity, adaptor name and the adaptor's say), which entity a name
// finds when models overlap and after its model changes, the refusals of removing models and of
// registering and unregistering contexts, and contexts kept without being
// retained, in registration order.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "database_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/adaptor/OVAdaptor.h"
#include "ovaccess/database/adaptor/tests/test_adaptor.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"

namespace database_models_test {

// Stands in for a database context: answers the database it was made for.
struct DBFakeContext : KSObject {
  KS_CLASS_FACE(DBFakeContext)
  OVDatabase* _database;  // not retained
};

// An object of a named entity.
struct DBNamedObject : KSObject {
  KS_CLASS_FACE(DBNamedObject)
  KSString* _entityName;  // not retained: constant strings only
};

namespace {

OVDatabase* fakeDatabase(DBFakeContext* self, SEL) { return self->_database; }
KSString* fakeEntityName(DBNamedObject* self, SEL) { return self->_entityName; }

}  // namespace

KS_CLASS_DEFINITION(DBFakeContext, KSObject);
KS_REGISTER_CLASS(DBFakeContext, {ks::method<fakeDatabase>("database")}, {},
                  {ks::ivar<&DBFakeContext::_database>("_database")});
KS_CLASS_DEFINITION(DBNamedObject, KSObject);
KS_REGISTER_CLASS(DBNamedObject, {ks::method<fakeEntityName>("entityName")}, {},
                  {ks::ivar<&DBNamedObject::_entityName>("_entityName")});

namespace {

KSString* S(const char* text) { return KSString::class_()->stringWithCString(text); }

KSDictionary* connection(const char* database) {
  return KSDictionary::class_()->dictionaryWithObject_forKey(S(database), ks::str<"databaseName">());
}

// An autoreleased model on adaptorName (nil for none) with an entity "Item"
// whose external name tells the models apart.
OVModel* model(const char* name, const char* adaptorName, KSDictionary* connectionDictionary) {
  OVModel* m = OVModel::class_()->alloc()->init()->autorelease();
  m->setName(S(name));
  if (adaptorName) m->setAdaptorName(S(adaptorName));
  m->setConnectionDictionary(connectionDictionary);
  OVEntity* item = OVEntity::class_()->alloc()->init()->autorelease();
  item->setName(ks::str<"Item">());
  item->setExternalName(S(name));
  m->addEntity(item);
  return m;
}

DBFakeContext* fakeContext(OVDatabase* db) {
  DBFakeContext* context = DBFakeContext::class_()->new_()->autorelease();
  context->_database = db;
  return context;
}

std::string hex(id object) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(ks::pointerBits(object)));
  return text;
}

// A database on a test adaptor (named "Test") serving the model "Home".
class DatabaseModels : public ::testing::Test {
 protected:
  void SetUp() override {
    pool = KSAutoreleasePool::class_()->alloc()->init();
    home = model("Home", "Test", connection("home"));
    stack = new testadaptor::TestStack(home);
    db = OVDatabase::class_()->alloc()->initWithAdaptor(stack->adaptor)->autorelease();
    db->addModel(home);
  }
  void TearDown() override {
    delete stack;
    KSRelease(pool);
  }
  KSAutoreleasePool* pool = nullptr;
  OVModel* home = nullptr;
  testadaptor::TestStack* stack = nullptr;
  OVDatabase* db = nullptr;
};

TEST_F(DatabaseModels, MadeFromAModelWithTheAdaptorItNames) {
  OVModel* plain = model("Plain", "None", connection("plain"));
  OVDatabase* made = OVDatabase::class_()->alloc()->initWithModel(plain)->autorelease();
  EXPECT_EQ(text(made->adaptor()->name()), "None");
  EXPECT_TRUE(ks::rootFace(made->adaptor()->connectionDictionary())->isEqual(connection("plain")));
  ASSERT_EQ(made->models()->count(), 1u);
  EXPECT_EQ(made->models()->objectAtIndex(0), plain);

  // The adaptor's refusal passes on; the leak checker sees that the
  // database being made went with it.
  Raised raised = raisedBy([] {
    OVDatabase::class_()->alloc()->initWithModel(model("Lost", "NoSuchAdaptor", connection("lost")));
  });
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
  EXPECT_NE(raised.reason.find("NoSuchAdaptor"), std::string::npos) << raised.reason;
}

TEST_F(DatabaseModels, OpenChannelsAreTheAdaptors) {
  EXPECT_FALSE(db->hasOpenChannels());
  stack->channel->openChannel();
  EXPECT_TRUE(db->hasOpenChannels());
  stack->channel->closeChannel();
  EXPECT_FALSE(db->hasOpenChannels());
}

TEST_F(DatabaseModels, AddModelIfCompatible) {
  struct {
    const char* label;
    OVModel* candidate;
    BOOL taken;
    uint32_t models;  // afterwards
  } cases[] = {
      {"the same model again", home, YES, 1},
      {"the adaptor's name and a dictionary it serves", model("Twin", "Test", connection("home")), YES, 2},
      {"another adaptor name", model("Other", "Elsewhere", connection("home")), NO, 2},
      {"no adaptor name", model("Nameless", nullptr, connection("home")), NO, 2},
      {"a dictionary the adaptor does not serve", model("Away", "Test", connection("away")), NO, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(db->addModelIfCompatible(c.candidate), c.taken) << c.label;
    EXPECT_EQ(db->models()->count(), c.models) << c.label;
    EXPECT_EQ(db->models()->indexOfObjectIdenticalTo(c.candidate) != KSNotFound, c.taken == YES) << c.label;
  }
}

TEST_F(DatabaseModels, TheLastModelAddedWinsAnEntityName) {
  OVModel* later = model("Later", "Test", connection("home"));
  db->addModel(later);
  DBNamedObject* item = DBNamedObject::class_()->new_()->autorelease();
  item->_entityName = ks::str<"Item">();
  EXPECT_EQ(text(db->entityNamed(ks::str<"Item">())->externalName()), "Later");
  EXPECT_EQ(db->entityForObject(item), db->entityNamed(ks::str<"Item">()));
  EXPECT_EQ(db->entityNamed(ks::str<"Absent">()), nullptr);
  db->removeModel(later);
  EXPECT_EQ(text(db->entityNamed(ks::str<"Item">())->externalName()), "Home");

  Raised raised = raisedBy([&] { db->removeModel(later); });
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
  EXPECT_EQ(raised.reason, "removeModel:: attempt to remove unregistered model from OVDatabase: Later");
  EXPECT_EQ(db->models()->count(), 1u);
}

// The database keeps the entities it found by name: each change to the
// home model's entities shows in the next look-up, where a kept answer
// would still give the entity found before it.
TEST_F(DatabaseModels, AnEntityNameFindsTheModelsCurrentEntity) {
  auto entity = [](const char* name, const char* externalName) {
    OVEntity* made = OVEntity::class_()->alloc()->init()->autorelease();
    made->setName(S(name));
    made->setExternalName(S(externalName));
    return made;
  };
  auto externalNameFor = [&](const char* name) -> std::string {
    OVEntity* found = db->entityNamed(S(name));
    return found ? text(found->externalName()) : "(none)";
  };
  struct {
    const char* label;
    std::function<void()> change;
    const char* name;
    std::string externalName;  // of the entity found, afterwards
  } cases[] = {
      {"as made", [] {}, "Item", "Home"},
      {"removed", [&] { home->removeEntity(home->entityNamed(S("Item"))); }, "Item", "(none)"},
      {"a new one under the name", [&] { home->addEntity(entity("Item", "Second")); }, "Item", "Second"},
      {"renamed, by its old name", [&] { home->entityNamed(S("Item"))->setName(S("Thing")); }, "Item", "(none)"},
      {"renamed, by its new name", [] {}, "Thing", "Second"},
      {"another entity taking the old name", [&] { home->addEntity(entity("Item", "Third")); }, "Item", "Third"},
  };
  for (const auto& c : cases) {
    // Asked once before the change, so that the answer is kept.
    externalNameFor(c.name);
    {
      KSAutoreleasePool* inner = KSAutoreleasePool::class_()->alloc()->init();
      c.change();
      KSRelease(inner);
    }
    EXPECT_EQ(externalNameFor(c.name), c.externalName) << c.label;
    // The entity's own name string and an equal one made anew find the same.
    OVEntity* found = db->entityNamed(S(c.name));
    if (found) {
      EXPECT_EQ(db->entityNamed(found->name()), found) << c.label;
    }
  }
}

TEST_F(DatabaseModels, ContextsAreKeptInOrderWithoutBeingRetained) {
  EXPECT_EQ(db->registeredContexts(), nullptr) << "nil, not an empty array";
  DBFakeContext* first = fakeContext(db);
  DBFakeContext* second = fakeContext(db);
  uint32_t retains = first->retainCount();
  db->registerContext(first);
  db->registerContext(second);
  EXPECT_EQ(first->retainCount(), retains);
  KSArray* contexts = db->registeredContexts();
  ASSERT_EQ(contexts->count(), 2u);
  EXPECT_EQ(contexts->objectAtIndex(0), first);
  EXPECT_EQ(contexts->objectAtIndex(1), second);
  EXPECT_EQ(db->_indexOfRegisteredContext(second), 1u);
  EXPECT_EQ(db->_indexOfRegisteredContext(fakeContext(db)), KSNotFound);

  db->unregisterContext(first);
  EXPECT_EQ(db->_indexOfRegisteredContext(second), 0u);
  db->unregisterContext(second);
  EXPECT_EQ(db->registeredContexts(), nullptr);
}

TEST_F(DatabaseModels, RegistrationRefusals) {
  DBFakeContext* known = fakeContext(db);
  db->registerContext(known);
  DBFakeContext* stranger = fakeContext(newDatabase());
  DBFakeContext* unknown = fakeContext(db);
  std::string dbText = "OVDatabase " + hex(db);
  struct {
    const char* label;
    std::function<void()> step;
    std::string reason;
  } cases[] = {
      {"another database's context", [&] { db->registerContext(stranger); },
       "registerContext:: " + dbText + " -- illegal attempt to register DBFakeContext " + hex(stranger) +
           " with different database value"},
      {"a context twice", [&] { db->registerContext(known); },
       "registerContext:: " + dbText + " -- illegal attempt to register DBFakeContext " + hex(known) + " twice"},
      {"an unknown context", [&] { db->unregisterContext(unknown); },
       "unregisterContext:: " + dbText + " -- illegal attempt to unregister unkown DBFakeContext " + hex(unknown)},
  };
  for (const auto& c : cases) {
    Raised raised = raisedBy(c.step);
    EXPECT_EQ(raised.name, "KSInternalInconsistencyException") << c.label;
    EXPECT_EQ(raised.reason, c.reason) << c.label;
    EXPECT_EQ(db->registeredContexts()->count(), 1u) << c.label;
  }
}

}  // namespace

}  // namespace database_models_test
