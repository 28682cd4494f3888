// What the display group tests over SQLite share: the Company model's
// seed in the ODBC adaptor tests' SQLite database, the model as the
// default model group's, a database context, an editing context on it and
// a database data source of its employees; and the end of an event as the
// application's run loop ends it.
#pragma once

#include <gtest/gtest.h>

#include "keelson/objects/KSAutoreleasePool.h"

struct OVDatabase;
struct OVDatabaseContext;
struct OVDatabaseDataSource;
struct OVEditingContext;
struct OVModel;
struct OVModelGroup;

namespace ovitest {

// The names of the seed's ten employees, in name order.
inline const char* const kEveryEmployee =
    "Employee 1,Employee 10,Employee 2,Employee 3,Employee 4,Employee 5,Employee 6,Employee 7,Employee 8,Employee 9";

class CompanyOnSQLite : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Runs one SQL statement through the test helper's own connection.
  void execute(const char* statement);
  // Lets the run loop end the current event, as the application's would.
  void endOfEvent();

  ks::AutoreleasePool* pool = nullptr;
  OVModel* model = nullptr;
  OVModelGroup* savedGroup = nullptr;
  OVDatabase* database = nullptr;
  OVDatabaseContext* dbc = nullptr;
  OVEditingContext* ec = nullptr;
  OVDatabaseDataSource* staff = nullptr;  // Employee
};

}  // namespace ovitest
