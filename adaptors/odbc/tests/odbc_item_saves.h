// Editing-context saves through the ODBC adaptor on a fresh SQLite or
// PostgreSQL database: one Item entity (ITEM: ID, NAME, QUANTITY) whose key
// comes from the key table, loaded by the adaptor's name, under a
// coordinator of its own. Rows are read back behind the adaptor's back.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "odbc_test_databases.h"

struct KSAutoreleasePool;
struct KSDictionary;
struct OVEditingContext;
struct OVModel;
struct OVModelGroup;
struct OVObjectStoreCoordinator;

namespace odbctest {

class ItemSaveTest : public testing::TestWithParam<Source> {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Makes the model over connection (the test database's when nil); the
  // table is made by SetUp.
  void makeModel(KSDictionary* connection = nullptr);
  // A new editing context over the coordinator (released by the caller).
  OVEditingContext* newContext();
  // Inserts count items named "<prefix> <i>" with quantity into ec and
  // saves; what the save raised, or "" when it did not.
  std::string saveItems(OVEditingContext* ec, const char* prefix, int count, int quantity);
  // Saves ec; what the save raised, or "" when it did not.
  static std::string save(OVEditingContext* ec);
  // A new coordinator over the model's group (released by the caller).
  OVObjectStoreCoordinator* newCoordinator();
  // The single value sql answers on the test's database, as text.
  std::string scalar(const std::string& sql);

  KSAutoreleasePool* pool = nullptr;
  OVModel* model = nullptr;                       // retained
  OVModelGroup* group = nullptr;                  // retained
  OVObjectStoreCoordinator* coordinator = nullptr;  // retained
};

}  // namespace odbctest
