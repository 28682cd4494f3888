// Reading models: directories by their table of contents, the fallback
// index, single files, lazy stubs and stored procedures held by name, and
// the sample directory written back file for file.
#include <unistd.h>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "model_fixtures.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"

namespace model_reading_test {

namespace fs = std::filesystem;
using modeltest::ModelTest;
using modeltest::S;
using modeltest::readText;
using modeltest::writeText;

namespace {

std::string joined(KSArray* names) { return text(names->componentsJoinedByString(ks::str<",">())); }

// A copy of the sample directory under the scratch directory.
fs::path copySample(const fs::path& dir, const std::string& name = "Sample.ovmodeld") {
  fs::path copy = dir / name;
  fs::copy(modeltest::samplePath(), copy);
  return copy;
}

class ModelReading : public ModelTest {};

TEST_F(ModelReading, TheSampleIsReadLazilyAndWrittenBackFileForFile) {
  OVModel* model = modeltest::openModel(modeltest::samplePath());
  ASSERT_TRUE(model);
  modeltest::addSamplePrototypes(model);
  EXPECT_EQ(text(model->name()), "Sample");
  EXPECT_EQ(joined(model->entityNames()), "Club,Membership,Party,Person");
  EXPECT_EQ(model->_instantiatedEntities()->count(), 0u);
  EXPECT_EQ(joined(model->storedProcedureNames()), "nextPartyKey");
  OVEntity* person = model->entityNamed(S("Person"));
  ASSERT_TRUE(person);
  EXPECT_EQ(text(person->parentEntity()->name()), "Party");
  model->writeToFile(S((dir / "Copy.ovmodeld").string()));
  EXPECT_EQ(text(model->name()), "Copy");
  EXPECT_EQ(modeltest::filesBelow(dir / "Copy.ovmodeld"), modeltest::filesBelow(modeltest::samplePath()));
  model->release();
}

TEST_F(ModelReading, TheTableOfContentsFileOpensItsDirectory) {
  OVModel* model = modeltest::openModel(modeltest::samplePath() / "index.ovmodeld");
  ASSERT_TRUE(model);
  EXPECT_EQ(text(model->path()), modeltest::samplePath().string());
  EXPECT_EQ(joined(model->entityNames()), "Club,Membership,Party,Person");
  model->release();
}

TEST_F(ModelReading, OvmodelPlistStandsInForAMissingIndex) {
  fs::path copy = copySample(dir);
  fs::rename(copy / "index.ovmodeld", copy / "ovmodel.plist");
  OVModel* model = modeltest::openModel(copy);
  ASSERT_TRUE(model);
  EXPECT_EQ(joined(model->entityNames()), "Club,Membership,Party,Person");
  model->release();
}

TEST_F(ModelReading, UnreadablePlacesRaiseWithTheirPath) {
  fs::create_directory(dir / "Empty.ovmodeld");
  struct Case {
    std::string path;
    std::string reason;
  } cases[] = {
      {(dir / "Missing.ovmodeld").string(), "File not found " + (dir / "Missing.ovmodeld").string() + "\n"},
      {(dir / "Empty.ovmodeld").string(), "Unable to read " + (dir / "Empty.ovmodeld/index.ovmodeld").string() + "\n"},
  };
  for (const Case& c : cases) {
    Raised raised;
    EXPECT_FALSE(modeltest::openModel(c.path, &raised)) << c.path;
    EXPECT_EQ(raised.name, "KSInvalidArgumentException") << c.path;
    EXPECT_EQ(raised.reason, c.reason) << c.path;
  }
}

TEST_F(ModelReading, UserDictionaryIsReadAsUserInfoAndWrittenSo) {
  fs::path copy = dir / "Old.ovmodeld";
  fs::create_directory(copy);
  writeText(copy / "index.ovmodeld", "{userDictionary = {owner = me; }; entities = (); }");
  OVModel* model = modeltest::openModel(copy);
  ASSERT_TRUE(model);
  EXPECT_EQ(text(ks::as<KSString>(model->userInfo()->objectForKey(S("owner")))), "me");
  model->write();
  KSDictionary* toc = KSDictionary::class_()->dictionaryWithContentsOfFile(S((copy / "index.ovmodeld").string()));
  EXPECT_TRUE(toc->objectForKey(S("userInfo")));
  EXPECT_FALSE(toc->objectForKey(S("userDictionary")));
  model->release();
}

TEST_F(ModelReading, EntityNamesNeedNoEntityFileAndOneEntityReadsOnlyItsOwn) {
  fs::path copy = dir / "Loose.ovmodeld";
  fs::create_directory(copy);
  writeText(copy / "index.ovmodeld",
            "{entities = ({name = A; className = OVGenericRecord; }, {name = B; className = OVGenericRecord; }, "
            "{name = C; className = OVGenericRecord; }); }");
  writeText(copy / "A.plist", "{name = A; externalName = A_TABLE; }");
  writeText(copy / "B.plist", "garbage ( {");
  writeText(copy / "C.plist", "more garbage");
  OVModel* model = modeltest::openModel(copy);
  ASSERT_TRUE(model);
  EXPECT_EQ(joined(model->entityNames()), "A,B,C");
  OVEntity* a = model->entityNamed(S("A"));
  ASSERT_TRUE(a);
  EXPECT_EQ(text(a->externalName()), "A_TABLE");
  EXPECT_EQ(model->entityNamed(S("A")), a);
  EXPECT_FALSE(model->entityNamed(S("Z")));
  model->release();
}

TEST_F(ModelReading, AMissingProcedureFileRaisesOnFirstUseNotAtOpen) {
  fs::path copy = copySample(dir);
  fs::remove(copy / "nextPartyKey.storedProcedure");
  OVModel* model = modeltest::openModel(copy);
  ASSERT_TRUE(model);
  EXPECT_EQ(joined(model->storedProcedureNames()), "nextPartyKey");
  Raised raised = raisedBy([&] { model->storedProcedureNamed(S("nextPartyKey")); });
  EXPECT_EQ(raised.reason,
            "Corrupted model file. The table of contents includes a stored procedure \"nextPartyKey\" that is not in "
            "the omodeld directory!");
  EXPECT_FALSE(model->storedProcedureNamed(S("other")));
  model->release();
}

TEST_F(ModelReading, ASingleFileGivesItsWholeNameAndADirectoryPath) {
  writeText(dir / "Sales.plist",
            "{entities = ({name = Order; className = OVGenericRecord; externalName = ORDERS; }); "
            "inheritance = {}; }");
  OVModel* model = modeltest::openModel(dir / "Sales.plist");
  ASSERT_TRUE(model);
  EXPECT_EQ(text(model->name()), "Sales.plist");
  EXPECT_EQ(text(model->path()), (dir / "Sales.plist.ovmodeld").string());
  EXPECT_EQ(text(model->entityNamed(S("Order"))->externalName()), "ORDERS");
  model->release();
}

TEST_F(ModelReading, TheInheritanceOfASingleFileLinksParentAndChild) {
  writeText(dir / "Zoo.ovmodel",
            "{entities = ({name = Animal; }, {name = Cat; }); inheritance = {Animal = (Cat); }; }");
  OVModel* model = modeltest::openModel(dir / "Zoo.ovmodel");
  ASSERT_TRUE(model);
  EXPECT_EQ(model->entityNamed(S("Cat"))->parentEntity(), model->entityNamed(S("Animal")));
  model->release();
}

}  // namespace

}  // namespace model_reading_test
