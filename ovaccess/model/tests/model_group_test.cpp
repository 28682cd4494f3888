// Model groups: adding with its two refusals, the notices, lookups, paths,
// the delegate's bits, the description, the coordinator's group and the
// class side. The global group is made once per process from the bundles
// loaded then, and bundles stay loaded: every case that builds it from test
// bundles runs in a child process of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableSet.h"
#include "keelson/os/KSBundle.h"
#include "keelson/os/KSLog.h"
#include "keelson/os/KSNotification.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/text/KSString.h"
#include "model_fixtures.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVModelGroup.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess/model/OVStoredProcedure.h"
#include "ovcontrol/OVClassDescription.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVGenericRecord.h"
#include "ovcontrol/OVObjectStoreCoordinator.h"
#include "ovcontrol/tests/run_threads.h"

namespace model_group_test {

namespace fs = std::filesystem;
using modeltest::S;

// Records the notices of groups: their names and objects, in order.
struct GroupNoticeRecorder : KSObject {
  KS_CLASS_FACE(GroupNoticeRecorder)
};
// A delegate answering a chosen group from defaultModelGroup and two of the
// operations whose bits a group records.
struct GroupTestDelegate : KSObject {
  KS_CLASS_FACE(GroupTestDelegate)
  OVModelGroup* _answer;  // not retained
};
// A group delegate that supplies one entity for a destination no model has.
struct GroupTestDestinationDelegate : KSObject {
  KS_CLASS_FACE(GroupTestDestinationDelegate)
  OVEntity* _supplied;  // not retained
};
// An object that names its entity itself.
struct GroupTestNamed : KSObject {
  KS_CLASS_FACE(GroupTestNamed)
};
// A class description standing for an entity, as the entity's own does.
struct GroupTestEntityDescription : OVClassDescription {
  KS_CLASS_FACE(GroupTestEntityDescription)
  OVEntity* _entity;  // not retained
};

namespace {

struct Notice {
  std::string name;
  id object;
  bool inGroup;  // whether the model was in the recorded group when posted
};
std::vector<Notice> notices;
OVModelGroup* watchedGroup = nullptr;
std::atomic<int> modelsAdded{0};

void noticed(GroupNoticeRecorder*, SEL, KSNotification* n) {
  modelsAdded++;
  if (!watchedGroup) return;
  OVModel* model = ks::as<OVModel>(n->object());
  notices.push_back({text(n->name()), model, watchedGroup->modelNamed(model->name()) == model});
}

id answer(GroupTestDelegate* self, SEL) { return self->_answer; }
id nothingFor3(GroupTestDelegate*, SEL, id, id, id) { return nil; }
id nothingFor2(GroupTestDelegate*, SEL, id, id) { return nil; }
KSString* partyName(GroupTestNamed*, SEL) { return S("Party"); }
std::vector<std::string> lookedUp;
OVEntity* supply(GroupTestDestinationDelegate* self, SEL, id, KSString* name) {
  lookedUp.push_back(text(name));
  return self->_supplied;
}
OVEntity* describedEntity(GroupTestEntityDescription* self, SEL) { return self->_entity; }
KSString* describedName(GroupTestEntityDescription* self, SEL) { return self->_entity->name(); }

}  // namespace

KS_CLASS_DEFINITION(GroupNoticeRecorder, KSObject);
KS_REGISTER_CLASS(GroupNoticeRecorder, {ks::method<noticed>("noticed:")});
KS_CLASS_DEFINITION(GroupTestDelegate, KSObject);
KS_REGISTER_CLASS(GroupTestDelegate, {
                                         ks::method<answer>("defaultModelGroup"),
                                         ks::method<nothingFor3>("entity:relationshipForRow:relationship:"),
                                         ks::method<nothingFor2>("subEntityForEntity:primaryKey:"),
                                     });
KS_CLASS_DEFINITION(GroupTestDestinationDelegate, KSObject);
KS_REGISTER_CLASS(GroupTestDestinationDelegate,
                  {ks::method<supply>("relationship:failedToLookupDestinationNamed:")});
KS_CLASS_DEFINITION(GroupTestNamed, KSObject);
KS_REGISTER_CLASS(GroupTestNamed, {ks::method<partyName>("entityName")});
KS_CLASS_DEFINITION(GroupTestEntityDescription, OVClassDescription);
KS_REGISTER_CLASS(GroupTestEntityDescription, {
                                                  ks::method<describedEntity>("entity"),
                                                  ks::method<describedName>("entityName"),
                                              });

namespace {

OVModel* emptyModel(const char* name, std::initializer_list<const char*> entities = {}) {
  OVModel* model = OVModel::class_()->alloc()->init()->autorelease();
  model->setName(S(name));
  for (const char* e : entities) {
    OVEntity* entity = OVEntity::class_()->alloc()->init()->autorelease();
    entity->setName(S(e));
    model->addEntity(entity);
  }
  return model;
}

// A model directory of entities without properties, as the writer lays it out.
void writeModel(const fs::path& dir, const std::string& name, std::initializer_list<const char*> entities) {
  fs::path model = dir / (name + ".ovmodeld");
  fs::create_directories(model);
  std::string list;
  for (const char* e : entities) {
    list += std::string(list.empty() ? "" : ", ") + "{className = OVGenericRecord; name = " + e + "; }";
    modeltest::writeText(model / (std::string(e) + ".plist"),
                         std::string("{className = OVGenericRecord; name = ") + e + "; }");
  }
  modeltest::writeText(model / "index.ovmodeld", "{OVModelVersion = 2.1; entities = (" + list + "); }");
}

// A bundle directory whose resources hold the given model directories.
struct BundleModels {
  std::string model;
  std::initializer_list<const char*> entities;
};
KSBundle* loadBundle(const fs::path& root, const std::string& name, std::initializer_list<BundleModels> models) {
  fs::path resources = root / (name + ".bundle") / "Resources";
  fs::create_directories(resources);
  modeltest::writeText(resources / "Info.plist", "{ }");
  for (const BundleModels& m : models) writeModel(resources, m.model, m.entities);
  return KSBundle::class_()->bundleWithPath(S((root / (name + ".bundle")).string()));
}

std::vector<std::string> sortedNames(KSArray* names) {
  std::vector<std::string> all;
  KSArray* sorted = names->sortedArrayUsingSelector(ks::sel<"compare:">());
  for (uint32_t i = 0; i < sorted->count(); i++) all.push_back(text(ks::as<KSString>(sorted->objectAtIndex(i))));
  return all;
}

class ModelGroup : public modeltest::ModelTest {
 protected:
  void SetUp() override {
    modeltest::ModelTest::SetUp();
    group = OVModelGroup::class_()->alloc()->init()->autorelease();
  }
  OVModelGroup* group = nullptr;
};

// The names a set's description lists after its address: "<class: 0x..> (a, b)".
std::vector<std::string> namesListed(const std::string& reason) {
  std::vector<std::string> names;
  size_t open = reason.rfind("> (");
  if (open == std::string::npos || reason.back() != ')') return names;
  std::string list = reason.substr(open + 3, reason.size() - open - 4);
  for (size_t start = 0; start <= list.size();) {
    size_t comma = list.find(", ", start);
    names.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 2;
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(ModelGroup, AddingRefusesASecondNameAndSharedEntityNamesLeavingTheGroupUnchanged) {
  group->addModel(emptyModel("Books", {"Author", "Title", "Shelf"}));
  std::string prefix = "addModel: -- OVModelGroup " + text(KSString::class_()->stringWithFormat(S("0x%x"), group)) + ": ";
  struct Case {
    OVModel* model;
    std::string reason;  // up to the shared names
    std::vector<std::string> shared;
  } cases[] = {
      {emptyModel("Books", {"Other"}), prefix + "Illegal attempt to add model named 'Books' more than once.", {}},
      {emptyModel("Shop", {"Customer", "Shelf", "Author"}),
       prefix + "The model 'Shop' has an entity name conflict with the entities already in the model group <",
       {"Author", "Shelf"}},
  };
  for (const Case& c : cases) {
    Raised raised = raisedBy([&] { group->addModel(c.model); });
    EXPECT_EQ(raised.name, "KSInvalidArgumentException");
    EXPECT_EQ(raised.reason.substr(0, c.reason.size()), c.reason);
    if (!c.shared.empty()) {
      EXPECT_EQ(namesListed(raised.reason), c.shared) << raised.reason;
    }
    EXPECT_FALSE(c.model->modelGroup());
  }
  EXPECT_EQ(sortedNames(group->modelNames()), (std::vector<std::string>{"Books"}));
  EXPECT_FALSE(group->entityNamed(S("Customer")));
}

TEST_F(ModelGroup, NoticesFollowJoiningAndLeaving) {
  GroupNoticeRecorder* recorder = GroupNoticeRecorder::class_()->alloc()->init()->autorelease();
  KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
  center->addObserver_selector_name_object(recorder, ks::sel<"noticed:">(), OVModelAddedNotification, nil);
  center->addObserver_selector_name_object(recorder, ks::sel<"noticed:">(), OVModelInvalidatedNotification, nil);
  notices.clear();
  watchedGroup = group;
  OVModel* model = emptyModel("Books", {"Author"});
  group->addModel(model);
  group->removeModel(nullptr);
  group->removeModel(model);
  watchedGroup = nullptr;
  center->removeObserver(recorder);
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].name, "OVModelAddedNotification");
  EXPECT_TRUE(notices[0].inGroup);
  EXPECT_EQ(notices[1].name, "OVModelInvalidatedNotification");
  EXPECT_FALSE(notices[1].inGroup);
  EXPECT_EQ(notices[0].object, model);
  EXPECT_EQ(notices[1].object, model);
  EXPECT_FALSE(model->modelGroup());
}

TEST_F(ModelGroup, LookupsGoAcrossTheModels) {
  OVModel* sample = group->addModelWithFile(S(modeltest::samplePath().string()));
  ASSERT_TRUE(sample);
  EXPECT_EQ(text(sample->name()), "Sample");
  group->addModel(emptyModel("Books", {"Author"}));
  EXPECT_EQ(group->entityNamed(S("Author"))->model(), group->modelNamed(S("Books")));
  EXPECT_EQ(group->entityNamed(S("Person"))->model(), sample);
  EXPECT_FALSE(group->entityNamed(S("Nobody")));
  EXPECT_EQ(text(group->storedProcedureNamed(S("nextPartyKey"))->name()), "nextPartyKey");
  EXPECT_EQ(text(group->fetchSpecificationNamed_entityNamed(S("byName"), S("Party"))->entityName()), "Party");
  EXPECT_FALSE(group->fetchSpecificationNamed_entityNamed(S("byName"), S("Author")));
  GroupTestNamed* named = GroupTestNamed::class_()->alloc()->init()->autorelease();
  EXPECT_EQ(group->entityForObject(named), sample->entityNamed(S("Party")));
}

TEST_F(ModelGroup, AGenericRecordFindsItsEntityThroughItsClassDescription) {
  OVModel* sample = group->addModelWithFile(S(modeltest::samplePath().string()));
  ASSERT_TRUE(sample);
  OVEntity* person = group->entityNamed(S("Person"));
  GroupTestEntityDescription* described = GroupTestEntityDescription::class_()->alloc()->init()->autorelease();
  described->_entity = person;
  OVClassDescription* plain = OVClassDescription::class_()->alloc()->init()->autorelease();
  OVGenericRecord* record =
      OVGenericRecord::class_()->alloc()->initWithEditingContext_classDescription_globalID(nil, plain, nil)->autorelease();
  // A description with no entity behind it gives none.
  EXPECT_FALSE(record->entity());
  // Made with a description that answers entity, a record asks that
  // entity for its value dictionary; here the description is put in
  // afterwards, so the test needs only what the group itself offers.
  record->_classDescription = described->retain();
  plain->release();
  EXPECT_EQ(record->entity(), person);
  EXPECT_EQ(group->entityForObject(record), person);
  EXPECT_EQ(sample->entityForObject(record), person);
  EXPECT_FALSE(emptyModel("Elsewhere")->entityForObject(record));
}

TEST_F(ModelGroup, RenamingAModelMovesItUnderItsNewName) {
  OVModel* sample = group->addModelWithFile(S(modeltest::samplePath().string()));
  ASSERT_TRUE(sample);
  GroupNoticeRecorder* recorder = GroupNoticeRecorder::class_()->alloc()->init()->autorelease();
  KSNotificationCenter* center = KSNotificationCenter::class_()->defaultCenter();
  center->addObserver_selector_name_object(recorder, ks::sel<"noticed:">(), OVModelAddedNotification, nil);
  center->addObserver_selector_name_object(recorder, ks::sel<"noticed:">(), OVModelInvalidatedNotification, nil);
  notices.clear();
  watchedGroup = group;
  sample->setName(S("Renamed"));
  watchedGroup = nullptr;
  center->removeObserver(recorder);
  EXPECT_EQ(sortedNames(group->modelNames()), (std::vector<std::string>{"Renamed"}));
  EXPECT_EQ(group->modelNamed(S("Renamed")), sample);
  EXPECT_EQ(sample->modelGroup(), group);
  EXPECT_EQ(group->entityNamed(S("Person"))->parentEntity(), group->entityNamed(S("Party")));
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].name, "OVModelInvalidatedNotification");
  EXPECT_EQ(notices[1].name, "OVModelAddedNotification");
  EXPECT_TRUE(notices[1].inGroup);
}

