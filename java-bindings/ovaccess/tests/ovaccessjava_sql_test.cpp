// The adaptor layer's and SQL generation's bindings in use, driven by the
// Java driver ovaccessjavatest.SqlDriver on the bridge's machine: a channel
// of the ODBC adaptor evaluating, fetching and refused by a Java delegate
// on SQLite and PostgreSQL databases seeded with the Company sample; the
// base classes' statics while adaptor subclasses of other answers are
// loaded; login panels; operations, SQL qualifiers and SQL expressions.
#include <gtest/gtest.h>
#include <jni.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "adaptors/odbc/tests/odbc_test_databases.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSObject.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVAdaptor.h"
#include "ovaccess/database/adaptor/OVLoginPanel.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "runtime/obrt.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleConversions.h"
#include "trestle/tests/TrestleFixture.h"

// An adaptor subclass whose class answers what the base refuses or has
// not: the statics of the Java OVAdaptor must never reach it.
struct SqlTestAdaptor : OVAdaptor {
  KS_CLASS_FACE(SqlTestAdaptor)
};
// Login panels: of the newer run operation, of only the older, of neither.
struct SqlTestNewerPanel : OVLoginPanel {
  KS_CLASS_FACE(SqlTestNewerPanel)
};
struct SqlTestOlderPanel : OVLoginPanel {
  KS_CLASS_FACE(SqlTestOlderPanel)
};
struct SqlTestBarePanel : OVLoginPanel {
  KS_CLASS_FACE(SqlTestBarePanel)
};

namespace {

KSString* s(const char* text) { return KSString::class_()->stringWithUTF8String(text); }

KSDictionary* answerOf(const std::string& text) {
  return KSDictionary::class_()->dictionaryWithObject_forKey(s(text.c_str()), s("answer"));
}
KSDictionary* runNewer(OVLoginPanel*, SEL, OVAdaptor*, BOOL validate, BOOL creation) {
  return answerOf(std::string("newer validate=") + (validate ? "1" : "0") + " creation=" + (creation ? "1" : "0"));
}
KSDictionary* runOlder(OVLoginPanel*, SEL, OVAdaptor*, BOOL validate) {
  return answerOf(std::string("older validate=") + (validate ? "1" : "0"));
}

OVLoginPanel* panelOfTestAdaptor(Class, SEL) {
  return SqlTestNewerPanel::class_()->alloc()->init()->autorelease();
}
KSString* internalTypeOfTestAdaptor(Class, SEL, KSString*, id) { return s("KSString"); }
KSArray* externalTypesOfTestAdaptor(Class, SEL, id) { return KSArray::class_()->arrayWithObject(s("TEXT")); }

using trestletest::text;

std::string testModelPath() { return std::string(OVACCESSJAVA_TEST_DIR) + "/Kinds.ovmodeld"; }

// Runs an entry of the driver (static, answering the count line) and
// checks that every case passed and some ran.
class SqlTest : public trestletest::BridgeTest {
 protected:
  // The package's library loads first, so that the objects the test hands
  // to Java cross as the package's classes.
  void SetUp() override {
    trestletest::BridgeTest::SetUp();
    ASSERT_NE(JAVAFindClass(env, "brisen/amberlin/ovaccess/OVAdaptor"), nullptr);
  }
  template <class... A>
  void expectDriverPasses(const char* method, const char* signature, A... arguments) {
    jclass driver = JAVAFindClass(env, "ovaccessjavatest/SqlDriver");
    ASSERT_NE(driver, nullptr);
    jmethodID id = env->GetStaticMethodID(driver, method, signature);
    ASSERT_NE(id, nullptr) << method;
    auto answer = static_cast<jstring>(env->CallStaticObjectMethod(driver, id, arguments...));
    if (env->ExceptionCheck()) {
      env->ExceptionDescribe();
      FAIL() << method << " threw";
    }
    ASSERT_NE(answer, nullptr);
    std::string all = text(env, answer);
    std::printf("%s\n", all.c_str());
    std::string first = all.substr(0, all.find('\n'));
    EXPECT_NE(first.find(" passed, 0 failed"), std::string::npos) << all;
    EXPECT_EQ(first.rfind("0 passed", 0), std::string::npos) << "no case ran";
  }
  // The entity Kind of the test model, kept for the test.
  OVEntity* kind() {
    OVModel* model = OVModel::class_()->alloc()->initWithContentsOfFile(s(testModelPath().c_str()))->autorelease();
    return model->entityNamed(s("Kind"));
  }
};

// ---- A channel on real databases

class SqlChannelTest : public SqlTest, public ::testing::WithParamInterface<odbctest::Source> {
 protected:
  void seedCompany() {
    odbctest::Source source = GetParam();
    std::string file = std::string(TARVO_SOURCE_DIR) + "/ovaccess/database/access/tests/" +
                       (source == odbctest::Source::SQLite ? "company-sqlite.sql" : "company-postgresql.sql");
    std::ifstream in(file);
    ASSERT_TRUE(in) << "no seed script " << file;
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line.rfind("--", 0) == 0) continue;
      if (line.back() == ';') line.pop_back();
      odbctest::execute(source, line);
    }
  }
};

