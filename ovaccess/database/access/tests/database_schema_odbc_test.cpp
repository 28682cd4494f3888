// Schema scripts of the Company model run by psql on fresh PostgreSQL
// databases (the base class's and the ODBC adaptor's), and the ODBC
// class's statements on both databases. The model's types are the
// drivers' own names, binary columns BYTEA without a width.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "real_database_fixtures.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSString.h"
#include "ovaccess/database/access/OVDatabase.h"
#include "ovaccess/database/adaptor/OVAdaptor.h"
#include "ovaccess/database/adaptor/OVSQLExpression.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"

namespace database_schema_odbc_test {

namespace {

using realdb::RealDatabaseSaveTest;
using odbctest::Source;
using Strings = std::vector<std::string>;

KSString* s(const char* text) { return KSString::class_()->stringWithUTF8String(text); }

KSDictionary* options(std::initializer_list<std::pair<const char*, const char*>> entries) {
  KSMutableDictionary* made = KSMutableDictionary::class_()->dictionary();
  for (auto [key, value] : entries) made->setObject_forKey(s(value), s(key));
  return made;
}

// psql against the test server: its socket directory and port are the
// fixture's state file's two lines.
class Psql {
 public:
  Psql() {
    std::ifstream state(ODBCTEST_POSTGRES_STATE);
    std::getline(state, dir_);
    std::getline(state, port_);
  }
  // Runs psql with args on database, stopping at the first error; answers
  // its exit status, its output (and errors) in *output.
  int run(const std::string& database, const std::string& args, std::string* output = nullptr) {
    std::string command = "psql -X -q -h '" + dir_ + "' -p " + port_ + " -U postgres -v ON_ERROR_STOP=1 -d " +
                          database + " " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    std::string text;
    std::array<char, 512> buffer;
    while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) text.append(buffer.data(), n);
    int status = pclose(pipe);
    if (output) *output = text;
    return status;
  }

 private:
  std::string dir_, port_;
};

class SchemaOnRealDatabases : public RealDatabaseSaveTest {
 protected:
  void SetUp() override {
    RealDatabaseSaveTest::SetUp();
    KSArray* entities = model->entities();
    for (uint32_t i = 0, n = entities->count(); i < n; i++) {
      KSArray* attributes = ks::as<OVEntity>(entities->objectAtIndex(i))->attributes();
      for (uint32_t j = 0, m = attributes ? attributes->count() : 0; j < m; j++) {
        auto* attribute = ks::as<OVAttribute>(attributes->objectAtIndex(j));
        KSString* type = attribute->externalType();
        if (type && text(type) == "bytea") attribute->setWidth(0);
      }
    }
  }
  void TearDown() override {
    for (const std::string& name : made_) psql_.run("postgres", "-c 'DROP DATABASE IF EXISTS " + name + "'");
    RealDatabaseSaveTest::TearDown();
  }
  // A new empty database's name.
  std::string freshDatabase() {
    std::string name = "ovschema_" + std::to_string(getpid()) + "_" + std::to_string(made_.size());
    std::string output;
    EXPECT_EQ(psql_.run("postgres", "-c 'CREATE DATABASE " + name + "'", &output), 0) << output;
    made_.push_back(name);
    return name;
  }
  // The script of cls for every entity of the model with options, run by
  // psql on database; its exit status (0: every statement succeeded).
  int runScript(Class cls, KSDictionary* opts, const std::string& database, std::string* output) {
    KSString* script = ks::asClass<OVSQLExpression>(cls)->schemaCreationScriptForEntities_options(model->entities(), opts);
    std::string path = odbctest::temporaryDirectory() + "/script-" + std::to_string(scripts_++) + ".sql";
    std::ofstream(path) << text(script);
    return psql_.run(database, "-f '" + path + "'", output);
  }
  Class odbcClass() { return database->adaptor()->expressionClass(); }

  Psql psql_;

