// The model classes' natives in use: the Java driver
// (ovaccessjavatest.ModelDriver) builds a model, writes it into a fresh
// directory and reads it back, and works the groups, entities and
// properties; the cases here read what Java wrote from the runtime side
// and hold the eight classes' stub tables against the rows they must have.
#include <gtest/gtest.h>
#include <jni.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/objects/KSObject.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVJoin.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVModelGroup.h"
#include "ovaccess/model/OVRelationship.h"
#include "ovaccess/model/OVStoredProcedure.h"
#include "runtime/obrt.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleConversions.h"
#include "trestle/tests/TrestleFixture.h"

namespace {

using trestletest::text;

// The string in UTF-8, "" for nil.
std::string utf8Of(KSString* string) { return string ? string->UTF8String() : ""; }

// A fresh directory per test, removed after it; SetUp writes the Java-built
// model Shop into it (but for ModelBuilding, whose driver writes it itself).
class ModelTest : public trestletest::BridgeTest {
 protected:
  void SetUp() override {
    trestletest::BridgeTest::SetUp();
    char made[] = "/tmp/ovaccessjava_model_XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    dir = made;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    trestletest::BridgeTest::TearDown();
  }
  jclass driver() { return JAVAFindClass(env, "ovaccessjavatest/ModelDriver"); }
  // Calls the driver's static method(String dir) answering a String.
  std::string call(const char* method) {
    jclass cls = driver();
    EXPECT_NE(cls, nullptr);
    if (!cls) return "";
    jmethodID id = env->GetStaticMethodID(cls, method, "(Ljava/lang/String;)Ljava/lang/String;");
    EXPECT_NE(id, nullptr) << method;
    if (!id) return "";
    auto answer = static_cast<jstring>(env->CallStaticObjectMethod(cls, id, env->NewStringUTF(dir.c_str())));
    if (env->ExceptionCheck()) {
      env->ExceptionDescribe();
      ADD_FAILURE() << method << " threw";
      return "";
    }
    return text(env, answer);
  }
  // The driver's count line: every case passed, and some ran.
  void expectPasses(const std::string& all) {
    std::printf("%s\n", all.c_str());
    std::string first = all.substr(0, all.find('\n'));
    EXPECT_NE(first.find(" passed, 0 failed"), std::string::npos) << all;
    EXPECT_EQ(first.rfind("0 passed", 0), std::string::npos) << "no case ran";
  }
  void writeShop() { expectPasses(call("runBuilding")); }
  std::string shopPath() const { return dir + "/Shop.ovmodeld"; }

  std::string dir;
};

class ModelBuilding : public ModelTest {};

// What Java wrote, read by the runtime itself.
TEST_F(ModelBuilding, AModelBuiltInJavaIsWrittenAndReadBack) {
  writeShop();
  ASSERT_TRUE(std::filesystem::exists(shopPath() + "/index.ovmodeld"));
  OVModel* model = OVModel::class_()->alloc()->initWithContentsOfFile(ks::stringFromText(shopPath()))->autorelease();
  EXPECT_EQ(utf8Of(model->adaptorName()), "ODBC");
  OVEntity* order = model->entityNamed(ks::stringFromText("Order"));
  ASSERT_NE(order, nullptr);
  OVAttribute* note = order->attributeNamed(ks::stringFromText("note"));
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->width(), 40u);
  EXPECT_TRUE(note->allowsNull());
  EXPECT_EQ(utf8Of(note->valueClassName()), "KSString");
  OVRelationship* lines = order->relationshipNamed(ks::stringFromText("lines"));
  ASSERT_NE(lines, nullptr);
  EXPECT_TRUE(lines->isToMany());
  ASSERT_EQ(lines->joins()->count(), 1u);
  auto* join = ks::as<OVJoin>(lines->joins()->objectAtIndex(0));
  EXPECT_EQ(join->sourceAttribute(), order->attributeNamed(ks::stringFromText("orderID")));
  EXPECT_EQ(join->destinationAttribute()->entity(), model->entityNamed(ks::stringFromText("Line")));
  OVStoredProcedure* procedure = model->storedProcedureNamed(ks::stringFromText("fetchTotals"));
  ASSERT_NE(procedure, nullptr);
  EXPECT_EQ(utf8Of(procedure->externalName()), "FETCH_TOTALS");
}

