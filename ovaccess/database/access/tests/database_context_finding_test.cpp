// Finding and making database contexts: the coordinator's contexts all asked
// with the last accepting one answered, the store-needed notification, the
// editing-context form and the forced connection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database_context_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseChannel.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/database/adaptor/OVAdaptor.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "ovcontrol/OVCooperatingObjectStore.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVKeyGlobalID.h"
#include "ovcontrol/OVObjectStoreCoordinator.h"
#include "ovcontrol/OVTemporaryGlobalID.h"

// A context class of its own, to see which class the class side makes.
struct DBCTestContext : OVDatabaseContext {
  KS_CLASS_FACE(DBCTestContext)
};
KS_CLASS_DEFINITION(DBCTestContext, OVDatabaseContext);
KS_REGISTER_CLASS(DBCTestContext, {}, {}, {});

// Instances belong to the entity whose class name is "DBCPart".
struct DBCPart : KSObject {
  KS_CLASS_FACE(DBCPart)
};
KS_CLASS_DEFINITION(DBCPart, KSObject);
KS_REGISTER_CLASS(DBCPart, {}, {}, {});

namespace dbctest {
namespace {

using ks::str;

OVDatabaseContext* contextFor(OVModel* model) {
  OVDatabase* database = OVDatabase::class_()->alloc()->initWithModel(model)->autorelease();
  return OVDatabaseContext::class_()->alloc()->initWithDatabase(database)->autorelease();
}

class FindingContexts : public DatabaseContextTest {
 protected:
  // A context made directly (not through the class side) and added.
  OVDatabaseContext* addContext(OVModel* model) {
    OVDatabaseContext* context = contextFor(model);
    coordinator->addCooperatingObjectStore(context);
    return context;
  }
};

TEST_F(FindingContexts, EveryContextOfTheCoordinatorIsAskedAndTheLastAcceptingOneWins) {
  struct Case {
    const char* name;
    std::vector<const char*> existing;  // connection dictionaries of the contexts already there
    bool plainStoreFirst;               // a cooperating store that is no database context
    int expected;                       // index of the context answered; -1: a new one
  };
  const Case cases[] = {
      {"both accept: the second", {"{db = a;}", "{db = a;}"}, false, 1},
      {"only the first accepts", {"{db = a;}", "{db = b;}"}, false, 0},
      {"only the last accepts, behind another store", {"{db = b;}", "{db = a;}"}, true, 1},
      {"none accepts: a new one", {"{db = b;}"}, true, -1},
      {"no context at all: a new one", {}, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    if (c.plainStoreFirst)
      coordinator->addCooperatingObjectStore(OVCooperatingObjectStore::class_()->new_()->autorelease());
    std::vector<OVDatabaseContext*> existing;
    int n = 0;
    for (const char* connection : c.existing) {
      std::string name = "Old" + std::to_string(n++);
      existing.push_back(addContext(addModel(name.c_str(), connection, (name + "E").c_str())));
    }
    uint32_t storesBefore = coordinator->cooperatingObjectStores()->count();
    OVModel* wanted = addModel("Wanted", "{db = a;}", "WantedE");
    OVDatabaseContext* found =
        OVDatabaseContext::class_()->registeredDatabaseContextForModel_coordinator(wanted, coordinator);
    ASSERT_NE(found, nullptr);
    if (c.expected >= 0) {
      EXPECT_EQ(found, existing[c.expected]);
      EXPECT_EQ(coordinator->cooperatingObjectStores()->count(), storesBefore);
    } else {
      EXPECT_EQ(coordinator->cooperatingObjectStores()->count(), storesBefore + 1);
      EXPECT_EQ(coordinator->cooperatingObjectStores()->lastObject(), found);
      EXPECT_TRUE(found->isMemberOfClass(OVDatabaseContext::class_()));
    }
    // Every database that could serve the model learned it.
    for (size_t i = 0; i < existing.size(); i++)
      EXPECT_EQ(holdsModel(existing[i], wanted), std::string(c.existing[i]) == "{db = a;}") << i;
    EXPECT_TRUE(holdsModel(found, wanted));
  }
}

TEST_F(FindingContexts, AStoreNeededIsAnsweredByFetchGlobalIDOrObject) {
  enum How { kFetch, kKeyGlobalID, kTemporaryGlobalID, kObject, kUnknownEntity };
  struct Case {
    const char* name;
    How how;
    bool classToRegister;  // NO: the class to register is nil
    bool made;             // a context of DBCTestContext serves the model afterwards
  };
  const Case cases[] = {
      {"by the fetch's entity", kFetch, true, true},
      {"by a key global ID's entity", kKeyGlobalID, true, true},
      {"a temporary global ID names no model", kTemporaryGlobalID, true, false},
      {"by the object's entity", kObject, true, true},
      {"an entity no model holds", kUnknownEntity, true, false},
      {"nothing while the class to register is nil", kFetch, false, false},
  };
  Class saved = OVDatabaseContext::class_()->contextClassToRegister();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    OVModel* model = addModel("Parts", "{db = p;}", "Part", "DBCPart");
    OVDatabaseContext::class_()->setContextClassToRegister(c.classToRegister ? DBCTestContext::class_() : nullptr);
    KSString* entityName = c.how == kUnknownEntity ? str<"Nobody">() : str<"Part">();
    id key = str<"k1">();
    switch (c.how) {
      case kFetch:
      case kUnknownEntity:
        coordinator->requestStoreForGlobalID_fetchSpecification_object(
            nullptr,
            OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(entityName,
                                                                                                    nullptr, nullptr),
            nullptr);
        break;
      case kKeyGlobalID:
        coordinator->requestStoreForGlobalID_fetchSpecification_object(
            OVKeyGlobalID::class_()->globalIDWithEntityName_keys_keyCount_zone(entityName, &key, 1, nullptr), nullptr,
            nullptr);
        break;
      case kTemporaryGlobalID:
        coordinator->requestStoreForGlobalID_fetchSpecification_object(
            OVTemporaryGlobalID::class_()->new_()->autorelease(), nullptr, nullptr);
        break;
      case kObject:
        coordinator->requestStoreForGlobalID_fetchSpecification_object(nullptr, nullptr,
                                                                        DBCPart::class_()->new_()->autorelease());
        break;
    }
    OVDatabaseContext::class_()->setContextClassToRegister(saved);
    std::vector<OVDatabaseContext*> made = contexts();
    if (c.made) {
      ASSERT_EQ(made.size(), 1u);
      EXPECT_TRUE(made[0]->isMemberOfClass(DBCTestContext::class_()));
      EXPECT_TRUE(holdsModel(made[0], model));
    } else {
      EXPECT_TRUE(made.empty());
    }
  }
}

TEST_F(FindingContexts, TheEditingContextFormTakesACoordinatorOrADatabaseContextAsRootStore) {
  enum Root { kCoordinator, kAcceptingContext, kRefusingContext, kPlainStore };
  struct Case {
    const char* name;
    Root root;
    const char* raised;  // "" when a context is answered
  };
  const Case cases[] = {
      {"coordinator", kCoordinator, ""},
      {"database context accepting the model", kAcceptingContext, ""},
      {"database context refusing it", kRefusingContext,
       "registeredDatabaseContextForModel:editingContext:: Cannot register the database context for the model Wanted"},
      {"another store", kPlainStore,
       "registeredDatabaseContextForModel:editingContext:: Cannot register the database context for the model Wanted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OVModel* wanted = addModel("Wanted", "{db = a;}", "WantedE");
    OVDatabaseContext* rootContext = nullptr;
    OVObjectStore* root = coordinator;
    if (c.root == kAcceptingContext || c.root == kRefusingContext) {
      OVModel* other = addModel("Other", c.root == kAcceptingContext ? "{db = a;}" : "{db = b;}", "OtherE");
      root = rootContext = contextFor(other);
    } else if (c.root == kPlainStore) {
      root = OVCooperatingObjectStore::class_()->new_()->autorelease();
    }
    OVEditingContext* child = OVEditingContext::class_()->alloc()->initWithParentObjectStore(root)->autorelease();
    OVDatabaseContext* found = nullptr;
    Raised raised = raisedBy([&] {
      found = OVDatabaseContext::class_()->registeredDatabaseContextForModel_editingContext(wanted, child);
    });
    if (*c.raised) {
      EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
      EXPECT_EQ(raised.reason, c.raised);
    } else {
      EXPECT_EQ(raised.name, "") << raised.reason;
      ASSERT_NE(found, nullptr);
      if (rootContext) {
        EXPECT_EQ(found, rootContext);
      } else {
        EXPECT_EQ(contexts(), std::vector<OVDatabaseContext*>{found});
      }
      EXPECT_TRUE(holdsModel(found, wanted));
    }
    TearDown();
    SetUp();
  }
}

TEST_F(FindingContexts, AForcedConnectionRefusesANilModelAndARootThatIsNoCoordinator) {
  OVModel* model = addModel("Wanted", "{db = a;}", "WantedE");
  Raised nilModel = raisedBy([&] {
    OVDatabaseContext::class_()->forceConnectionWithModel_connectionDictionaryOverrides_editingContext(nullptr, nullptr,
                                                                                                      ec);
  });
  EXPECT_EQ(nilModel.name, "KSInvalidArgumentException");
  EXPECT_EQ(nilModel.reason,
            "forceConnectionWithModel:connectionDictionaryOverrides:editingContext: -- OVDatabaseContext: model should "
            "not be nil.");
  OVDatabaseContext* root = contextFor(model);
  OVEditingContext* child = OVEditingContext::class_()->alloc()->initWithParentObjectStore(root)->autorelease();
  Raised notCoordinator = raisedBy([&] {
    OVDatabaseContext::class_()->forceConnectionWithModel_connectionDictionaryOverrides_editingContext(model, nullptr,
                                                                                                      child);
  });
  EXPECT_EQ(notCoordinator.name, "KSInternalInconsistencyException");
  std::string prefix = "forceConnectionWithModel:connectionDictionaryOverrides:editingContext:: " + describe(child) +
                       " has a rootObjectStore " + describe(root);
  EXPECT_EQ(notCoordinator.reason, prefix + " which is not an OVObjectStoreCoordinator");
}

TEST_F(FindingContexts, AForcedConnectionReconnectsWithTheOverridesOnlyWhenTheDictionaryDiffers) {
  struct Case {
    const char* name;
    bool existing;          // a context of the model is in the coordinator, with an open channel
    const char* overrides;  // nullptr: none
    bool reconnected;       // the old channel was dropped and a new one opened
    const char* finalDictionary;
  };
  const Case cases[] = {
      {"equal dictionary: answered at once", true, nullptr, false, "{db = a; user = u;}"},
      {"overrides equal to what is there: answered at once", true, "{user = u;}", false, "{db = a; user = u;}"},
      {"overrides: channels dropped, new dictionary, a channel opened", true, "{user = v;}", true,
       "{db = a; user = v;}"},
      {"no context yet: a new one with an open channel", false, nullptr, true, "{db = a; user = u;}"},
      {"no context yet, with overrides", false, "{db = b;}", true, "{db = b; user = u;}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OVModel* model = addModel("Wanted", "{db = a; user = u;}", "WantedE");
    OVDatabaseContext* before = nullptr;
    OVDatabaseChannel* oldChannel = nullptr;
    if (c.existing) {
      before = OVDatabaseContext::class_()->registeredDatabaseContextForModel_coordinator(model, coordinator);
      oldChannel = before->availableChannel();
      ASSERT_TRUE(isOpen(oldChannel));
    }
    OVDatabaseContext* forced =
        OVDatabaseContext::class_()->forceConnectionWithModel_connectionDictionaryOverrides_editingContext(
            model, c.overrides ? dict(c.overrides) : nullptr, ec);
    ASSERT_NE(forced, nullptr);
    if (before) {
      EXPECT_EQ(forced, before);
    }
    EXPECT_EQ(contexts(), std::vector<OVDatabaseContext*>{forced});
    EXPECT_TRUE(forced->database()->adaptor()->connectionDictionary()->isEqual(dict(c.finalDictionary)))
        << describe(forced->database()->adaptor()->connectionDictionary());
    KSArray* channels = forced->registeredChannels();
    ASSERT_EQ(channels->count(), 1u);
    auto* channel = ks::as<OVDatabaseChannel>(channels->objectAtIndex(0));
    EXPECT_TRUE(isOpen(channel));
    if (oldChannel) {
      EXPECT_EQ(channel != oldChannel, c.reconnected);
    }
    TearDown();
    SetUp();
  }
}

TEST_F(FindingContexts, AForcedConnectionAddsTheGroupsModelsSharingTheModelsOwnDictionary) {
  OVModel* model = addModel("Wanted", "{db = a;}", "WantedE");
  OVModel* same = addModel("Same", "{db = a;}", "SameE");
  OVModel* otherDictionary = addModel("OtherDictionary", "{db = b;}", "OtherDictionaryE");
  OVModel* overridden = addModel("Overridden", "{db = c;}", "OverriddenE");
  OVModel* otherAdaptor = addModel("OtherAdaptor", "{db = a;}", "OtherAdaptorE");
  otherAdaptor->setAdaptorName(str<"None">());
  OVDatabaseContext* forced =
      OVDatabaseContext::class_()->forceConnectionWithModel_connectionDictionaryOverrides_editingContext(
          model, dict("{db = c;}"), ec);
  EXPECT_TRUE(holdsModel(forced, model));
  EXPECT_TRUE(holdsModel(forced, same));
  EXPECT_FALSE(holdsModel(forced, otherDictionary));
  EXPECT_FALSE(holdsModel(forced, overridden));  // compared with the model's own dictionary, not the overridden one
  EXPECT_FALSE(holdsModel(forced, otherAdaptor));
  // Forcing again adds nothing twice.
  forced->_forceDisconnect();
  OVDatabaseContext::class_()->forceConnectionWithModel_connectionDictionaryOverrides_editingContext(
      model, dict("{db = d;}"), ec);
  EXPECT_EQ(forced->database()->models()->count(), 2u);
}

TEST_F(FindingContexts, AForcedConnectionPassesOnTheAdaptorsRefusalWhileAnotherContextKeepsAChannelOpen) {
  OVModel* model = addModel("Wanted", "{db = a;}", "WantedE");
  OVDatabaseContext* context =
      OVDatabaseContext::class_()->registeredDatabaseContextForModel_coordinator(model, coordinator);
  OVDatabaseContext* sibling =
      OVDatabaseContext::class_()->alloc()->initWithDatabase(context->database())->autorelease();
  OVDatabaseChannel* siblingChannel = sibling->availableChannel();
  ASSERT_TRUE(isOpen(siblingChannel));
  Raised raised = raisedBy([&] {
    OVDatabaseContext::class_()->forceConnectionWithModel_connectionDictionaryOverrides_editingContext(
        model, dict("{db = z;}"), ec);
  });
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
  EXPECT_NE(raised.reason.find("connection dictionary cannot be set while there are open channels"), std::string::npos)
      << raised.reason;
  EXPECT_TRUE(context->database()->adaptor()->connectionDictionary()->isEqual(dict("{db = a;}")));
  EXPECT_TRUE(isOpen(siblingChannel));
  sibling->_forceDisconnect();
}

}  // namespace
}  // namespace dbctest