// A sub-entity's stub recorded in one model links to a parent of another
// once both are in one group, whichever of them is built first.
TEST_F(ModelGroup, SubEntitiesLinkAcrossModels) {
  for (bool childFirst : {false, true}) {
    OVModelGroup* each = OVModelGroup::class_()->alloc()->init()->autorelease();
    fs::path staff = dir / (childFirst ? "b" : "a") / "Staff.ovmodeld";
    fs::create_directories(staff);
    modeltest::writeText(staff / "index.ovmodeld",
                         "{entities = ({className = OVGenericRecord; name = Employee; parent = Party; }); }");
    modeltest::writeText(staff / "Employee.plist", "{className = OVGenericRecord; name = Employee; parent = Party; }");
    OVModel* sample = each->addModelWithFile(S(modeltest::samplePath().string()));
    OVModel* other = each->addModelWithFile(S(staff.string()));
    ASSERT_TRUE(sample && other);
    OVEntity* employee = childFirst ? each->entityNamed(S("Employee")) : nullptr;
    OVEntity* party = each->entityNamed(S("Party"));
    if (!employee) employee = each->entityNamed(S("Employee"));
    EXPECT_EQ(employee->model(), other);
    EXPECT_EQ(employee->parentEntity(), party) << childFirst;
    EXPECT_EQ(sortedNames(ks::send<KSArray*>(party->subEntities(), ks::sel<"valueForKey:">(), S("name"))),
              (std::vector<std::string>{"Employee", "Person"}))
        << childFirst;
  }
}

