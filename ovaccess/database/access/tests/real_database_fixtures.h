// What the fetch road's tests on real databases share: the Company sample
// model served by the ODBC adaptor, loaded by its name, over a fresh SQLite
// or PostgreSQL database seeded with the sample's rows; a database context
// with an editing context over it; and the statement recorder of the fetch
// tests as the adaptor context's delegate, which its channels inherit.
// Every object the fixture makes lives until TearDown, which disconnects
// before the database helper drops the test's database.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adaptors/odbc/tests/odbc_test_databases.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSObject.h"

struct KSArray;
struct OVDatabase;
struct OVDatabaseContext;
struct OVEditingContext;
struct OVFetchSpecification;
struct OVKeyGlobalID;
struct OVModel;
struct FetchTestStatements;

namespace realdb {

using odbctest::Source;

class RealDatabaseTest : public ::testing::TestWithParam<Source> {
 protected:
  void SetUp() override;
  void TearDown() override;

  Source source() const { return GetParam(); }
  // Runs sql on the test's database behind the adaptor's back.
  void execute(const std::string& sql);

  // The statements the adaptor channels sent since the start or the last
  // clearStatements: "select <entity>[ lock]" and "evaluate <statement>".
  const std::vector<std::string>& statements();
  void clearStatements();
  // How many selects named entity (any entity for nullptr).
  uint32_t selects(const char* entity = nullptr);
  // The statements sent that begin with SELECT.
  std::vector<std::string> selectStatements();

  // A fetch of entity with the qualifier in text form (none for nullptr).
  OVFetchSpecification* fetchOf(const char* entity, const char* qualifier = nullptr);
  KSArray* fetch(OVEditingContext* context, OVFetchSpecification* fetch);
  KSArray* fetchAll(const char* entity) { return fetch(ec, fetchOf(entity)); }
  // The global ID of entity's row with the single key value key.
  OVKeyGlobalID* gid(const char* entity, long long key);
  // The object of the editing context for gid (a fault when not yet fetched).
  id object(const char* entity, long long key);
  // The stored value's description, or "nil".
  std::string valueOf(id object, const char* key);
  // A second editing context over the same database context.
  OVEditingContext* secondContext();

  ks::AutoreleasePool* pool = nullptr;
  OVModel* model = nullptr;               // retained
  OVDatabase* database = nullptr;         // retained
  OVDatabaseContext* dbc = nullptr;       // retained
  OVEditingContext* ec = nullptr;         // retained
  OVEditingContext* ec2 = nullptr;        // retained when made
  FetchTestStatements* recorder = nullptr;  // retained
};

// ---- Saving
// The save tests' fixture: the same database and contexts, with the model's
// external types renamed to the names the source's driver lists (a model
// written for that database would carry them), so that the adaptor can
// tell which columns a qualifier may compare.
class RealDatabaseSaveTest : public RealDatabaseTest {
 protected:
  void SetUp() override;

  // A new object of entity, inserted into context (ec for nullptr).
  id insert(const char* entity, OVEditingContext* context = nullptr);
  // The rows sql answers through the second connection: columns joined by
  // "|", rows by ";", NULL for a null.
  std::string rows(const std::string& sql);
  // Sets "isSearchable" of the driver's type the model calls modelType in
  // the type information the model caches for the adaptor.
  void setSearchable(const char* modelType, bool searchable);
  // The statements sent since the start or the last clearStatements that
  // write rows (INSERT, UPDATE, DELETE), without "evaluate ".
  std::vector<std::string> writes();
};

}  // namespace realdb
