// The access binding's hand-written natives, its bridge categories,
// OVUtilities and auto-morphed objects, driven from Java
// (ovaccessjavatest.HandwrittenDriver) on the Company sample over a fresh
// SQLite or PostgreSQL database reached through the ODBC adaptor. The
// test's copy of the model gives Employee a class without a Java class of
// its own (OVAJHandwrittenEmployee, whose validateKind: raises for "X"),
// and the library is loaded before any entity, so that the entity-loaded
// hook presents employees as OVAutoMorphedObject.
#include <gtest/gtest.h>
#include <jni.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "adaptors/odbc/tests/odbc_test_databases.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/database/adaptor/OVAdaptorChannel.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVModelGroup.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVObjectStoreCoordinator.h"
#include "platform/javavm/JavaMachine.h"
#include "runtime/ks_runtime.h"
#include "runtime/obrt.h"
#include "runtime/obrt_send.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleConversions.h"
#include "trestle/TrestleObjects.h"
#include "trestle/tests/TrestleFixture.h"

// The class of the test model's employees: its class properties in
// instance variables, read and written by the root object's key-value
// coding.
struct OVAJHandwrittenEmployee : KSObject {
  KS_CLASS_FACE(OVAJHandwrittenEmployee)
  id deptID;
  id kind;
  id name;
  id country;
  id department;
  id photo;
  id projects;
};

namespace {

using odbctest::Source;

void employeeDealloc(OVAJHandwrittenEmployee* self, SEL cmd) {
  for (id value : {self->deptID, self->kind, self->name, self->country, self->department, self->photo, self->projects})
    KSRelease(value);
  ks::sendSuper<void>(&OVAJHandwrittenEmployee::_obrt_class, self, cmd);
}

// A validation that raises instead of answering its failure.
id validateKind(OVAJHandwrittenEmployee*, SEL, id value) {
  if (value && ks::rootFace(value)->isEqual(ks::stringFromText("X")))
    ks::raise(KSGenericException, "validateKind: refuses %@ by raising", value);
  return nil;
}

const std::string kCompany = std::string(OVACCESSJAVA_COMPANY_DIR) + "/Company.ovmodeld";

using trestletest::text;

std::string replaced(std::string all, const std::string& from, const std::string& to) {
  size_t at = all.find(from);
  if (at != std::string::npos) all.replace(at, from.size(), to);
  return all;
}

// The Company model in the test's directory, Employee's class renamed.
std::string companyCopy() {
  std::filesystem::path copy = std::filesystem::path(odbctest::temporaryDirectory()) / "Company.ovmodeld";
  std::filesystem::copy(kCompany, copy, std::filesystem::copy_options::recursive);
  const std::string generic = "className = OVGenericRecord; name = Employee;";
  for (const char* file : {"index.ovmodeld", "Employee.plist"}) {
    std::ifstream in(copy / file);
    std::stringstream all;
    all << in.rdbuf();
    in.close();
    std::string changed = std::string(file) == "Employee.plist"
                              ? replaced(all.str(), "className = OVGenericRecord;", "className = OVAJHandwrittenEmployee;")
                              : replaced(all.str(), generic, "className = OVAJHandwrittenEmployee; name = Employee;");
    std::ofstream(copy / file) << changed;
  }
  return copy.string();
}

void seed(Source source) {
  std::ifstream in(std::string(OVACCESSJAVA_COMPANY_DIR) + (source == Source::SQLite ? "/company-sqlite.sql"
                                                                                       : "/company-postgresql.sql"));
  ASSERT_TRUE(in) << "no seed script";
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.rfind("--", 0) == 0) continue;
    if (line.back() == ';') line.pop_back();
    odbctest::execute(source, line);
  }
}

