// A display group made and driven from Java over a database data source:
// the Company sample's departments, seeded to 25 rows, on fresh SQLite and
// PostgreSQL databases through the ODBC adaptor (the fetch road's
// real-database fixture, run on the bridge's machine). The Java driver
// (velorajavatest.DisplayGroupDriver) runs the cases; here the data
// source is made over the fixture's editing context and handed to it.
#include <gtest/gtest.h>
#include <jni.h>

#include <string>

#include "adaptors/odbc/tests/odbc_test_databases.h"
#include "java-bindings/velora/tests/velorajava_test_support.h"
#include "keelson/objects/KSObject.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVModelGroup.h"
#include "ovaccess/database/access/tests/real_database_fixtures.h"
#include "platform/javavm/JavaMachine.h"
#include "platform/javavm/tests/JavaMachineFixture.h"
#include "runtime/obrt_send.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleConversions.h"
#include "trestle/tests/TrestleFixture.h"

namespace {

using odbctest::Source;
using velorajavatest::classNamed;
using velorajavatest::text;

class DisplayGroup : public realdb::RealDatabaseTest {
 protected:
  void SetUp() override {
    // The machine starts before the first database connection: it
    // installs its signal handlers first.
    ASSERT_NE(trestletest::machine(), nullptr) << "the default machine did not start";
    realdb::RealDatabaseTest::SetUp();
    // The sample's ten departments and fifteen more: three batches of ten.
    for (int id = 11; id <= 25; ++id)
      execute("INSERT INTO \"DEPARTMENT\" (\"DEPT_ID\", \"NAME\") VALUES (" + std::to_string(id) +
              ", 'Department " + std::to_string(id) + "')");
    // The data source finds its entity's model in the default model group.
    saved = OVModelGroup::class_()->defaultGroup()->retain();
    OVModelGroup* group = KSAutorelease(OVModelGroup::class_()->alloc()->init());
    group->addModel(model);
    OVModelGroup::class_()->setDefaultGroup(group);
    env = javavm::EE();
    ASSERT_NE(env, nullptr);
    ASSERT_EQ(env->PushLocalFrame(64), JNI_OK);
    ASSERT_NE(JAVAFindClass(env, "brisen/amberlin/velora/VLDisplayGroup"), nullptr);
    warningsBefore = javavmtest::jniWarnings();
  }
  void TearDown() override {
    if (env) {
      bool pending = env->ExceptionCheck();
      if (pending) {
        env->ExceptionDescribe();
        env->ExceptionClear();
      }
      EXPECT_FALSE(pending) << "the test left a Java exception pending";
      env->PopLocalFrame(nullptr);
      EXPECT_EQ(javavmtest::jniWarnings(), warningsBefore) << "the JNI checker warned during the test";
    }
    if (saved) OVModelGroup::class_()->setDefaultGroup(saved);
    KSRelease(saved);
    realdb::RealDatabaseTest::TearDown();
  }
  // A database data source of the departments over the fixture's editing context.
  id departments() {
    id source = ks::send<id>(classNamed("OVDatabaseDataSource"), ks::sel<"alloc">());
    source = ks::send<id>(source, ks::sel<"initWithEditingContext:entityName:">(), ec, velorajavatest::S("Department"));
    return ks::send<id>(source, ks::sel<"autorelease">());
  }

  JNIEnv* env = nullptr;
  int warningsBefore = 0;
  OVModelGroup* saved = nullptr;  // retained
};

TEST_P(DisplayGroup, JavaDrivesBatchesSelectionInsertionAndADelegate) {
  jclass driver = JAVAFindClass(env, "velorajavatest/DisplayGroupDriver");
  ASSERT_NE(driver, nullptr);
  jmethodID run = env->GetStaticMethodID(driver, "runDisplayGroup", "(Ljava/lang/Object;)Ljava/lang/String;");
  ASSERT_NE(run, nullptr);
  auto answer = static_cast<jstring>(env->CallStaticObjectMethod(driver, run, KSIdToJavaHandle(departments())));
  if (env->ExceptionCheck()) {
    env->ExceptionDescribe();
    env->ExceptionClear();
    FAIL() << "runDisplayGroup threw";
  }
  ASSERT_NE(answer, nullptr);
  std::string all = text(env, answer);
  std::printf("%s\n", all.c_str());
  std::string first = all.substr(0, all.find('\n'));
  EXPECT_NE(first.find(" passed, 0 failed"), std::string::npos) << all;
  EXPECT_EQ(first.rfind("0 passed", 0), std::string::npos) << "no case ran";
}

INSTANTIATE_TEST_SUITE_P(SessionDisplayGroup, DisplayGroup, testing::Values(Source::SQLite, Source::PostgreSQL),
                         odbctest::sourceName);

}  // namespace
