// The Company model over SQLite for the display group tests.
#include "ovinterface/tests/display_group_sqlite_support.h"

#include <fstream>
#include <string>

#include "adaptors/odbc/tests/odbc_test_databases.h"
#include "keelson/collections/KSDate.h"
#include "keelson/os/KSRunLoop.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/access/OVDatabaseContext.h"
#include "ovaccess/database/access/OVDatabaseDataSource.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/OVModelGroup.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovinterface/tests/display_group_test_support.h"

namespace ovitest {

using odbctest::Source;

void CompanyOnSQLite::SetUp() {
  pool = new ks::AutoreleasePool;
  std::ifstream in(std::string(TARVO_SOURCE_DIR) + "/ovaccess/database/access/tests/company-sqlite.sql");
  ASSERT_TRUE(in) << "no seed script";
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line.rfind("--", 0) == 0) continue;
    if (line.back() == ';') line.pop_back();
    odbctest::execute(Source::SQLite, line);
  }
  std::string path = std::string(TARVO_SOURCE_DIR) + "/ovaccess/database/access/tests/Company.ovmodeld";
  model = ks::as<OVModel>(OVModel::class_()->alloc()->initWithContentsOfFile(S(path.c_str())));
  ASSERT_NE(model, nullptr);
  model->setConnectionDictionary(odbctest::connectionDictionary(Source::SQLite));
  savedGroup = OVModelGroup::class_()->defaultGroup()->retain();
  OVModelGroup* models = OVModelGroup::class_()->alloc()->init()->autorelease();
  models->addModel(model);
  OVModelGroup::class_()->setDefaultGroup(models);
  database = OVDatabase::class_()->alloc()->initWithModel(model);
  dbc = OVDatabaseContext::class_()->alloc()->initWithDatabase(database);
  ec = OVEditingContext::class_()->alloc()->initWithParentObjectStore(dbc);
  staff = OVDatabaseDataSource::class_()->alloc()->initWithEditingContext_entityName(ec, S("Employee"));
}

void CompanyOnSQLite::TearDown() {
  KSRelease(staff);
  KSRelease(ec);
  if (dbc) dbc->_forceDisconnect();
  KSRelease(dbc);
  KSRelease(database);
  if (savedGroup) OVModelGroup::class_()->setDefaultGroup(savedGroup);
  KSRelease(savedGroup);
  KSRelease(model);
  delete pool;
}

void CompanyOnSQLite::execute(const char* statement) { odbctest::execute(Source::SQLite, statement); }

void CompanyOnSQLite::endOfEvent() {
  KSRunLoop::class_()->currentRunLoop()->runMode_beforeDate(KSDefaultRunLoopMode,
                                                           KSDate::class_()->dateWithTimeIntervalSinceNow(0.05));
}

}  // namespace ovitest