// The model's stack over the test's database: a model group of its own on
// a coordinator of its own, an editing context on it and the database
// context registered for it.
class CompanyDatabase : public trestletest::BridgeTest, public testing::WithParamInterface<Source> {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    // The library first, so that its hook sees the entities load.
    ASSERT_NE(JAVAFindClass(env, "brisen/amberlin/ovaccess/OVUtilities"), nullptr);
    seed(GetParam());
    connection = odbctest::connectionDictionary(GetParam())->retain();
    model = OVModel::class_()->alloc()->initWithContentsOfFile(ks::stringFromText(companyCopy()));
    ASSERT_NE(model, nullptr);
    model->setConnectionDictionary(connection);
    group = OVModelGroup::class_()->new_();
    group->addModel(model);
    coordinator = OVObjectStoreCoordinator::class_()->new_();
    coordinator->setModelGroup(group);
    ec = OVEditingContext::class_()->alloc()->initWithParentObjectStore(coordinator);
    dbc = OVDatabaseContext::class_()->registeredDatabaseContextForModel_editingContext(model, ec);
  }
  void TearDown() override {
    closeJavaChannels();
    if (dbc) dbc->_forceDisconnect();
    KSRelease(ec);
    KSRelease(coordinator);
    KSRelease(group);
    KSRelease(model);
    KSRelease(connection);
    BridgeTest::TearDown();
  }

  // The channels the driver opened, closed before the database goes.
  void closeJavaChannels() {
    jobject list = callObject("openedChannels", "()Ljava/lang/Object;");
    auto* channels = reinterpret_cast<KSArray*>(KSJavaHandleToId(list));
    for (uint32_t i = 0; channels && i < channels->count(); ++i) {
      auto* channel = ks::as<OVAdaptorChannel>(channels->objectAtIndex(i));
      EXPECT_EQ(trestletest::raised([&] {
                  if (channel->isFetchInProgress()) channel->cancelFetch();
                  if (channel->isOpen()) channel->closeChannel();
                }),
                "");
    }
  }

  jobject callObject(const char* method, const char* signature, jobject first = nullptr, jobject second = nullptr) {
    jclass cls = JAVAFindClass(env, "ovaccessjavatest/HandwrittenDriver");
    EXPECT_NE(cls, nullptr);
    if (!cls) return nullptr;
    jmethodID id = env->GetStaticMethodID(cls, method, signature);
    EXPECT_NE(id, nullptr) << method;
    if (!id) return nullptr;
    jobject answer = env->CallStaticObjectMethod(cls, id, first, second);
    if (env->ExceptionCheck()) {
      env->ExceptionDescribe();
      ADD_FAILURE() << method << " threw";
      return nullptr;
    }
    return answer;
  }

  // Runs the driver's method on the objects and checks its count line:
  // every case passed, and some ran.
  void expectPasses(const char* method, id first, id second = nil) {
    const char* signature =
        second ? "(Ljava/lang/Object;Ljava/lang/Object;)Ljava/lang/String;" : "(Ljava/lang/Object;)Ljava/lang/String;";
    jobject a = KSIdToJavaHandle(first);
    jobject b = second ? KSIdToJavaHandle(second) : nullptr;
    auto answer = static_cast<jstring>(callObject(method, signature, a, b));
    ASSERT_NE(answer, nullptr) << method;
    std::string all = text(env, answer);
    std::printf("%s (%s): %s\n", method, odbctest::nameOf(GetParam()), all.c_str());
    std::string firstLine = all.substr(0, all.find('\n'));
    EXPECT_NE(firstLine.find(" passed, 0 failed"), std::string::npos) << all;
    EXPECT_EQ(firstLine.rfind("0 passed", 0), std::string::npos) << "no case ran";
  }

  KSDictionary* connection = nullptr;  // retained
  OVModel* model = nullptr;            // retained
  OVModelGroup* group = nullptr;       // retained
  OVObjectStoreCoordinator* coordinator = nullptr;  // retained
  OVEditingContext* ec = nullptr;      // retained
  OVDatabaseContext* dbc = nullptr;
};

// fetchRow row by row and null at the end; rows of 0, 1, 128 and 129
// values with nulls left out; the two null arrays; a count other than the
// attributes' refused before a value is read (clean under the sanitizer
// with two, four and 129 values); a Java delegate's throwable out of
// fetchRow, the process and the fetch going on.
TEST_P(CompanyDatabase, AdaptorChannelNatives) { expectPasses("runChannel", connection); }

// validateName and validateValue of attributes and relationships.
TEST_P(CompanyDatabase, ModelValidationNatives) { expectPasses("runValidation", model); }

// The eleven category methods through the rows that send them, and on the
// runtime side the one no row sends: an archive read back through
// objectOfClass:withArchiveData:.
TEST_P(CompanyDatabase, BridgeCategories) {
  expectPasses("runCategories", model);
  KSMutableDictionary* plain = KSMutableDictionary::class_()->dictionary();
  plain->setObject_forKey(ks::stringFromText("b"), ks::stringFromText("a"));
  id attributeClass = ks::classAsObject(OVAttribute::class_());
  id data = ks::send<id>(attributeClass, ks::sel<"archiveDataForObject:">(), plain);
  ASSERT_NE(data, nil);
  id back = ks::send<id>(attributeClass, ks::sel<"objectOfClass:withArchiveData:">(), KSMutableDictionary::class_(),
                         data);
  EXPECT_TRUE(ks::rootFace(back)->isEqual(plain));
}

// The utilities: rows 4, 13, 8, 5 and 21, the look-ups, a null context.
TEST_P(CompanyDatabase, Utilities) { expectPasses("runUtilities", ec, connection); }

// Auto-morphed employees: key-value coding, the six validation natives and
// the statics.
TEST_P(CompanyDatabase, AutoMorphedObjects) {
  expectPasses("runMorphed", ec);
  EXPECT_TRUE(env->IsSameObject(KSObrtClassToJavaClass(OVAJHandwrittenEmployee::class_()),
                                JAVAFindClass(env, "brisen/amberlin/ovaccess/OVAutoMorphedObject")));
}

INSTANTIATE_TEST_SUITE_P(Handwritten, CompanyDatabase, testing::Values(Source::SQLite, Source::PostgreSQL),
                         odbctest::sourceName);

// Two Java threads fetching rows and making rows of 130 values, each on a
// channel of its own.
class CompanyDatabaseThreads : public CompanyDatabase {};

TEST_P(CompanyDatabaseThreads, TwoJavaThreadsFetchOnTwoChannels) { expectPasses("runThreads", connection); }

INSTANTIATE_TEST_SUITE_P(HandwrittenThreads, CompanyDatabaseThreads, testing::Values(Source::SQLite, Source::PostgreSQL),
                         odbctest::sourceName);

}  // namespace

KS_CLASS_DEFINITION(OVAJHandwrittenEmployee, KSObject);
KS_REGISTER_CLASS(OVAJHandwrittenEmployee,
                  {ks::method<employeeDealloc>("dealloc"), ks::method<validateKind>("validateKind:")}, {},
                  {ks::ivar<&OVAJHandwrittenEmployee::deptID>("deptID"),
                   ks::ivar<&OVAJHandwrittenEmployee::kind>("kind"), ks::ivar<&OVAJHandwrittenEmployee::name>("name"),
                   ks::ivar<&OVAJHandwrittenEmployee::country>("country"),
                   ks::ivar<&OVAJHandwrittenEmployee::department>("department"),
                   ks::ivar<&OVAJHandwrittenEmployee::photo>("photo"),
                   ks::ivar<&OVAJHandwrittenEmployee::projects>("projects")});
