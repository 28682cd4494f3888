// Login panels and administrative statements: a server looks for no panel;
// the base panel's fall-back to the older run operation (logged once) and
// its refusal of a panel with neither; statements of an expression class
// run over an administrative SQLite connection of their own, through the
// ODBC adaptor loaded by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adaptors/odbc/tests/odbc_test_databases.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/os/KSLog.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/adaptor/OVAdaptor.h"
#include "ovaccess/database/adaptor/OVLoginPanel.h"
#include "ovaccess/database/adaptor/OVSQLExpression.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"

namespace adaptor_login_panel_test {

// A panel of the older interface, one of the newer, one with neither.
struct LoginTestOlderPanel : OVLoginPanel {
  KS_CLASS_FACE(LoginTestOlderPanel)
};
struct LoginTestPanel : OVLoginPanel {
  KS_CLASS_FACE(LoginTestPanel)
};
struct LoginTestBarePanel : OVLoginPanel {
  KS_CLASS_FACE(LoginTestBarePanel)
};
// Statements that make (create) or remove (drop) the table MADE; the
// failing class's second statement fails.
struct LoginTestExpression : OVSQLExpression {
  KS_CLASS_FACE(LoginTestExpression)
};
struct LoginTestFailingExpression : OVSQLExpression {
  KS_CLASS_FACE(LoginTestFailingExpression)
};

namespace {

using odbctest::Source;

KSString* s(const char* text) { return KSString::class_()->stringWithUTF8String(text); }

KSDictionary* answer(OVLoginPanel*, SEL, OVAdaptor*, BOOL validate) {
  return KSDictionary::class_()->dictionaryWithObject_forKey(s(validate ? "Y" : "N"), s("validated"));
}
KSDictionary* answerNewer(OVLoginPanel*, SEL, OVAdaptor*, BOOL validate, BOOL creation) {
  return KSDictionary::class_()->dictionaryWithObject_forKey(s(validate && !creation ? "Y" : "N"), s("validated"));
}

KSArray* statements(std::initializer_list<const char*> texts) {
  KSMutableArray* made = KSMutableArray::class_()->array();
  for (const char* text : texts) made->addObject(OVSQLExpression::class_()->expressionForString(s(text)));
  return made;
}
KSArray* createMade(Class, SEL, KSDictionary*, KSDictionary*) { return statements({"CREATE TABLE MADE (X INTEGER)"}); }
KSArray* dropMade(Class, SEL, KSDictionary*, KSDictionary*) { return statements({"DROP TABLE MADE"}); }
KSArray* createTwice(Class, SEL, KSDictionary*, KSDictionary*) {
  return statements({"CREATE TABLE MADE (X INTEGER)", "CREATE TABLE MADE (X INTEGER)"});
}

std::vector<std::string>* lines = nullptr;
void captureLine(const char* text, uint32_t length, BOOL) {
  if (lines) lines->emplace_back(text, length);
}

std::string validated(KSDictionary* dictionary) {
  return dictionary ? text(ks::as<KSString>(dictionary->objectForKey(s("validated")))) : "nil";
}

// Without a "KSApplication" class (a server), no panel is looked for: the
// adaptor's run operations answer NO and nil.
TEST(AdaptorLoginPanelTest, ServerHasNoPanel) {
  ks::AutoreleasePool pool;
  OVAdaptor* adaptor = OVAdaptor::class_()->adaptorWithName(s("ODBC"));
  EXPECT_EQ(ks::asClass<OVAdaptor>(adaptor->isa)->sharedLoginPanelInstance(), nullptr);
  EXPECT_FALSE(adaptor->runLoginPanelAndValidateConnectionDictionary());
  EXPECT_EQ(adaptor->runLoginPanel(), nullptr);
}

// The base's run operation: the newer form is the panel's own; a panel of
// the older form is asked with the same validate flag and the fall-back is
// logged once per process; a panel with neither raises.
TEST(AdaptorLoginPanelTest, OlderAndNewerForms) {
  ks::AutoreleasePool pool;
  OVAdaptor* adaptor = OVAdaptor::class_()->adaptorWithName(s("ODBC"));
  std::vector<std::string> captured;
  lines = &captured;
  _KSSetLogCStringFunction(captureLine);
  OVLoginPanel* newer = LoginTestPanel::class_()->alloc()->init()->autorelease();
  OVLoginPanel* older = LoginTestOlderPanel::class_()->alloc()->init()->autorelease();
  EXPECT_EQ(validated(newer->runPanelForAdaptor_validate_allowsCreation(adaptor, YES, NO)), "Y");
  EXPECT_EQ(validated(newer->runPanelForAdaptor_validate(adaptor, YES)), "Y");
  EXPECT_EQ(validated(older->runPanelForAdaptor_validate_allowsCreation(adaptor, YES, YES)), "Y");
  EXPECT_EQ(validated(older->runPanelForAdaptor_validate_allowsCreation(adaptor, NO, NO)), "N");
  _KSSetLogCStringFunction(nullptr);
  lines = nullptr;
  ASSERT_EQ(captured.size(), 1u);
  EXPECT_NE(captured[0].find("The LoginTestOlderPanel subclass does not implement this method, so we are falling back "
                             "to the runPanelForAdaptor:validate: method"),
            std::string::npos)
      << captured[0];

  OVLoginPanel* bare = LoginTestBarePanel::class_()->alloc()->init()->autorelease();
  for (bool older : {false, true}) {
    Raised raised = raisedBy([&] {
      if (older)
        bare->runPanelForAdaptor_validate(adaptor, YES);
      else
        bare->runPanelForAdaptor_validate_allowsCreation(adaptor, YES, NO);
    });
    EXPECT_EQ(raised.name, "KSInvalidArgumentException") << older;
    EXPECT_NE(raised.reason.find("only defined for abstract class"), std::string::npos) << raised.reason;
  }
  EXPECT_EQ(bare->administrativeConnectionDictionaryForAdaptor(adaptor), nullptr);
  EXPECT_FALSE(bare->_createDatabaseWithAdaptorName_withConnectionDictionary(s("ODBC"), odbctest::connectionDictionary(Source::SQLite)));
}

class AdministrativeStatements : public ::testing::Test {
 protected:
  void SetUp() override {
    pool = new ks::AutoreleasePool;
    adaptor = OVAdaptor::class_()->adaptorWithName(s("ODBC"))->retain();
    own = KSDictionary::class_()->dictionaryWithObject_forKey(s("untouched"), s("connectionString"));
    adaptor->setConnectionDictionary(own);
    adaptorClassName = KSStringFromClass(adaptor->isa);
    administrative = odbctest::connectionDictionary(Source::SQLite);
    odbctest::execute(Source::SQLite, "CREATE TABLE KEPT (X INTEGER)");
  }
  void TearDown() override {
    OVAdaptor::class_()->setExpressionClassName_adaptorClassName(nil, adaptorClassName);
    adaptor->release();
    delete pool;
  }
  void useExpressionClass(const char* name) {
    OVAdaptor::class_()->setExpressionClassName_adaptorClassName(s(name), adaptorClassName);
  }
  bool tableExists() {
    return !odbctest::query(Source::SQLite, "SELECT name FROM sqlite_master WHERE name = 'MADE'").empty();
  }