class ModelGroups : public ModelTest {};

TEST_F(ModelGroups, AddingByPathAndTheClassSide) {
  writeShop();
  expectPasses(call("runGroups"));
}

class ModelEntities : public ModelTest {};

TEST_F(ModelEntities, ListSettersNamesAndBatchCounts) {
  writeShop();
  expectPasses(call("runEntities"));
}

class ModelProperties : public ModelTest {};

TEST_F(ModelProperties, JoinsSelectorsProceduresAndRelationships) {
  writeShop();
  expectPasses(call("runProperties"));
}

// The rows sending the selectors the library's bridge categories add.
class ModelCategories : public ModelTest {};

TEST_F(ModelCategories, TheForwardingRowsAnswerWhatTheirOperationsDo) {
  writeShop();
  expectPasses(call("runCategoryRows"));
}

// archiveDataForObject is static: called on the class, it answers the
// archive the object makes of itself.
TEST_F(ModelCategories, ArchiveDataForObjectIsCalledOnTheClass) {
  jclass attribute = JAVAFindClass(env, "brisen/amberlin/ovaccess/OVAttribute");
  ASSERT_NE(attribute, nullptr);
  jmethodID archive =
      env->GetStaticMethodID(attribute, "archiveDataForObject", "(Ljava/lang/Object;)Ljava/lang/Object;");
  ASSERT_NE(archive, nullptr);
  KSString* object = ks::stringFromText("archived");
  jobject answer = env->CallStaticObjectMethod(attribute, archive, KSIdToJavaHandle(object));
  ASSERT_FALSE(env->ExceptionCheck());
  id data = KSJavaHandleToId(answer);
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(ks::rootFace(data)->isEqual(object->archiveData()));
}

// The eight tables, read with every column: the rows by form and by
// departure, and the Java names that differ from their selectors.
struct Row {
  std::string method, signature, selector, result, arguments, form, departures;
};

std::vector<Row> tableOf(const std::string& cls) {
  std::ifstream in(std::string(OVACCESSJAVA_STUBS_DIR) + "/" + cls + ".stubs");
  std::vector<Row> rows;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Row row;
    if (!(fields >> row.method) || row.method[0] == '#' || row.method == "class" || row.method == "obrt" ||
        row.method == "include")
      continue;
    fields >> row.signature >> row.selector >> row.result >> row.arguments >> row.form >> row.departures;
    rows.push_back(row);
  }
  return rows;
}

struct Counts {
  size_t constructors, statics, instances;
  bool operator==(const Counts& other) const {
    return constructors == other.constructors && statics == other.statics && instances == other.instances;
  }
};

std::ostream& operator<<(std::ostream& out, const Counts& counts) {
  return out << counts.constructors << " constructors, " << counts.statics << " static, " << counts.instances
             << " instance";
}

Counts generatedCounts(const std::vector<Row>& rows) {
  Counts counts{0, 0, 0};
  for (const Row& row : rows) {
    if (row.departures == "hand") continue;
    if (row.form == "constructor") {
      ++counts.constructors;
    } else if (row.form == "static") {
      ++counts.statics;
    } else {
      ++counts.instances;
    }
  }
  return counts;
}

class ModelSymbols : public ::testing::Test {};