TEST_F(ModelGroup, AModelIsFoundByPathOnlyWhenReadFromThatDirectory) {
  fs::create_directories(dir / "one");
  fs::create_directories(dir / "two");
  fs::copy(modeltest::samplePath(), dir / "one/Sample.ovmodeld", fs::copy_options::recursive);
  fs::copy(modeltest::samplePath(), dir / "two/Sample.ovmodeld", fs::copy_options::recursive);
  fs::create_directory_symlink(dir / "one", dir / "link");
  OVModel* model = group->addModelWithFile(S((dir / "one/Sample.ovmodeld").string()));
  ASSERT_TRUE(model);
  struct Case {
    std::string path;
    bool found;
  } cases[] = {
      {(dir / "one/Sample.ovmodeld").string(), true},
      {(dir / "one/../one/Sample.ovmodeld").string(), true},
      {(dir / "link/Sample.ovmodeld").string(), true},
      {(dir / "two/Sample.ovmodeld").string(), false},
      {(dir / "one/Other.ovmodeld").string(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(group->modelWithPath(S(c.path)) == model, c.found) << c.path;
  EXPECT_FALSE(group->modelWithPath(S((dir / "two/Sample.ovmodeld").string())));
}

TEST_F(ModelGroup, TheDelegateBitsFollowWhatItAnswers) {
  GroupTestDelegate* delegate = GroupTestDelegate::class_()->alloc()->init()->autorelease();
  group->setDelegate(delegate);
  EXPECT_EQ(group->delegate(), static_cast<id>(delegate));
  OVModelGroupDelegateRespondsTo bits = group->_delegateRespondsTo;
  EXPECT_EQ(bits.relationshipForRow, 1u);
  EXPECT_EQ(bits.finalSubEntityForEntity, 1u);
  EXPECT_EQ(bits.entityNamed + bits.subEntityForEntity + bits.failedToLookupClassNamed +
                bits.classForObjectWithGlobalID,
            0u);
  group->setDelegate(nil);
  bits = group->_delegateRespondsTo;
  EXPECT_EQ(bits.relationshipForRow + bits.finalSubEntityForEntity, 0u);
  EXPECT_FALSE(group->delegate());
}

TEST_F(ModelGroup, TheDescriptionListsNamesAndPathsOrSaysItIsEmpty) {
  EXPECT_EQ(text(group->description()), "There are no models in the current OVModelGroup.");
  OVModel* sample = group->addModelWithFile(S(modeltest::samplePath().string()));
  group->addModel(emptyModel("Books"));
  KSArray* pairs = ks::as<KSArray>(group->description()->propertyList());
  ASSERT_EQ(pairs->count(), 2u);
  std::vector<std::string> rows;
  for (uint32_t i = 0; i < pairs->count(); i++)
    rows.push_back(describe(pairs->objectAtIndex(i)));
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::string>{describe(KSArray::class_()->arrayWithObjects(S("Books"), S("no path"))),
                                            describe(KSArray::class_()->arrayWithObjects(S("Sample"), sample->path()))}));
}

TEST_F(ModelGroup, ACoordinatorKeepsTheGroupItFirstWorkedWith) {
  OVModelGroup* before = OVModelGroup::class_()->defaultGroup();
  OVObjectStoreCoordinator* first = OVObjectStoreCoordinator::class_()->alloc()->init()->autorelease();
  first->setUserInfo(ks::as<KSDictionary>(S("{kept = yes; }")->propertyList()));
  EXPECT_EQ(first->modelGroup(), before);
  EXPECT_EQ(text(ks::as<KSString>(first->userInfo()->objectForKey(S("kept")))), "yes");
  OVModelGroup::class_()->setDefaultGroup(group);
  EXPECT_EQ(OVModelGroup::class_()->defaultGroup(), group);
  EXPECT_EQ(first->modelGroup(), before);
  OVObjectStoreCoordinator* later = OVObjectStoreCoordinator::class_()->alloc()->init()->autorelease();
  EXPECT_EQ(later->modelGroup(), group);
  OVModelGroup::class_()->setDefaultGroup(before);
}

TEST_F(ModelGroup, AClassDelegateAnsweringNilFallsBackToTheGlobalGroup) {
  GroupTestDelegate* delegate = GroupTestDelegate::class_()->alloc()->init()->autorelease();
  OVModelGroup::class_()->setClassDelegate(delegate);
  EXPECT_EQ(OVModelGroup::class_()->classDelegate(), static_cast<id>(delegate));
  EXPECT_EQ(OVModelGroup::class_()->defaultGroup(), OVModelGroup::class_()->globalModelGroup());
  delegate->_answer = group;
  EXPECT_EQ(OVModelGroup::class_()->defaultGroup(), group);
  OVModelGroup::class_()->setClassDelegate(nil);
  EXPECT_EQ(OVModelGroup::class_()->defaultGroup(), OVModelGroup::class_()->globalModelGroup());
}

TEST_F(ModelGroup, TheEarlierReleaseFormsLogOnceEach) {
  std::vector<std::string> lines;
  static std::vector<std::string>* into = nullptr;
  into = &lines;
  _KSSetLogCStringFunction([](const char* t, uint32_t n, BOOL) { into->emplace_back(t, n); });
  GroupTestDelegate* delegate = GroupTestDelegate::class_()->alloc()->init()->autorelease();
  for (int i = 0; i < 3; i++) {
    OVModelGroup::class_()->setDelegate(delegate);
    EXPECT_EQ(OVModelGroup::class_()->delegate(), static_cast<id>(delegate));
  }
  OVModelGroup::class_()->setClassDelegate(nil);
  _KSSetLogCStringFunction(nullptr);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "*** [OVModelGroup setDelegate:] is deprecated OVF API. Convert your code to use "
                       "[OVModelGroup setClassDelegate:] instead.",
                       "*** [OVModelGroup delegate] is deprecated OVF API. Convert your code to use "
                       "[OVModelGroup classDelegate] instead.",
                   }));
}