  ks::AutoreleasePool* pool = nullptr;
  OVAdaptor* adaptor = nullptr;
  KSDictionary* own = nullptr;
  KSString* adaptorClassName = nullptr;
  KSDictionary* administrative = nullptr;
};

// The statements run over the administrative connection: the table appears
// and goes there; the adaptor keeps its own dictionary and makes no context.
TEST_F(AdministrativeStatements, RunOverTheAdministrativeConnection) {
  useExpressionClass("LoginTestExpression");
  adaptor->createDatabaseWithAdministrativeConnectionDictionary(administrative);
  EXPECT_TRUE(tableExists());
  adaptor->dropDatabaseWithAdministrativeConnectionDictionary(administrative);
  EXPECT_FALSE(tableExists());
  EXPECT_EQ(adaptor->connectionDictionary(), own);
  EXPECT_EQ(adaptor->contexts()->count(), 0u);
}

// A failing statement passes on after the run is closed (the database
// takes the next run); no dictionary and no panel runs nothing; an
// expression class without statements raises before connecting.
TEST_F(AdministrativeStatements, FailuresAndNothingToRun) {
  useExpressionClass("LoginTestFailingExpression");
  Raised failed = raisedBy([&] { adaptor->createDatabaseWithAdministrativeConnectionDictionary(administrative); });
  EXPECT_FALSE(failed.name.empty());
  EXPECT_TRUE(tableExists());
  useExpressionClass("LoginTestExpression");
  adaptor->dropDatabaseWithAdministrativeConnectionDictionary(administrative);
  EXPECT_FALSE(tableExists());

  adaptor->createDatabaseWithAdministrativeConnectionDictionary(nil);
  EXPECT_FALSE(tableExists());

  useExpressionClass("OVSQLExpression");
  for (bool create : {true, false}) {
    Raised raised = raisedBy([&] {
      if (create)
        adaptor->createDatabaseWithAdministrativeConnectionDictionary(administrative);
      else
        adaptor->dropDatabaseWithAdministrativeConnectionDictionary(administrative);
    });
    EXPECT_EQ(raised.name, "KSInvalidArgumentException");
    EXPECT_EQ(raised.reason, "The OVSQLExpression class does not support creating or dropping databases");
  }
  EXPECT_EQ(odbctest::query(Source::SQLite, "SELECT name FROM sqlite_master WHERE name = 'KEPT'").size(), 1u);
}

}  // namespace

KS_CLASS_DEFINITION(LoginTestOlderPanel, OVLoginPanel);
KS_REGISTER_CLASS(LoginTestOlderPanel, {ks::method<answer>("runPanelForAdaptor:validate:")});
KS_CLASS_DEFINITION(LoginTestPanel, OVLoginPanel);
KS_REGISTER_CLASS(LoginTestPanel, {ks::method<answerNewer>("runPanelForAdaptor:validate:allowsCreation:")});
KS_CLASS_DEFINITION(LoginTestBarePanel, OVLoginPanel);
KS_REGISTER_CLASS(LoginTestBarePanel, {});
KS_CLASS_DEFINITION(LoginTestExpression, OVSQLExpression);
KS_REGISTER_CLASS(LoginTestExpression, {},
                  {
                      ks::method<createMade>(
                          "createDatabaseStatementsForConnectionDictionary:administrativeConnectionDictionary:"),
                      ks::method<dropMade>(
                          "dropDatabaseStatementsForConnectionDictionary:administrativeConnectionDictionary:"),
                  });
KS_CLASS_DEFINITION(LoginTestFailingExpression, OVSQLExpression);
KS_REGISTER_CLASS(LoginTestFailingExpression, {},
                  {
                      ks::method<createTwice>(
                          "createDatabaseStatementsForConnectionDictionary:administrativeConnectionDictionary:"),
                  });

}  // namespace adaptor_login_panel_test
