// A column's world for tests: an ODBC adaptor connected to this test's
// database of one source, a channel whose statement handle the test
// allocates itself, loose attributes, and the steps the channel takes with
// columns (connect, fetch, bind, take values, send data at execution time)
// run one by one, so that each column operation is seen on its own.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "adaptors/odbc/ODBCCalls.h"
#include "adaptors/odbc/ODBCColumn.h"
#include "adaptors/odbc/tests/odbc_test_databases.h"
#include "ovaccess/model/tests/ovaccess_fixtures.h"
#include "keelson/objects/KSAutoreleasePool.h"

struct KSDictionary;
struct KSString;
struct ODBCAdaptor;
struct ODBCChannel;
struct ODBCContext;
struct OVAttribute;
struct OVEntity;

namespace columntest {

// What a block raised, as the access layer's tests read it.
using ::Raised;
using ::raisedBy;

// A string's UTF-8 text ("nil" for nil), for values past ASCII.
std::string utf8Of(KSString* string);
KSString* string(const std::string& utf8);

// A loose attribute (no entity): the value class and type decide the
// column class, width, precision and scale its buffer.
OVAttribute* attribute(const char* name, const char* valueClassName, const char* valueType = nullptr,
                       uint32_t width = 0, uint32_t precision = 0, int32_t scale = 0);

// An entity of a new model whose connection dictionary is `dictionary`
// with "typeInfo" set from the property list text `typeInfo`, so that the
// SQL types of its attributes come from their external types without
// asking a driver. The model is autoreleased, the entity kept by it.
OVEntity* entityWithTypeInfo(KSDictionary* dictionary, const char* typeInfo);
// A character attribute of that entity with the external type given.
OVAttribute* typedAttribute(OVEntity* entity, const char* name, const char* externalType, uint32_t width);

class ColumnTest : public testing::TestWithParam<odbctest::Source> {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Connects with the given dictionary in place of the test database's.
  void useConnectionDictionary(KSDictionary* dictionary);

  // Runs sql on the column's connection and commits it.
  void run(const std::string& sql);

  // A new concrete column through the placeholder, autoreleased.
  ODBCColumn* column(OVAttribute* attribute);

  // The values of the first row sql answers, one column per attribute,
  // connected as the channel connects them: bound while binding is allowed
  // (and asked for), read with SQLGetData from the first long column on.
  std::vector<id> firstRow(const std::string& sql, const std::vector<OVAttribute*>& attributes, bool bind);

  // Executes sql with one parameter per attribute taking the values, as the
  // channel binds them; answers how often a column sent data at execution time.
  int execute(const std::string& sql, const std::vector<OVAttribute*>& attributes, const std::vector<id>& values);

  odbctest::Source source() const { return GetParam(); }

  ks::AutoreleasePool* pool_ = nullptr;
  ODBCAdaptor* adaptor_ = nullptr;
  ODBCContext* context_ = nullptr;
  ODBCChannel* channel_ = nullptr;
  SQLHSTMT statement_ = SQL_NULL_HSTMT;

 private:
  void connect(KSDictionary* dictionary);
  void disconnect();
};

}  // namespace columntest