// ---- Models of a group referring to each other.

// Orders.ovmodeld: Order, whose relationship "customer" leads to the
// entity named destination, kept in another model of the group.
void writeOrders(const fs::path& at, const char* destination) {
  fs::create_directories(at);
  modeltest::writeText(at / "index.ovmodeld",
                       "{entities = ({className = OVGenericRecord; name = Order; }, "
                       "{className = OVGenericRecord; name = Line; }); }");
  modeltest::writeText(at / "Order.plist",
                       std::string("{className = OVGenericRecord; name = Order; externalName = ORDERS; "
                                   "attributes = ({columnName = ID; name = orderID; }, "
                                   "{columnName = PARTY_ID; name = partyID; }); primaryKeyAttributes = (orderID); "
                                   "relationships = ({name = customer; destination = ") +
                           destination +
                           "; joins = ({sourceAttribute = partyID; destinationAttribute = partyID; }); "
                           "joinSemantic = OVInnerJoin; }); }");
  modeltest::writeText(at / "Line.plist",
                       "{className = OVGenericRecord; name = Line; attributes = ({columnName = ID; name = lineID; }); "
                       "primaryKeyAttributes = (lineID); }");
}

class ModelGroupReferences : public ModelGroup {
 protected:
  void SetUp() override {
    ModelGroup::SetUp();
    sample = group->addModelWithFile(S(modeltest::samplePath().string()));
    ASSERT_TRUE(sample);
  }
  OVModel* orders(const char* destination) {
    writeOrders(dir / "Orders.ovmodeld", destination);
    return group->addModelWithFile(S((dir / "Orders.ovmodeld").string()));
  }
  OVModel* sample = nullptr;
};

