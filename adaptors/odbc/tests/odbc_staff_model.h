// The model the ODBC expression and key-table tests share. Employee
// (EMPLOYEE, key empID) reaches Department through the left outer toDept,
// itself through the inner toBoss and the full outer toMentor; Manager is
// its sub-entity on a second table. Vehicle is abstract with the
// sub-entities Car and Truck on one table; Assignment has a compound key and
// Country a string key; O'Hara has a quote in its name. Every call reads a new model, whose connection
// dictionary the test chooses, so each test sets the driver and type
// information its case needs.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "odbc_test_databases.h"

struct KSArray;
struct KSAutoreleasePool;
struct ODBCChannel;
struct OVAdaptor;
struct OVAdaptorContext;
struct KSDictionary;
struct OVEntity;
struct OVFetchSpecification;
struct OVModel;

namespace odbctest {

using Pairs = std::initializer_list<std::pair<const char*, const char*>>;

// An autoreleased dictionary of strings.
KSDictionary* dictionaryOf(Pairs pairs);

// A new autoreleased model whose connection dictionary is `connection` (none
// when nil) with "driverInfo" and "typeInfo" added when given.
OVModel* staffModel(KSDictionary* connection, KSDictionary* driverInfo, KSDictionary* typeInfo);

// The type information the text tests use: varchar takes one create
// parameter, numeric two, int none.
KSDictionary* sampleTypeInfo();

OVEntity* entityNamed(OVModel* model, const char* name);
// The named attributes of the entity, in the order given.
KSArray* attributesNamed(OVEntity* entity, std::initializer_list<const char*> names);
// An autoreleased fetch of the entity with the qualifier parsed from text
// (none when nullptr) and orderings as pairs of key and selector name.
OVFetchSpecification* fetchOf(OVEntity* entity, const char* qualifierText = nullptr, Pairs orderings = {});

// A case on a fresh database of its source: the staff model carrying the
// source's driver and type information (as a model that connected once
// does), an adaptor, a context and an open channel, all in an autorelease
// pool of the case's own.
class StaffChannelTest : public testing::TestWithParam<Source> {
 protected:
  void SetUp() override;
  void TearDown() override;

  OVEntity* entity(const char* name) { return entityNamed(model, name); }
  // Makes the entity's table through the channel with the CREATE TABLE the
  // expression class writes for it.
  void createTable(const char* entityName);

  KSAutoreleasePool* pool = nullptr;
  OVModel* model = nullptr;
  OVAdaptor* adaptor = nullptr;
  OVAdaptorContext* context = nullptr;
  ODBCChannel* channel = nullptr;
};

}  // namespace odbctest
