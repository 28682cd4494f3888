// What the save tests share: the model "Shop" served by the test adaptor
// (adaptor name "SaveTest"), an editing context over a coordinator with the
// model's database context, and helpers that fetch, insert, change and
// delete objects and run the save's phases.
//
// Shop:
//   Master   (id; name)            details: to-many Detail (Detail.masterId = id)
//                                  profile: to-one Profile, propagates its key (Profile.id = id)
//   Detail   (id; masterId, name)  master:  to-one Master (masterId = Master.id)
//                                  tags:    many-to-many Tag through DetailTag (flattened detailTags.tag)
//   Tag      (id; name)
//   DetailTag (detailId, tagId: a compound key)  tag: to-one Tag
//   Profile  (id; note)
//   Loose    (name; no primary key)
// Every key is a number. Fetched rows should use keys of 100 and above: the
// test adaptor hands out new keys counting up from 1.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keelson/objects/KSObject.h"
#include "model_stack.h"

struct KSArray;
struct KSDictionary;
struct KSString;
struct OVDatabaseOperation;
struct OVEntity;
struct OVGlobalID;
struct OVRelationship;

namespace testadaptor {
struct Script;
}

namespace savetest {

// The model text of Shop, for tests that make a variant of it.
extern const char* const kShopModel;

class SaveTest : public ::testing::Test, protected accesstest::ModelStack {
 protected:
  void SetUp() override;
  // Cleans up a save any context of the coordinator left open before
  // letting everything go.
  void TearDown() override;

  testadaptor::Script& script();
  OVEntity* entity(const char* name);
  OVRelationship* relationship(const char* entity, const char* name);
  OVGlobalID* gidOf(const char* entity, long long key);
  // The global ID of a two-part key (DetailTag: detailId, tagId).
  OVGlobalID* gidOf(const char* entity, long long key1, long long key2);

  // ---- Objects.
  // The object of entity for row (text property-list form, e.g. "{id = 101; name = a;}"),
  // served to a fetch of the entity: its snapshot is the row.
  id fetched(const char* entity, const char* row);
  // Fires the to-many relationship of a fetched object with rows of the
  // destination served to its select (objects already registered are
  // reused); answers the relationship's array.
  KSArray* filled(id object, const char* relationship, const std::vector<const char*>& rows);
  // A new object of entity inserted into ec, its attributes set from values
  // (text form; numbers for values starting with a digit).
  id inserted(const char* entity, const char* values = "{}");
  // The object's value for key changed through key-value coding, so ec hears it.
  void set(id object, const char* key, id value);
  void addTo(id object, const char* key, id member);
  void removeFrom(id object, const char* key, id member);
  void remove(id object);
  // The object's stored value for key as text ("nil" for none).
  std::string valueOf(id object, const char* key);

  // ---- The save's phases on dbc (recent changes processed first).
  void prepare();
  void record();
  void prepareAndRecord();
  // The context's _cleanUpAfterSave, for tests that stop before performing:
  // the coordinator, the editing context, the table of operations and both
  // save flags go.
  void endSave();

  // ---- What the save recorded.
  OVDatabaseOperation* operationFor(id object);
  // Every operation of the table, in no particular order.
  std::vector<OVDatabaseOperation*> operations();
  // A row's value under key as text ("nil" when absent, "NULL" for the null object).
  static std::string valueIn(KSDictionary* row, const char* key);

  // A second model (text property-list form, with its own connection
  // dictionary) added to the group; answers its database context.
  OVDatabaseContext* addModel(const char* textForm);
  // The model Wide, added to the group and made dbc and model: one generic
  // record entity of a number key "id" and columns text attributes c0, c1,
  // and so on. Answers a new object of it inserted into ec holding "v<i>"
  // under each "c<i>".
  id insertedWide(int columns);
};

}  // namespace savetest