TEST_F(ModelGroupReferences, ADestinationIsFoundInAnotherModel) {
  OVModel* model = orders("Party");
  OVRelationship* customer = group->entityNamed(S("Order"))->relationshipNamed(S("customer"));
  ASSERT_TRUE(customer);
  EXPECT_EQ(customer->destinationEntity(), sample->entityNamed(S("Party")));
  EXPECT_EQ(customer->joins()->count(), 1u);
  EXPECT_TRUE(model->externalModelsReferenced()->containsObjectIdenticalTo(sample));
  EXPECT_TRUE(model->externalModelsCurrentlyReferenced()->containsObjectIdenticalTo(sample));
  EXPECT_EQ(sample->externalModelsReferenced()->count(), 0u);
}

TEST_F(ModelGroupReferences, TheDelegateAnswersForADestinationNoModelHas) {
  OVModel* model = orders("Ghost");
  // An entity's relationships are read on first use.
  Raised alone = raisedBy([&] { model->entityNamed(S("Order"))->relationshipNamed(S("customer")); });
  EXPECT_NE(alone.reason.find("cannot find entity named Ghost for destination of relationship customer"),
            std::string::npos)
      << alone.reason;
  GroupTestDestinationDelegate* delegate = GroupTestDestinationDelegate::class_()->alloc()->init()->autorelease();
  delegate->_supplied = sample->entityNamed(S("Party"));
  group->setDelegate(delegate);
  lookedUp.clear();
  OVEntity* order = model->entityNamed(S("Order"));
  ASSERT_TRUE(order);
  EXPECT_EQ(order->relationshipNamed(S("customer"))->destinationEntity(), delegate->_supplied);
  EXPECT_EQ(lookedUp, (std::vector<std::string>{"Ghost"}));
  group->setDelegate(nil);
}