using AdaptorChannel = SqlChannelTest;

// Opened from Java: a select in a transaction fetched until null, the
// catalog's tables, and a statement a Java delegate refuses, which deletes
// no department.
TEST_P(AdaptorChannel, EvaluatesFetchesDescribesAndAsksItsJavaDelegate) {
  seedCompany();
  KSDictionary* connection = odbctest::connectionDictionary(GetParam());
  expectDriverPasses("runChannel", "(Ljava/lang/Object;)Ljava/lang/String;", KSIdToJavaHandle(connection));
  std::vector<odbctest::Row> departments = odbctest::query(GetParam(), "SELECT COUNT(*) FROM \"DEPARTMENT\"");
  ASSERT_EQ(departments.size(), 1u);
  EXPECT_EQ(departments[0][0], odbctest::Value("10")) << "the refused delete ran";
}

INSTANTIATE_TEST_SUITE_P(Sql, AdaptorChannel, ::testing::Values(odbctest::Source::SQLite, odbctest::Source::PostgreSQL),
                         odbctest::sourceName);

// ---- The adaptor's statics and login panels

class SqlAdaptor : public SqlTest {};

// The Java statics answer as OVAdaptor itself while a subclass whose
// class answers otherwise is loaded.
TEST_F(SqlAdaptor, StaticsReachTheBaseClass) {
  Class subclass = SqlTestAdaptor::class_();
  ASSERT_NE(ks::asClass<OVAdaptor>(subclass)->sharedLoginPanelInstance(), nullptr) << "the subclass's own panel";
  ASSERT_NE(ks::asClass<OVAdaptor>(subclass)->externalTypesWithModel(nullptr), nullptr);
  expectDriverPasses("runAdaptorStatics", "(Ljava/lang/Object;)Ljava/lang/String;", KSIdToJavaHandle(kind()));
}

// The older panel answers through its own operation after one log line.
TEST_F(SqlAdaptor, LoginPanelsAnswerOrRefuse) {
  LogCapture log;
  OVLoginPanel* newer = SqlTestNewerPanel::class_()->alloc()->init()->autorelease();
  OVLoginPanel* older = SqlTestOlderPanel::class_()->alloc()->init()->autorelease();
  OVLoginPanel* bare = SqlTestBarePanel::class_()->alloc()->init()->autorelease();
  expectDriverPasses("runLoginPanels", "(Ljava/lang/Object;Ljava/lang/Object;Ljava/lang/Object;)Ljava/lang/String;",
                     KSIdToJavaHandle(newer), KSIdToJavaHandle(older), KSIdToJavaHandle(bare));
  EXPECT_EQ(log.count("falling back to the runPanelForAdaptor:validate: method"), 1u);
}

// ---- Operations, SQL qualifiers and SQL expressions

class SqlExpression : public SqlTest {};

TEST_F(SqlExpression, OperationsQualifiersAndStatements) {
  expectDriverPasses("runExpressions", "(Ljava/lang/Object;)Ljava/lang/String;", KSIdToJavaHandle(kind()));
}

// The selectors the library's JavaBridge categories add.
TEST_F(SqlExpression, TheBridgeCategoriesSelectors) {
  expectDriverPasses("runBridgeCategories", "(Ljava/lang/Object;)Ljava/lang/String;", KSIdToJavaHandle(kind()));
}

}  // namespace

KS_CLASS_DEFINITION(SqlTestAdaptor, OVAdaptor);
KS_REGISTER_CLASS(SqlTestAdaptor, {},
                  {
                      ks::method<panelOfTestAdaptor>("sharedLoginPanelInstance"),
                      ks::method<internalTypeOfTestAdaptor>("internalTypeForExternalType:model:"),
                      ks::method<externalTypesOfTestAdaptor>("externalTypesWithModel:"),
                  });
KS_CLASS_DEFINITION(SqlTestNewerPanel, OVLoginPanel);
KS_REGISTER_CLASS(SqlTestNewerPanel, {ks::method<runNewer>("runPanelForAdaptor:validate:allowsCreation:")});
KS_CLASS_DEFINITION(SqlTestOlderPanel, OVLoginPanel);
KS_REGISTER_CLASS(SqlTestOlderPanel, {ks::method<runOlder>("runPanelForAdaptor:validate:")});
KS_CLASS_DEFINITION(SqlTestBarePanel, OVLoginPanel);
KS_REGISTER_CLASS(SqlTestBarePanel, {});
