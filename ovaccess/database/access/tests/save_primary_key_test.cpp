// Primary keys of a save over the test adaptor: which source gives an
// object its key, which key an updated object is written with, how a key
// reaches the rows of the entities it propagates to, and the failures. The
// shared model Shop shows propagation (Master.profile); the model Keys,
// added beside it with a database context of its own, has what the other
// sources need.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseChannel.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/database/access/OVDatabaseOperation.h"
#include "ovaccess/database/adaptor/tests/test_adaptor.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVModelGroup.h"
#include "ovaccess/model/OVStoredProcedure.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "ovcontrol/OVEditingContext.h"
#include "fetch_fixtures.h"
#include "save_fixtures.h"

namespace save_primary_key_test {

// Answers databaseContext:newPrimaryKeyForObject:entity: with _answer and
// notes the entity it was asked for.
struct PKeyTestDelegate : KSObject {
  KS_CLASS_FACE(PKeyTestDelegate)
  KSDictionary* _answer;  // retained
  KSString* _askedFor;    // retained: the entity name of the last question
  uint32_t _asked;
};

// Adaptor channels whose primaryKeyForNewRowWithEntity: is logged like the
// test adaptor's but answers no key, or a key whose every component is null.
struct PKeyNoKeyChannel : TestAdaptorChannel {
  KS_CLASS_FACE(PKeyNoKeyChannel)
};
struct PKeyNullKeyChannel : TestAdaptorChannel {
  KS_CLASS_FACE(PKeyNullKeyChannel)
};

// Each overrides one step of the context's search for a key, and notes
// that it was sent (keyHookReached).
struct PKeyReadingContext : OVDatabaseContext {  // valuesForKeys:object: answers {id = 9;}
  KS_CLASS_FACE(PKeyReadingContext)
};
struct PKeyAskingContext : OVDatabaseContext {  // _shouldGeneratePrimaryKeyForEntityName:
  KS_CLASS_FACE(PKeyAskingContext)
};
struct PKeyRefusingEntity : OVEntity {  // isPrimaryKeyValidInObject: answers NO
  KS_CLASS_FACE(PKeyRefusingEntity)
};
struct PKeyGlobalIDEntity : OVEntity {  // primaryKeyForGlobalID:
  KS_CLASS_FACE(PKeyGlobalIDEntity)
};

namespace {

using fetchtest::row;
using fetchtest::s;
using ks::sel;

bool keyHookReached = false;

KSDictionary* readNine(PKeyReadingContext*, SEL, KSArray*, id) {
  keyHookReached = true;
  return row("{id = 9;}");
}

BOOL askedToGenerate(PKeyAskingContext* self, SEL cmd, KSString* name) {
  keyHookReached = true;
  return ks::sendSuper<BOOL>(&PKeyAskingContext::_obrt_class, self, cmd, name);
}

BOOL refuseKey(PKeyRefusingEntity*, SEL, id) {
  keyHookReached = true;
  return NO;
}

KSDictionary* keyOfGlobalID(PKeyGlobalIDEntity* self, SEL cmd, OVGlobalID* gid) {
  keyHookReached = true;
  return ks::sendSuper<KSDictionary*>(&PKeyGlobalIDEntity::_obrt_class, self, cmd, gid);
}

KSDictionary* newKey(PKeyTestDelegate* self, SEL, OVDatabaseContext*, id, OVEntity* entity) {
  self->_asked++;
  KSString* name = entity->name();
  KSRetain(name);
  KSRelease(self->_askedFor);
  self->_askedFor = name;
  return self->_answer;
}

void delegateDealloc(PKeyTestDelegate* self, SEL _cmd) {
  KSRelease(self->_answer);
  KSRelease(self->_askedFor);
  ks::sendSuper<void>(&PKeyTestDelegate::_obrt_class, self, _cmd);
}

KSDictionary* noKey(TestAdaptorChannel* self, SEL, OVEntity* entity) {
  self->script().call("primaryKeyForNewRowWithEntity:", text(entity->name()));
  return nil;
}

KSDictionary* nullKey(TestAdaptorChannel* self, SEL, OVEntity* entity) {
  self->script().call("primaryKeyForNewRowWithEntity:", text(entity->name()));
  return KSDictionary::class_()->dictionaryWithNullValuesForKeys(entity->primaryKeyAttributeNames());
}

}  // namespace

KS_CLASS_DEFINITION(PKeyTestDelegate, KSObject);
KS_REGISTER_CLASS(PKeyTestDelegate,
                  {ks::method<newKey>("databaseContext:newPrimaryKeyForObject:entity:"),
                   ks::method<delegateDealloc>("dealloc")},
                  {},
                  {ks::ivar<&PKeyTestDelegate::_answer>("_answer"), ks::ivar<&PKeyTestDelegate::_askedFor>("_askedFor"),
                   ks::ivar<&PKeyTestDelegate::_asked>("_asked")});
KS_CLASS_DEFINITION(PKeyReadingContext, OVDatabaseContext);
KS_REGISTER_CLASS(PKeyReadingContext, {ks::method<readNine>("valuesForKeys:object:")}, {}, {});
KS_CLASS_DEFINITION(PKeyAskingContext, OVDatabaseContext);
KS_REGISTER_CLASS(PKeyAskingContext, {ks::method<askedToGenerate>("_shouldGeneratePrimaryKeyForEntityName:")}, {}, {});
KS_CLASS_DEFINITION(PKeyRefusingEntity, OVEntity);
KS_REGISTER_CLASS(PKeyRefusingEntity, {ks::method<refuseKey>("isPrimaryKeyValidInObject:")}, {}, {});
KS_CLASS_DEFINITION(PKeyGlobalIDEntity, OVEntity);
KS_REGISTER_CLASS(PKeyGlobalIDEntity, {ks::method<keyOfGlobalID>("primaryKeyForGlobalID:")}, {}, {});
KS_CLASS_DEFINITION(PKeyNoKeyChannel, TestAdaptorChannel);
KS_REGISTER_CLASS(PKeyNoKeyChannel, {ks::method<noKey>("primaryKeyForNewRowWithEntity:")}, {}, {});
KS_CLASS_DEFINITION(PKeyNullKeyChannel, TestAdaptorChannel);
KS_REGISTER_CLASS(PKeyNullKeyChannel, {ks::method<nullKey>("primaryKeyForNewRowWithEntity:")}, {}, {});

namespace {

// Item and Pair hold their keys as class properties, so an object's own
// key values count; Ticket has a key procedure, Badge a 12-byte binary key,
// Employee a root parent Person; Hen and Egg propagate their keys to each
// other, which no save may accept.
const char* const kKeysModel =
    "{name = Keys; adaptorName = SaveTest; connectionDictionary = {database = keys;}; entities = ("
    "{name = Item; className = OVGenericRecord; externalName = ITEM;"
    " attributes = ({name = id; columnName = ID; valueClassName = KSNumber;},"
    "  {name = name; columnName = NAME; valueClassName = KSString;});"
    " primaryKeyAttributes = (id); classProperties = (id, name);},"
    "{name = Pair; className = OVGenericRecord; externalName = PAIR;"
    " attributes = ({name = room; columnName = ROOM; valueClassName = KSNumber;},"
    "  {name = hour; columnName = HOUR; valueClassName = KSNumber;},"
    "  {name = name; columnName = NAME; valueClassName = KSString;});"
    " primaryKeyAttributes = (room, hour); classProperties = (room, hour, name);},"
    "{name = Ticket; className = OVGenericRecord; externalName = TICKET;"
    " attributes = ({name = id; columnName = ID; valueClassName = KSNumber;},"
    "  {name = name; columnName = NAME; valueClassName = KSString;});"
    " primaryKeyAttributes = (id); classProperties = (name);},"
    "{name = Badge; className = OVGenericRecord; externalName = BADGE;"
    " attributes = ({name = code; columnName = CODE; valueClassName = KSData; width = 12;},"
    "  {name = name; columnName = NAME; valueClassName = KSString;});"
    " primaryKeyAttributes = (code); classProperties = (name);},"
    "{name = Person; className = OVGenericRecord; externalName = PERSON; isAbstractEntity = Y;"
    " attributes = ({name = id; columnName = ID; valueClassName = KSNumber;},"
    "  {name = name; columnName = NAME; valueClassName = KSString;});"
    " primaryKeyAttributes = (id); classProperties = (name);},"
    "{name = Employee; parent = Person; className = OVGenericRecord; externalName = PERSON;"
    " attributes = ({name = id; columnName = ID; valueClassName = KSNumber;},"
    "  {name = name; columnName = NAME; valueClassName = KSString;});"
    " primaryKeyAttributes = (id); classProperties = (name);},"
    "{name = Hen; className = OVGenericRecord; externalName = HEN;"
    " attributes = ({name = id; columnName = ID; valueClassName = KSNumber;});"
    " primaryKeyAttributes = (id); classProperties = (egg);"
    " relationships = ({name = egg; destination = Egg; propagatesPrimaryKey = Y;"
    "   joins = ({sourceAttribute = id; destinationAttribute = id;});});},"
    "{name = Egg; className = OVGenericRecord; externalName = EGG;"
    " attributes = ({name = id; columnName = ID; valueClassName = KSNumber;});"
    " primaryKeyAttributes = (id); classProperties = (hen);"
    " relationships = ({name = hen; destination = Hen; propagatesPrimaryKey = Y;"
    "   joins = ({sourceAttribute = id; destinationAttribute = id;});});}"
    ");}";

// The requests of the key sources that reach the adaptor, in order.
std::vector<std::string> keyRequests(testadaptor::Script& script) {
  std::vector<std::string> found;
  for (const std::string& line : script.log)
    if (line.rfind("executeStoredProcedure:", 0) == 0 || line.rfind("returnValuesForLast", 0) == 0 ||
        line.rfind("primaryKeyForNewRowWithEntity:", 0) == 0)
      found.push_back(line);
  return found;
}

// A new-row value as valueIn writes it that holds no key.
bool unassigned(const std::string& value) { return value == "nil" || value == "NULL" || value == "0"; }

std::string hex(const void* object) { return describe(ks::format("0x%x", object)); }

class KeyTest : public savetest::SaveTest {
 protected:
  std::string newRowValue(id object, const char* key) { return valueIn(operationFor(object)->newRow(), key); }
};

// Propagation in Shop: Master.profile carries Master's key into Profile.
using PrimaryKeyPropagation = KeyTest;

// The context of the model Keys takes the place of Shop's in dbc and model.
class PrimaryKeys : public KeyTest {
 protected:
  void SetUp() override {
    KeyTest::SetUp();
    dbc = addModel(kKeysModel);
    model = group->modelNamed(s("Keys"));
    OVStoredProcedure* procedure = OVStoredProcedure::class_()->alloc()->initWithName(s("nextTicket"));
    model->addStoredProcedure(procedure);
    entity("Ticket")->setStoredProcedure_forOperation(procedure, OVNextPrimaryKeyProcedureOperation);
    procedure->release();
  }
  void TearDown() override {
    dbc->setDelegate(nil);
    KeyTest::TearDown();
  }