// Prototype entities may live in another model of the group: the entity
// named after the adaptor replaces what "OVPrototypes" gives under the same
// name, and an attribute inherits from the prototype found so.
TEST_F(ModelGroupReferences, PrototypesComeFromAnotherModelAndTheAdaptorsEntityWins) {
  fs::path protos = dir / "Protos.ovmodeld";
  fs::create_directories(protos);
  modeltest::writeText(protos / "index.ovmodeld",
                       "{entities = ({className = OVGenericRecord; name = OVPrototypes; }, "
                       "{className = OVGenericRecord; name = OVFlatPrototypes; }); }");
  modeltest::writeText(protos / "OVPrototypes.plist",
                       "{name = OVPrototypes; attributes = ({name = amount; columnName = \"\"; externalType = NUMBER; }, "
                       "{name = label; columnName = \"\"; externalType = TEXT; }); }");
  modeltest::writeText(protos / "OVFlatPrototypes.plist",
                       "{name = OVFlatPrototypes; attributes = ({name = amount; columnName = \"\"; "
                       "externalType = DECIMAL; }); }");
  ASSERT_TRUE(group->addModelWithFile(S(protos.string())));
  struct Case {
    const char* prototype;
    const char* externalType;
  } cases[] = {{"amount", "DECIMAL"}, {"label", "TEXT"}};
  for (const Case& c : cases) {
    OVAttribute* found = sample->prototypeAttributeNamed(S(c.prototype));
    ASSERT_TRUE(found) << c.prototype;
    EXPECT_EQ(text(found->externalType()), c.externalType);
  }
  EXPECT_EQ(sample->prototypeAttributeNamed(S("amount"))->entity(), group->entityNamed(S("OVFlatPrototypes")));
  OVEntity* person = sample->entityNamed(S("Person"));
  KSDictionary* plist = ks::as<KSDictionary>(S("{name = total; columnName = TOTAL; prototypeName = amount; }")->propertyList());
  OVAttribute* total = OVAttribute::class_()->alloc()->initWithPropertyList_owner(plist, person)->autorelease();
  EXPECT_EQ(total->prototype(), sample->prototypeAttributeNamed(S("amount")));
  EXPECT_EQ(text(total->externalType()), "DECIMAL");
}