TEST_F(ModelSymbols, EachTableHasItsGeneratedRowsByForm) {
  const std::map<std::string, Counts> expected = {
      {"OVModel", {2, 0, 31}},
      {"OVModelGroup", {0, 7, 14}},
      {"OVEntity", {1, 2, 67}},
      {"OVEntityClassDescription", {1, 0, 1}},
      {"OVAttribute", {1, 1, 54}},
      {"OVRelationship", {1, 0, 38}},
      {"OVJoin", {1, 0, 3}},
      {"OVStoredProcedure", {2, 0, 12}},
  };
  for (const auto& [cls, counts] : expected) {
    std::vector<Row> rows = tableOf(cls);
    EXPECT_EQ(generatedCounts(rows), counts) << cls;
    std::set<std::string> methods;
    for (const Row& row : rows) {
      EXPECT_TRUE(methods.insert(row.method).second) << cls << "." << row.method << " twice";
      if (row.departures == "hand") continue;
      // The Java name is the selector's first keyword but for one row.
      std::string keyword = row.selector.substr(0, row.selector.find(':'));
      if (cls == "OVModelGroup" && row.selector == "addModelWithFile:") {
        EXPECT_EQ(row.method, "addModelWithPath");
      } else {
        EXPECT_EQ(row.method, keyword) << cls << " " << row.selector;
      }
    }
    if (cls == "OVModelGroup") {
      EXPECT_EQ(methods.count("addModelWithFile"), 0u);
    }
  }
}

// The three list setters answer whether the list was taken; the two
// selector rows answer a Java selector.
TEST_F(ModelSymbols, TheTellingRowsHaveTheirKinds) {
  struct Telling {
    const char* cls;
    const char* method;
    const char* signature;
    const char* form;
  };
  const Telling rows[] = {
      {"OVEntity", "setClassProperties", "(Ljava/lang/Object;)Z", "instance"},
      {"OVEntity", "setPrimaryKeyAttributes", "(Ljava/lang/Object;)Z", "instance"},
      {"OVEntity", "setAttributesUsedForLocking", "(Ljava/lang/Object;)Z", "instance"},
      {"OVEntity", "nameForExternalName", "(Ljava/lang/String;Ljava/lang/String;Z)Ljava/lang/String;", "static"},
      {"OVEntity", "externalNameForInternalName", "(Ljava/lang/String;Ljava/lang/String;Z)Ljava/lang/String;",
       "static"},
      {"OVEntity", "schemaBasedQualifier", "(Ljava/lang/Object;)Ljava/lang/Object;", "instance"},
      {"OVAttribute", "valueFactoryMethod", "()Lbrisen/amberlin/keelson/KSSelector;", "instance"},
      {"OVAttribute", "adaptorValueConversionMethod", "()Lbrisen/amberlin/keelson/KSSelector;", "instance"},
      {"OVAttribute", "archiveDataForObject", "(Ljava/lang/Object;)Ljava/lang/Object;", "static"},
      {"OVModelGroup", "setModelGroup", "(Ljava/lang/Object;Ljava/lang/Object;)V", "static"},
      {"OVModelGroup", "modelGroupForObjectStoreCoordinator", "(Ljava/lang/Object;)Ljava/lang/Object;", "static"},
  };
  for (const Telling& each : rows) {
    std::vector<Row> table = tableOf(each.cls);
    const Row* found = nullptr;
    for (const Row& row : table)
      if (row.method == each.method) found = &row;
    ASSERT_NE(found, nullptr) << each.cls << "." << each.method;
    EXPECT_EQ(found->signature, each.signature) << each.method;
    EXPECT_EQ(found->form, each.form) << each.method;
  }
}

// OVAttribute and OVRelationship carry two natives written by hand each,
// validateName and validateValue, beside their generated rows.
TEST_F(ModelSymbols, AttributeAndRelationshipCountTheirHandWrittenNatives) {
  const std::map<std::string, size_t> totals = {{"OVAttribute", 58}, {"OVRelationship", 41}};
  for (const auto& [cls, total] : totals) {
    std::set<std::string> hand;
    std::vector<Row> rows = tableOf(cls);
    for (const Row& row : rows)
      if (row.departures == "hand") hand.insert(row.method);
    EXPECT_EQ(hand, (std::set<std::string>{"validateName", "validateValue"})) << cls;
    EXPECT_EQ(rows.size(), total) << cls;
  }
}

}  // namespace