  // Inserts an object of entity alone, prepares a save and answers the key
  // its new row got; the save is then ended and the object forgotten.
  std::string keyOfNewObject(const char* entityName) {
    id object = inserted(entityName);
    prepare();
    std::string key = newRowValue(object, "id");
    endSave();
    remove(object);
    ec->processRecentChanges();
    return key;
  }
};

// ---- Where a key comes from

TEST_F(PrimaryKeys, InsertedObjectKeepsAnOwnKeyAndGetsOneForZeroOrNull) {
  struct Case {
    const char* values;
    bool keepsOwn;
  } cases[] = {
      {"{id = 5; name = own;}", true},
      {"{id = 4294967296; name = wide;}", true},
      {"{id = 0; name = zero;}", false},
      {"{id = NULL; name = null;}", false},
      {"{name = unset;}", false},
  };
  std::vector<id> objects;
  for (const Case& c : cases) objects.push_back(inserted("Item", c.values));
  prepare();
  std::vector<std::string> generated;
  for (size_t i = 0; i < objects.size(); i++) {
    std::string key = newRowValue(objects[i], "id");
    if (cases[i].keepsOwn) {
      EXPECT_EQ(key, valueIn(row(cases[i].values), "id")) << cases[i].values;
    } else {
      EXPECT_FALSE(unassigned(key)) << cases[i].values << ": " << key;
      generated.push_back(key);
    }
  }
  // One request per object lacking a key, and no two objects share one.
  EXPECT_EQ(keyRequests(script()), std::vector<std::string>(generated.size(), "primaryKeyForNewRowWithEntity: Item"));
  for (size_t i = 0; i < generated.size(); i++)
    for (size_t j = i + 1; j < generated.size(); j++) EXPECT_NE(generated[i], generated[j]);
}

TEST_F(PrimaryKeys, SourcesAreAskedInOrderUntilOneGivesAKey) {
  enum Delegate { kNone, kAnswersNil, kAnswersKey };
  struct Case {
    const char* entity;
    Delegate delegate;
    const char* procedureReturns;  // the key procedure's return values
    const char* key;               // nullptr: the adaptor's next key
    std::vector<std::string> requests;
  } cases[] = {
      {"Item", kAnswersKey, "{}", "50", {}},
      {"Ticket", kAnswersKey, "{id = 77;}", "50", {}},
      {"Ticket",
       kAnswersNil,
       "{id = 77;}",
       "77",
       {"executeStoredProcedure:withValues: nextTicket nil", "returnValuesForLastStoredProcedureInvocation"}},
      {"Ticket",
       kNone,
       "{}",
       nullptr,
       {"executeStoredProcedure:withValues: nextTicket nil", "returnValuesForLastStoredProcedureInvocation",
        "primaryKeyForNewRowWithEntity: Ticket"}},
      {"Item", kAnswersNil, "{}", nullptr, {"primaryKeyForNewRowWithEntity: Item"}},
      // A sub-entity draws from its root parent's sequence.
      {"Employee", kNone, "{}", nullptr, {"primaryKeyForNewRowWithEntity: Person"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.entity) + " with delegate " + std::to_string(c.delegate));
    PKeyTestDelegate* delegate = PKeyTestDelegate::class_()->new_()->autorelease();
    if (c.delegate == kAnswersKey) delegate->_answer = KSRetain(row("{id = 50;}"));
    dbc->setDelegate(c.delegate == kNone ? nil : ks::toId(delegate));
    script().setReturnValues(row(c.procedureReturns));
    script().log.clear();
    std::string adaptorKey = std::to_string(script().nextPrimaryKey);

    EXPECT_EQ(keyOfNewObject(c.entity), c.key ? c.key : adaptorKey);
    EXPECT_EQ(keyRequests(script()), c.requests);
    if (c.delegate != kNone) {
      EXPECT_EQ(delegate->_asked, 1u);
      EXPECT_EQ(text(delegate->_askedFor), c.entity);
    }
  }
}

// An object that carries its own key still has it searched for through a
// step that the context's or the entity's class answers its own way, and
// ends with the key that step gives.
TEST_F(PrimaryKeys, OwnKeyIsSearchedThroughAnOverriddenStep) {
  struct Case {
    const char* name;
    Class context;  // nullptr: the context keeps its class
    Class entity;   // nullptr: Item keeps its class
    const char* key;  // nullptr: the adaptor's next key
  } cases[] = {
      {"values read by the context", PKeyReadingContext::class_(), nullptr, "9"},
      {"whether the context generates", PKeyAskingContext::class_(), nullptr, "5"},
      {"whether the entity takes the key", nullptr, PKeyRefusingEntity::class_(), nullptr},
      {"the key of the global ID", nullptr, PKeyGlobalIDEntity::class_(), "5"},
  };
  OVEntity* item = entity("Item");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Class contextClass = dbc->isa, entityClass = item->isa;
    if (c.context) dbc->isa = c.context;
    if (c.entity) item->isa = c.entity;
    keyHookReached = false;
    std::string adaptorKey = std::to_string(script().nextPrimaryKey);
    id object = inserted("Item", "{id = 5; name = own;}");
    // An object of an entity that keeps every step, saved alongside.
    id pair = inserted("Pair", "{room = 1; hour = 2; name = p;}");
    prepare();
    std::string key = newRowValue(object, "id");
    std::string room = newRowValue(pair, "room");
    endSave();
    dbc->isa = contextClass;
    item->isa = entityClass;
    remove(object);
    remove(pair);
    ec->processRecentChanges();
    EXPECT_TRUE(keyHookReached);
    EXPECT_EQ(key, c.key ? c.key : adaptorKey);
    EXPECT_EQ(room, "1");
  }
}

TEST_F(PrimaryKeys, SingleTwelveByteKeyIsFilledWithUniqueBytes) {
  id first = inserted("Badge", "{name = a;}");
  id second = inserted("Badge", "{name = b;}");
  prepare();
  KSDictionary* firstRow = operationFor(first)->newRow();
  KSDictionary* secondRow = operationFor(second)->newRow();
  id firstCode = firstRow->objectForKey(s("code"));
  id secondCode = secondRow->objectForKey(s("code"));
  ASSERT_TRUE(ks::rootFace(firstCode)->isKindOfClass(KSData::class_())) << describe(firstCode);
  ASSERT_TRUE(ks::rootFace(secondCode)->isKindOfClass(KSData::class_())) << describe(secondCode);
  EXPECT_EQ(ks::as<KSData>(firstCode)->length(), 12u);
  EXPECT_EQ(ks::as<KSData>(secondCode)->length(), 12u);
  EXPECT_FALSE(ks::rootFace(firstCode)->isEqual(secondCode));
  EXPECT_TRUE(keyRequests(script()).empty());
}

// ---- Updated objects

TEST_F(PrimaryKeys, UpdatedObjectIsWrittenWithItsChangedKeyComponents) {
  struct Case {
    const char* entity;
    const char* fetchedRow;
    const char* key;          // the key attribute changed
    long long value;          // its new value
    const char* writtenRoom;  // Pair's other component, else nullptr
    const char* written;      // the changed attribute's value in the new row
  } cases[] = {
      {"Item", "{id = 101; name = a;}", "id", 109, nullptr, "109"},
      // Its low 32 bits are 0, but the number is not.
      {"Item", "{id = 102; name = b;}", "id", 4294967296LL, nullptr, "4294967296"},
      // An unassigned value never replaces the key of the global ID.
      {"Item", "{id = 103; name = c;}", "id", 0, nullptr, "103"},
      {"Pair", "{room = 104; hour = 9; name = d;}", "hour", 10, "104", "10"},
  };
  std::vector<id> objects;
  for (const Case& c : cases) {
    id object = fetched(c.entity, c.fetchedRow);
    set(object, c.key, KSNumber::class_()->numberWithLongLong(c.value));
    objects.push_back(object);
  }
  script().log.clear();
  prepareAndRecord();
  for (size_t i = 0; i < objects.size(); i++) {
    SCOPED_TRACE(cases[i].fetchedRow);
    EXPECT_EQ(newRowValue(objects[i], cases[i].key), cases[i].written);
    if (cases[i].writtenRoom) {
      EXPECT_EQ(newRowValue(objects[i], "room"), cases[i].writtenRoom);
    }
  }
  EXPECT_TRUE(keyRequests(script()).empty());
}

// ---- Failures

TEST_F(PrimaryKeys, AdaptorWithoutAUsableKeyFailsTheSave) {
  struct Case {
    Class channelClass;
    std::string message;  // after "<selector>: <class> <address> "
  } cases[] = {
      {PKeyNoKeyChannel::class_(), "is unable to obtain a primary key for OVGenericRecord object "},
      {PKeyNullKeyChannel::class_(), "adaptor returned null value for primary key component named: id for "
                                     "OVGenericRecord object "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(text(KSStringFromClass(c.channelClass)));
    id item = inserted("Item", "{name = a;}");
    OVAdaptorChannel* channel = dbc->availableChannel()->adaptorChannel();
    Class original = channel->isa;
    channel->isa = c.channelClass;
    script().log.clear();
    Raised raised = raisedBy([&] { prepare(); });
    channel->isa = original;
    EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
    // The selector's name already ends in a colon; the message adds its own.
    std::string expected = "_primaryKeyForObject:: OVDatabaseContext " + hex(dbc) + " " + c.message + hex(item);
    if (c.channelClass == PKeyNullKeyChannel::class_())
      expected += ". Please check that primary key support has been installed correctly.";
    EXPECT_EQ(raised.reason, expected);
    EXPECT_EQ(keyRequests(script()), std::vector<std::string>{"primaryKeyForNewRowWithEntity: Item"});
    endSave();
    remove(item);
    ec->processRecentChanges();
  }
}

TEST_F(PrimaryKeys, PropagationCycleRaisesWhileTheListIsBuilt) {
  inserted("Hen");
  Raised raised = raisedBy([&] { prepare(); });
  EXPECT_EQ(raised.name, "KSInternalInconsistencyException");
  EXPECT_NE(raised.reason.find("propagation cycle discovered in model group"), std::string::npos) << raised.reason;
  EXPECT_NE(raised.reason.find("Entity: Hen Relationship: egg =>"), std::string::npos) << raised.reason;
  // Nothing was asked of any key source.
  EXPECT_TRUE(keyRequests(script()).empty());
}

// ---- Propagation

TEST_F(PrimaryKeyPropagation, InsertedSourceGivesItsKeyToItsDependentRow) {
  id master = inserted("Master", "{name = m;}");
  id profile = inserted("Profile", "{note = p;}");
  id alone = inserted("Profile", "{note = alone;}");
  set(master, "profile", profile);
  script().log.clear();
  prepare();
  std::string key = newRowValue(master, "id");
  EXPECT_FALSE(unassigned(key)) << key;
  EXPECT_EQ(newRowValue(profile, "id"), key);
  // Profile takes its keys from Master in this save, so even a profile
  // inserted alone generates none.
  EXPECT_TRUE(unassigned(newRowValue(alone, "id"))) << newRowValue(alone, "id");
  EXPECT_EQ(keyRequests(script()), std::vector<std::string>{"primaryKeyForNewRowWithEntity: Master"});
  EXPECT_FALSE(dbc->_shouldGeneratePrimaryKeyForEntityName(s("Profile")));
  EXPECT_TRUE(dbc->_shouldGeneratePrimaryKeyForEntityName(s("Master")));
}

TEST_F(PrimaryKeyPropagation, UpdatedSourceGivesItsKeyToANewDependentRow) {
  id master = fetched("Master", "{id = 101; name = m;}");
  id profile = inserted("Profile", "{note = p;}");
  set(master, "profile", profile);
  // The profile it had is read when the record phase lets go of it.
  script().addResultSet({row("{id = 101; note = old;}")});
  script().log.clear();
  prepareAndRecord();
  EXPECT_EQ(newRowValue(profile, "id"), "101");
  EXPECT_TRUE(keyRequests(script()).empty());
}

TEST_F(PrimaryKeyPropagation, EachSaveListsOnlyItsOwnNonGeneratingEntities) {
  inserted("Master", "{name = m;}");
  prepare();
  EXPECT_FALSE(dbc->_shouldGeneratePrimaryKeyForEntityName(s("Profile")));
  endSave();
  KSArray* first = ec->insertedObjects();
  for (uint32_t i = 0, n = first->count(); i < n; i++) remove(first->objectAtIndex(i));
  id alone = inserted("Profile", "{note = alone;}");
  script().log.clear();
  prepare();
  EXPECT_TRUE(dbc->_shouldGeneratePrimaryKeyForEntityName(s("Profile")));
  EXPECT_FALSE(unassigned(newRowValue(alone, "id")));
  EXPECT_EQ(keyRequests(script()), std::vector<std::string>{"primaryKeyForNewRowWithEntity: Profile"});
}

}  // namespace

}  // namespace save_primary_key_test