// Removing a model that another one refers to turns every built entity of
// the group back into a stub, to be bound again to the models then present;
// removing one nobody refers to leaves the built entities alone.
TEST_F(ModelGroupReferences, RemovingAReferencedModelUnbindsTheOthers) {
  OVModel* model = orders("Party");
  OVModel* loose = emptyModel("Loose", {"Spare"});
  group->addModel(loose);
  group->entityNamed(S("Order"));
  group->entityNamed(S("Line"));
  group->entityNamed(S("Person"));
  ASSERT_EQ(model->_instantiatedEntities()->count(), 2u);
  group->removeModel(loose);
  EXPECT_EQ(model->_instantiatedEntities()->count(), 2u);
  EXPECT_GT(sample->_instantiatedEntities()->count(), 0u);
  sample->retain();
  group->removeModel(sample);
  EXPECT_EQ(model->_instantiatedEntities()->count(), 0u);
  EXPECT_EQ(sortedNames(model->entityNames()), (std::vector<std::string>{"Line", "Order"}));
  EXPECT_FALSE(sample->modelGroup());
  // Bound again on next use, to the models present now.
  EXPECT_TRUE(model->entityNamed(S("Line")));
  Raised unbound = raisedBy([&] { model->entityNamed(S("Order"))->relationshipNamed(S("customer")); });
  EXPECT_NE(unbound.reason.find("cannot find entity named Party"), std::string::npos) << unbound.reason;
  group->addModel(sample);
  sample->release();
  EXPECT_EQ(model->entityNamed(S("Order"))->relationshipNamed(S("customer"))->destinationEntity(),
            sample->entityNamed(S("Party")));
}

