// Writing models: the table of contents, ".fspec" files, the "~" backup and
// the "#" restore after a failure, relative paths, single files; and the
// mended faults: hostile names, unchecked ".fspec" writes, unreadable files
// and failed lazy builds that lost their stubs.
#include <unistd.h>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "model_fixtures.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"

namespace model_writing_test {

namespace fs = std::filesystem;
using modeltest::ModelTest;
using modeltest::S;
using modeltest::readText;
using modeltest::writeText;

// An entity class whose property list cannot be written.
struct UnwritableEntity : OVEntity {
  KS_CLASS_FACE(UnwritableEntity)
};
// A model whose ".fspec" files are never written.
struct FspecLosingModel : OVModel {
  KS_CLASS_FACE(FspecLosingModel)
};

namespace {

void failEncoding(UnwritableEntity*, SEL, KSMutableDictionary*) {
  ks::raise(KSInvalidArgumentException, "cannot encode\n");
}
BOOL loseFspec(FspecLosingModel*, SEL, KSDictionary*, KSString*, KSString*) { return NO; }

}  // namespace

KS_CLASS_DEFINITION(UnwritableEntity, OVEntity);
KS_REGISTER_CLASS(UnwritableEntity, {ks::method<failEncoding>("encodeIntoPropertyList:")});
KS_CLASS_DEFINITION(FspecLosingModel, OVModel);
KS_REGISTER_CLASS(FspecLosingModel,
                  {ks::method<loseFspec>("_writeFetchSpecificationDictionary:forEntityNamed:toModelPath:")});

namespace {

KSDictionary* readDictionary(const fs::path& path) {
  return KSDictionary::class_()->dictionaryWithContentsOfFile(S(path.string()));
}

fs::path copySample(const fs::path& dir) {
  fs::path copy = dir / "Sample.ovmodeld";
  fs::copy(modeltest::samplePath(), copy);
  return copy;
}

class ModelWriting : public ModelTest {};

TEST_F(ModelWriting, AnEmptyModelWritesOnlyItsTableOfContents) {
  OVModel* model = OVModel::class_()->alloc()->init();
  model->writeToFile(S((dir / "Empty.ovmodeld").string()));
  KSDictionary* toc = readDictionary(dir / "Empty.ovmodeld/index.ovmodeld");
  ASSERT_TRUE(toc);
  EXPECT_EQ(ks::as<KSArray>(toc->objectForKey(S("entities")))->count(), 0u);
  EXPECT_EQ(text(ks::as<KSString>(toc->objectForKey(S("OVModelVersion")))), "2.1");
  EXPECT_FALSE(toc->objectForKey(S("storedProcedures")));
  EXPECT_EQ(modeltest::filesBelow(dir / "Empty.ovmodeld").size(), 1u);
  model->release();
}

TEST_F(ModelWriting, FetchSpecificationsMoveToTheirOwnFileOnlyWhenThereAreAny) {
  OVModel* model = modeltest::openModel(modeltest::samplePath());
  ASSERT_TRUE(model);
  model->writeToFile(S((dir / "Out.ovmodeld").string()));
  EXPECT_FALSE(readDictionary(dir / "Out.ovmodeld/Party.plist")->objectForKey(S("fetchSpecificationDictionary")));
  EXPECT_TRUE(readDictionary(dir / "Out.ovmodeld/Party.fspec")->objectForKey(S("byName")));
  KSDictionary* person = ks::as<KSDictionary>(
      readDictionary(dir / "Out.ovmodeld/Person.plist")->objectForKey(S("fetchSpecificationDictionary")));
  ASSERT_TRUE(person);
  EXPECT_EQ(person->count(), 0u);
  EXPECT_FALSE(fs::exists(dir / "Out.ovmodeld/Person.fspec"));
  model->release();
}

TEST_F(ModelWriting, ThePreviousDirectoryIsKeptAsABackupAndReplacedByTheNext) {
  fs::path copy = copySample(dir);
  OVModel* model = modeltest::openModel(copy);
  ASSERT_TRUE(model);
  writeText(copy / "marker", "first");
  model->write();
  EXPECT_EQ(readText(fs::path(copy.string() + "~") / "marker"), "first");
  EXPECT_FALSE(fs::exists(copy / "marker"));
  model->setAdaptorName(S("Other"));
  model->write();
  EXPECT_FALSE(fs::exists(fs::path(copy.string() + "~") / "marker"));
  EXPECT_EQ(text(ks::as<KSString>(readDictionary(copy / "index.ovmodeld")->objectForKey(S("adaptorName")))), "Other");
  model->release();
}

TEST_F(ModelWriting, AFailureMidwayRestoresThePreviousDirectoryAndKeepsThePartOneAside) {
  fs::path copy = dir / "Broken.ovmodeld";
  fs::create_directory(copy);
  writeText(copy / "index.ovmodeld",
            "{entities = ({name = Good; className = OVGenericRecord; }, {name = Bad; className = OVGenericRecord; "
            "entityClass = UnwritableEntity; }); }");
  writeText(copy / "Good.plist", "{name = Good; externalName = GOOD; }");
  writeText(copy / "Bad.plist", "{name = Bad; externalName = BAD; entityClass = UnwritableEntity; }");
  std::map<std::string, std::string> before = modeltest::filesBelow(copy);
  OVModel* model = modeltest::openModel(copy);
  ASSERT_TRUE(model);
  Raised raised = raisedBy([&] { model->write(); });
  EXPECT_EQ(raised.reason, "cannot encode\n");
  EXPECT_EQ(modeltest::filesBelow(copy), before);
  fs::path partial = copy.string() + "#";
  EXPECT_TRUE(fs::exists(partial / "index.ovmodeld"));
  EXPECT_FALSE(fs::exists(partial / "Bad.plist"));
  EXPECT_FALSE(fs::exists(copy.string() + "~"));
  model->release();
}

TEST_F(ModelWriting, ARelativePathWritesUnderTheCurrentDirectory) {
  fs::path was = fs::current_path();
  fs::current_path(dir);
  OVModel* model = modeltest::openModel(modeltest::samplePath());
  ASSERT_TRUE(model);
  model->writeToFile(S("Sales"));
  fs::current_path(was);
  EXPECT_EQ(text(model->name()), "Sales");
  EXPECT_EQ(text(model->path()), (dir / "Sales.ovmodeld").string());
  EXPECT_TRUE(fs::exists(dir / "Sales.ovmodeld/Party.plist"));
  model->release();
}

TEST_F(ModelWriting, ASingleFileLosesItsStoredProcedures) {
  OVModel* model = modeltest::openModel(modeltest::samplePath());
  ASSERT_TRUE(model);
  model->writeToFile(S((dir / "One.ovmodel").string()));
  model->release();
  KSDictionary* plist = readDictionary(dir / "One.ovmodel");
  ASSERT_TRUE(plist);
  EXPECT_FALSE(plist->objectForKey(S("storedProcedures")));
  OVModel* again = modeltest::openModel(dir / "One.ovmodel");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->storedProcedureNames()->count(), 0u);
  EXPECT_EQ(again->entityNamed(S("Person"))->parentEntity(), again->entityNamed(S("Party")));
  EXPECT_TRUE(again->entityNamed(S("Party"))->fetchSpecificationNamed(S("byName")));
  again->release();
}

// ---- The mended faults.

class ModelMends : public ModelTest {};

TEST_F(ModelMends, HostileNamesNeverBecomePathsOutsideTheModel) {
  fs::path root = dir / "root";
  fs::create_directories(root / "M.ovmodeld");
  const char* names[] = {"../escape", "a/b", "..", ".", ""};
  for (const char* name : names) {
    std::string entries = std::string("{entities = ({name = \"") + name + "\"; className = OVGenericRecord; }); "
                          "storedProcedures = (\"" + name + "\"); }";
    writeText(root / "M.ovmodeld/index.ovmodeld", entries);
    OVModel* model = modeltest::openModel(root / "M.ovmodeld");
    ASSERT_TRUE(model) << name;
    Raised entity = raisedBy([&] { model->entityNamed(S(name)); });
    EXPECT_EQ(entity.name, "KSInvalidArgumentException") << name;
    EXPECT_NE(entity.reason.find(std::string(name) + ".plist"), std::string::npos) << entity.reason;
    Raised procedure = raisedBy([&] { model->storedProcedureNamed(S(name)); });
    EXPECT_EQ(procedure.name, "KSInvalidArgumentException") << name;
    EXPECT_NE(procedure.reason.find(".storedProcedure"), std::string::npos) << procedure.reason;
    model->release();
  }
  EXPECT_FALSE(fs::exists(root / "escape.plist"));
  // Only the model directory and its backups are ever made under the root.
  for (auto& entry : fs::directory_iterator(root))
    EXPECT_EQ(entry.path().filename().string().rfind("M.ovmodeld", 0), 0u) << entry.path();
}

// Encoding an entity reads its fetch specifications from a file its name
// gives: a name that gives none raises, and what the encoding had made
// must not leak (the leak checker of the sanitized build watches).
TEST_F(ModelMends, EncodingAnEntityWhoseNameGivesNoFileRaises) {
  OVModel* model = OVModel::class_()->alloc()->initWithPropertyList_owner(
      ks::as<KSDictionary>(S("{entities = ({name = \".\";});}")->propertyList()), nil);
  KSMutableDictionary* out = KSMutableDictionary::class_()->dictionaryWithCapacity(4);
  Raised raised = raisedBy([&] { model->encodeIntoPropertyList(out); });
  EXPECT_EQ(raised.name, "KSInvalidArgumentException");
  model->release();
}

TEST_F(ModelMends, AFullStopInsideAProcedureNameStaysValid) {
  fs::path copy = dir / "Dots.ovmodeld";
  fs::create_directory(copy);
  writeText(copy / "index.ovmodeld", "{entities = (); storedProcedures = (\"pkg.next\"); }");
  writeText(copy / "pkg.next.storedProcedure", "{name = \"pkg.next\"; }");
  OVModel* model = modeltest::openModel(copy);
  ASSERT_TRUE(model);
  EXPECT_TRUE(model->storedProcedureNamed(S("pkg.next")));
  model->release();
}

TEST_F(ModelMends, AnUnwrittenFspecFailsTheWriteAndRestoresTheBackup) {
  fs::path copy = copySample(dir);
  std::map<std::string, std::string> before = modeltest::filesBelow(copy);
  OVModel* model = FspecLosingModel::class_()->alloc()->initWithContentsOfFile(S(copy.string()));
  ASSERT_TRUE(model);
  Raised raised = raisedBy([&] { model->write(); });
  EXPECT_EQ(raised.reason, "Unable to save file " + (copy / "Party.fspec").string() + "\n");
  EXPECT_EQ(modeltest::filesBelow(copy), before);
  model->release();
}

TEST_F(ModelMends, AGarbageEntityOrFspecFileRaisesAndAWriteKeepsIt) {
  struct Case {
    const char* file;
    const char* use;  // "entity" or "fspec"
  } cases[] = {{"Party.plist", "entity"}, {"Party.fspec", "fspec"}};
  for (const Case& c : cases) {
    fs::path copy = dir / (std::string(c.use) + ".ovmodeld");
    fs::copy(modeltest::samplePath(), copy);
    writeText(copy / c.file, "garbage ( {");
    std::map<std::string, std::string> before = modeltest::filesBelow(copy);
    OVModel* model = modeltest::openModel(copy);
    ASSERT_TRUE(model);
    Raised first = raisedBy([&] {
      OVEntity* party = model->entityNamed(S("Party"));
      party->fetchSpecificationNamed(S("byName"));
    });
    EXPECT_EQ(first.reason, "Unable to read " + (copy / c.file).string() + "\n") << c.file;
    Raised written = raisedBy([&] { model->write(); });
    EXPECT_EQ(written.reason, first.reason) << c.file;
    EXPECT_EQ(modeltest::filesBelow(copy), before) << c.file;
    model->release();
  }
}

TEST_F(ModelMends, AFailedLazyBuildKeepsTheStubForTheNextWrite) {
  fs::path copy = dir / "Lost.ovmodeld";
  fs::create_directory(copy);
  writeText(copy / "index.ovmodeld",
            "{entities = ({name = Odd; className = OVGenericRecord; }, {name = Kid; className = OVGenericRecord; "
            "parent = Odd; }); }");
  writeText(copy / "Odd.plist", "{name = Odd; externalName = ODD; entityClass = NoSuchEntityClass; }");
  writeText(copy / "Kid.plist", "{name = Kid; externalName = KID; parent = Odd; }");
  std::map<std::string, std::string> before = modeltest::filesBelow(copy);
  OVModel* model = modeltest::openModel(copy);
  ASSERT_TRUE(model);
  Raised raised = raisedBy([&] { model->entityNamed(S("Odd")); });
  EXPECT_EQ(raised.reason, "NoSuchEntityClass: Unknown class.(_addEntityWithPropertyList:)\n");
  EXPECT_EQ(model->entityNames()->count(), 2u);
  EXPECT_TRUE(model->_instantiatedEntities()->count() == 0u);
  Raised again = raisedBy([&] { model->entityNamed(S("Odd")); });
  EXPECT_EQ(again.reason, raised.reason);
  raisedBy([&] { model->write(); });
  EXPECT_EQ(modeltest::filesBelow(copy), before);
  model->release();
}

}  // namespace

namespace {

TEST_F(ModelMends, AnEntityNamedItsOwnParentIsRefused) {
  writeText(dir / "Loop.ovmodel", "{entities = ({name = Animal; parent = Animal; }); }");
  Raised raised;
  OVModel* model = modeltest::openModel(dir / "Loop.ovmodel", &raised);
  if (model) {
    raised = raisedBy([&] { model->entityNamed(S("Animal")); });
    model->release();
  }
  EXPECT_EQ(raised.reason, "Entity Animal cannot be a subentity of itself\n");
}

}  // namespace

}  // namespace model_writing_test