 private:
  std::vector<std::string> made_;
  int scripts_ = 0;
};

using SchemaScriptsOnPostgreSQL = SchemaOnRealDatabases;

KSDictionary* dropsNo() { return options({{"dropPrimaryKeySupport", "NO"}, {"dropTables", "NO"}}); }

// The base class's script with foreign keys builds the tables on a fresh
// database, the constraints included.
TEST_P(SchemaScriptsOnPostgreSQL, BaseScriptWithForeignKeys) {
  std::string db = freshDatabase();
  std::string output;
  KSDictionary* opts = options({{"dropPrimaryKeySupport", "NO"}, {"dropTables", "N"}, {"foreignKeyConstraints", "YES"}});
  ASSERT_EQ(runScript(OVSQLExpression::class_(), opts, db, &output), 0) << output;
  ASSERT_EQ(psql_.run(db,
                      "-tA -c \"SELECT count(*) FROM information_schema.table_constraints WHERE constraint_type = "
                      "'FOREIGN KEY'\"",
                      &output),
            0);
  EXPECT_NE(output, "0\n");
  ASSERT_EQ(psql_.run(db, "-tA -c 'SELECT count(*) FROM department'", &output), 0) << output;
  EXPECT_EQ(output, "0\n");
}

// On a fresh database the default script fails at its first drop; once the
// script without drops has built the schema, the default one drops and
// builds it again. The same for the base class and the ODBC class.
TEST_P(SchemaScriptsOnPostgreSQL, DefaultScriptAfterTheFirst) {
  for (Class cls : {static_cast<Class>(OVSQLExpression::class_()), odbcClass()}) {
    std::string name = text(KSStringFromClass(cls));
    std::string db = freshDatabase();
    std::string output;
    if (cls == OVSQLExpression::class_()) {
      EXPECT_NE(runScript(cls, nil, db, &output), 0) << name;
      EXPECT_NE(output.find("does not exist"), std::string::npos) << output;
    }
    EXPECT_EQ(runScript(cls, dropsNo(), db, &output), 0) << name << ": " << output;
    EXPECT_EQ(runScript(cls, nil, db, &output), 0) << name << ": " << output;
  }
}

// The ODBC class writes quoted names with the driver's types, its key in
// CREATE TABLE, and neither key sequences nor key constraints.
TEST_P(SchemaOnRealDatabases, ODBCClassStatements) {
  KSArray* department = KSArray::class_()->arrayWithObject(model->entityNamed(s("Department")));
  KSArray* statements = ks::asClass<OVSQLExpression>(odbcClass())->schemaCreationStatementsForEntities_options(department, nil);
  Strings texts;
  for (uint32_t i = 0; i < statements->count(); i++)
    texts.push_back(text(ks::as<OVSQLExpression>(statements->objectAtIndex(i))->statement()));
  ASSERT_EQ(texts.size(), 2u) << ::testing::PrintToString(texts);
  EXPECT_EQ(texts[0], "DROP TABLE \"DEPARTMENT\"");
  EXPECT_EQ(texts[1].rfind("CREATE TABLE \"DEPARTMENT\" (\"DEPT_ID\" ", 0), 0u) << texts[1];
  EXPECT_NE(texts[1].find("\"NAME\" varchar(40)"), std::string::npos) << texts[1];
  // The table it describes can be made on the database itself.
  execute("DROP TABLE \"DEPARTMENT\"");
  EXPECT_NO_THROW(execute(texts[1]));
}

INSTANTIATE_TEST_SUITE_P(Sources, SchemaScriptsOnPostgreSQL, testing::Values(Source::PostgreSQL), odbctest::sourceName);
INSTANTIATE_TEST_SUITE_P(Sources, SchemaOnRealDatabases, testing::Values(Source::SQLite, Source::PostgreSQL),
                         odbctest::sourceName);

}  // namespace

}  // namespace database_schema_odbc_test