// ---- The global group, each case in a child process of its own.

class GlobalModelGroup : public modeltest::ModelTest {
 protected:
  void SetUp() override {
    modeltest::ModelTest::SetUp();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
  // The child leaves without tearing down: its scratch directory goes here.
  [[noreturn]] void finish(bool ok) {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    _exit(ok ? 0 : 1);
  }
};

TEST_F(GlobalModelGroup, IsReadFromTheModelDirectoriesOfTheLoadedBundles) {
  EXPECT_EXIT(
      {
        ks::AutoreleasePool inner;
        loadBundle(dir, "First", {{"Alpha", {"Apple"}}, {"Beta", {"Banana", "Berry"}}});
        loadBundle(dir, "Second", {{"Gamma", {"Grape"}}});
        OVModelGroup* global = OVModelGroup::class_()->globalModelGroup();
        std::vector<std::string> names = sortedNames(global->modelNames());
        bool ok = OVModelGroup::class_()->defaultGroup() == global && global->entityNamed(S("Berry")) &&
                  global->entityNamed(S("Grape"))->model() == global->modelNamed(S("Gamma"));
        for (const char* expected : {"Alpha", "Beta", "Gamma"})
          ok = ok && std::count(names.begin(), names.end(), expected) == 1;
        // Made once: a bundle loaded later is not added.
        loadBundle(dir, "Third", {{"Delta", {"Date"}}});
        ok = ok && OVModelGroup::class_()->globalModelGroup() == global && !global->modelNamed(S("Delta"));
        if (!ok) fprintf(stderr, "global group: %s\n", text(global->description()).c_str());
        finish(ok);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(GlobalModelGroup, TwoBundlesWithAModelOfOneNameFail) {
  EXPECT_EXIT(
      {
        ks::AutoreleasePool inner;
        loadBundle(dir, "First", {{"Alpha", {"Apple"}}});
        loadBundle(dir, "Second", {{"Alpha", {"Avocado"}}});
        Raised raised = raisedBy([] { OVModelGroup::class_()->globalModelGroup(); });
        bool ok = raised.name == "KSInvalidArgumentException" &&
                  raised.reason.find("Illegal attempt to add model named 'Alpha' more than once.") != std::string::npos;
        if (!ok) fprintf(stderr, "raised: %s %s\n", raised.name.c_str(), raised.reason.c_str());
        finish(ok);
      },
      ::testing::ExitedWithCode(0), "");
}

// Threads that ask first at the same moment read the models once and all
// get the one group.
TEST_F(GlobalModelGroup, ThreadsRacingToTheDefaultGroupGetOneGroup) {
  EXPECT_EXIT(
      {
        ks::AutoreleasePool inner;
        loadBundle(dir, "First", {{"Alpha", {"Apple"}}, {"Beta", {"Banana"}}});
        GroupNoticeRecorder* recorder = GroupNoticeRecorder::class_()->alloc()->init()->autorelease();
        KSNotificationCenter::class_()->defaultCenter()->addObserver_selector_name_object(
            recorder, ks::sel<"noticed:">(), OVModelAddedNotification, nil);
        constexpr int kThreads = 8;
        std::vector<OVModelGroup*> seen(kThreads);
        std::atomic<int> ready{0};
        runOnThreads(kThreads, [&](int i) {
          ready++;
          while (ready.load() < kThreads) sched_yield();
          seen[i] = OVModelGroup::class_()->defaultGroup();
        });
        bool ok = modelsAdded.load() == 2 && seen[0] && seen[0]->models()->count() == 2;
        for (OVModelGroup* one : seen) ok = ok && one == seen[0];
        if (!ok) fprintf(stderr, "models added %d\n", modelsAdded.load());
        finish(ok);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace

}  // namespace model_group_test
