// The stored procedure: its own name checks (a full stop is allowed, unlike
// in an attribute's name), arguments answered and written in name order
// while kept in the order read, and values that are empty never written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/text/KSString.h"
#include "model_fixtures.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVStoredProcedure.h"

namespace stored_procedure_test {

namespace {

using modeltest::S;

KSDictionary* plist(const char* text) { return ks::as<KSDictionary>(S(text)->propertyList()); }

OVStoredProcedure* procedureNamed(const char* name) {
  return OVStoredProcedure::class_()->alloc()->initWithName(S(name))->autorelease();
}

KSMutableDictionary* written(OVStoredProcedure* procedure) {
  KSMutableDictionary* out = KSMutableDictionary::class_()->dictionaryWithCapacity(8);
  procedure->encodeIntoPropertyList(out);
  return out;
}

std::vector<std::string> names(KSArray* objects) {
  std::vector<std::string> all;
  for (uint32_t i = 0; i < objects->count(); i++)
    all.push_back(text(ks::send<KSString*>(objects->objectAtIndex(i), ks::sel<"name">())));
  return all;
}

std::vector<std::string> writtenNames(KSArray* plists) {
  std::vector<std::string> all;
  for (uint32_t i = 0; i < plists->count(); i++)
    all.push_back(text(ks::as<KSString>(ks::as<KSDictionary>(plists->objectAtIndex(i))->objectForKey(S("name")))));
  return all;
}

std::string refusal(KSException* exception) { return exception ? text(exception->reason()) : "nil"; }

class StoredProcedure : public modeltest::ModelTest {};

TEST_F(StoredProcedure, NamesAreCheckedWithTheProceduresOwnCharacterTests) {
  OVModel* model = OVModel::class_()->alloc()->init()->autorelease();
  model->addStoredProcedure(procedureNamed("taken"));
  OVStoredProcedure* own = procedureNamed("own");
  model->addStoredProcedure(own);
  struct Case {
    const char* name;
    std::string refused;
  } cases[] = {
      {"pkg.next", "nil"},
      {".next", "nil"},
      {"#tag@site_x", "nil"},
      {"a$b", "nil"},
      {"own", "nil"},
      {"", "invalid name \"\": stored procedure names cannot be nil or empty"},
      {"$a", "invalid name \"$a\": illegal initial character"},
      {"-next", "invalid name \"-next\": illegal initial character"},
      {" next", "invalid name \" next\": illegal initial character"},
      {"next-key", "invalid name \"next-key\": attribute names must contain only alphanumeric characters"},
      {"next key", "invalid name \"next key\": attribute names must contain only alphanumeric characters"},
      {"taken", "name \"taken\" is already used by a different stored procedure"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(own->validateName(S(c.name))), c.refused) << c.name;
  EXPECT_EQ(refusal(own->validateName(nullptr)), "invalid name \"*nil*\": stored procedure names cannot be nil or empty");
  // Without a model only the characters count.
  EXPECT_EQ(refusal(procedureNamed("loose")->validateName(S("taken"))), "nil");
}

TEST_F(StoredProcedure, ARefusedNameRaisesAndKeepsTheOldOne) {
  OVStoredProcedure* procedure = procedureNamed("kept");
  Raised raised = raisedBy([&] { procedure->setName(S("no way")); });
  EXPECT_EQ(raised.name, "OVValidationException");
  EXPECT_EQ(raised.reason, "invalid name \"no way\": attribute names must contain only alphanumeric characters");
  EXPECT_EQ(text(procedure->name()), "kept");
  // The procedure that failed to read frees itself (the leak check sees it).
  Raised reading = raisedBy([&] {
    OVStoredProcedure::class_()->alloc()->initWithPropertyList_owner(plist("{name = \"1+1\"; }"), nil);
  });
  EXPECT_EQ(reading.reason, "invalid name \"1+1\": attribute names must contain only alphanumeric characters");
}

TEST_F(StoredProcedure, EmptyValuesAreStoredAsNilAndNotWritten) {
  OVStoredProcedure* procedure = procedureNamed("next");
  procedure->setExternalName(S("NEXT"));
  procedure->setUserInfo(plist("{a = b; }"));
  EXPECT_EQ(describe(written(procedure)), describe(plist("{name = next; externalName = NEXT; userInfo = {a = b; }; }")));
  procedure->setExternalName(S(""));
  procedure->setUserInfo(KSDictionary::class_()->dictionary());
  procedure->_setInternalInfo(KSDictionary::class_()->dictionary());
  procedure->setArguments(KSArray::class_()->array());
  EXPECT_FALSE(procedure->externalName());
  EXPECT_FALSE(procedure->userInfo());
  EXPECT_FALSE(procedure->arguments());
  EXPECT_EQ(describe(written(procedure)), describe(plist("{name = next; }")));
}

TEST_F(StoredProcedure, ReadsAndWritesItsKeys) {
  KSDictionary* file = plist("{name = next; externalName = NEXT_KEY; userInfo = {note = x; }; internalInfo = {y = z; }; }");
  OVModel* model = OVModel::class_()->alloc()->init()->autorelease();
  OVStoredProcedure* procedure =
      OVStoredProcedure::class_()->alloc()->initWithPropertyList_owner(file, model)->autorelease();
  EXPECT_EQ(procedure->model(), model);
  EXPECT_EQ(text(procedure->externalName()), "NEXT_KEY");
  EXPECT_EQ(describe(written(procedure)), describe(file));
  EXPECT_EQ(describe(S(text(procedure->description()).c_str())->propertyList()), describe(file));
}

// A model file is outside input: a procedure file whose name does not pass
// fails on first use of that procedure, and the model stays usable.
TEST_F(StoredProcedure, AModelReadsItsProceduresFilesAndRefusesABadName) {
  std::filesystem::path at = dir / "Shop.ovmodeld";
  std::filesystem::create_directories(at);
  modeltest::writeText(at / "index.ovmodeld", "{entities = (); storedProcedures = (good, bad); }");
  modeltest::writeText(at / "good.storedProcedure",
                       "{name = good; externalName = GOOD; arguments = ({name = b; columnName = B; "
                       "parameterDirection = 1; }, {name = a; columnName = A; parameterDirection = 2; }); }");
  modeltest::writeText(at / "bad.storedProcedure", "{name = \"bad name\"; }");
  OVModel* model = modeltest::openModel(at);
  ASSERT_TRUE(model);
  Raised raised = raisedBy([&] { model->storedProcedureNamed(S("bad")); });
  EXPECT_EQ(raised.name, "OVValidationException");
  EXPECT_EQ(raised.reason, "invalid name \"bad name\": attribute names must contain only alphanumeric characters");
  OVStoredProcedure* good = model->storedProcedureNamed(S("good"));
  ASSERT_TRUE(good);
  EXPECT_EQ(good->model(), model);
  EXPECT_EQ(names(good->arguments()), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(ks::as<OVAttribute>(good->arguments()->objectAtIndex(0))->parameterDirection(), 2);
  model->release();
}

TEST_F(StoredProcedure, BeautifyingGivesALowerCamelName) {
  OVStoredProcedure* procedure = procedureNamed("NEXT_PARTY_KEY");
  procedure->beautifyName();
  EXPECT_EQ(text(procedure->name()), "nextPartyKey");
}

TEST_F(StoredProcedure, ArgumentsAreAnsweredAndWrittenInNameOrder) {
  OVModel* model = OVModel::class_()->alloc()->init()->autorelease();
  OVStoredProcedure* procedure = OVStoredProcedure::class_()
                                     ->alloc()
                                     ->initWithPropertyList_owner(
                                         plist("{name = next; arguments = ({name = b; columnName = B; }, "
                                               "{name = a; columnName = A; }); }"),
                                         model)
                                     ->autorelease();
  EXPECT_EQ(names(procedure->_arguments), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(names(procedure->arguments()), (std::vector<std::string>{"a", "b"}));
  EXPECT_NE(procedure->arguments(), procedure->arguments());
  KSArray* out = ks::as<KSArray>(written(procedure)->objectForKey(S("arguments")));
  EXPECT_EQ(writtenNames(out), (std::vector<std::string>{"a", "b"}));
  for (uint32_t i = 0; i < procedure->_arguments->count(); i++)
    EXPECT_EQ(ks::as<OVAttribute>(procedure->_arguments->objectAtIndex(i))->storedProcedure(), procedure);
}

TEST_F(StoredProcedure, AFullStopIsValidInAProcedureNameButNotInAnAttributeName) {
  OVStoredProcedure* procedure = procedureNamed("pkg.next");
  OVAttribute* argument = OVAttribute::class_()->alloc()->init()->autorelease();
  argument->setStoredProcedure(procedure);
  EXPECT_EQ(refusal(procedure->validateName(S("pkg.other"))), "nil");
  EXPECT_NE(refusal(argument->validateName(S("pkg.other"))), "nil");
}

}  // namespace

}  // namespace stored_procedure_test
