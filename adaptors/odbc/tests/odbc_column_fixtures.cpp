// The column tests' world (odbc_column_fixtures.h). The channel never opens:
// the test lends it a statement handle on the context's connection, so the
// result check reads that statement's diagnostics, and takes it back before
// the channel goes.
#include "adaptors/odbc/tests/odbc_column_fixtures.h"

#include "adaptors/odbc/ODBCAdaptor.h"
#include "adaptors/odbc/ODBCChannel.h"
#include "adaptors/odbc/ODBCContext.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"

namespace columntest {

std::string utf8Of(KSString* string) {
  if (!string) return "nil";
  const char* utf8 = string->UTF8String();
  return utf8 ? utf8 : "";
}

KSString* string(const std::string& utf8) {
  return KSString::class_()
      ->alloc()
      ->initWithBytes_length_encoding(utf8.data(), uint32_t(utf8.size()), KSUTF8StringEncoding)
      ->autorelease();
}

OVAttribute* attribute(const char* name, const char* valueClassName, const char* valueType, uint32_t width,
                       uint32_t precision, int32_t scale) {
  OVAttribute* a = OVAttribute::class_()->alloc()->init()->autorelease();
  a->setName(string(name));
  a->setColumnName(string(name));
  a->setValueClassName(string(valueClassName));
  if (valueType) a->setValueType(string(valueType));
  a->setWidth(width);
  a->setPrecision(precision);
  a->setScale(scale);
  return a;
}

OVEntity* entityWithTypeInfo(KSDictionary* dictionary, const char* typeInfo) {
  KSMutableDictionary* withTypes = dictionary->mutableCopy()->autorelease();
  withTypes->setObject_forKey(string(typeInfo)->propertyList(), ks::str<"typeInfo">());
  OVModel* model = OVModel::class_()->alloc()->init()->autorelease();
  model->setAdaptorName(ks::str<"ODBC">());
  model->setConnectionDictionary(withTypes);
  OVEntity* entity = OVEntity::class_()->alloc()->init()->autorelease();
  entity->setName(ks::str<"Row">());
  entity->setExternalName(ks::str<"T">());
  model->addEntity(entity);
  return entity;
}

OVAttribute* typedAttribute(OVEntity* entity, const char* name, const char* externalType, uint32_t width) {
  OVAttribute* a = attribute(name, "KSString", nullptr, width);
  a->setExternalType(string(externalType));
  entity->addAttribute(a);
  return a;
}

void ColumnTest::SetUp() {
  pool_ = new ks::AutoreleasePool;
  connect(odbctest::connectionDictionary(source()));
}

void ColumnTest::TearDown() {
  disconnect();
  delete pool_;
}

void ColumnTest::useConnectionDictionary(KSDictionary* dictionary) {
  disconnect();
  connect(dictionary);
}

void ColumnTest::connect(KSDictionary* dictionary) {
  adaptor_ = ks::as<ODBCAdaptor>(ODBCAdaptor::class_()->alloc()->initWithName(ks::str<"ODBC">()));
  adaptor_->setConnectionDictionary(dictionary);
  context_ = ks::as<ODBCContext>(adaptor_->createAdaptorContext())->retain();
  context_->odbcConnect();
  channel_ = ks::as<ODBCChannel>(context_->createAdaptorChannel())->retain();
  SQLRETURN rc = SQLAllocStmt(static_cast<SQLHDBC>(context_->odbcDatabaseConnection()), &statement_);
  ASSERT_TRUE(SQL_SUCCEEDED(rc));
  channel_->_statement = statement_;
}

void ColumnTest::disconnect() {
  if (!context_) return;
  channel_->_statement = nullptr;
  SQLFreeStmt(statement_, SQL_DROP);
  statement_ = SQL_NULL_HSTMT;
  SQLTransact(SQL_NULL_HENV, static_cast<SQLHDBC>(context_->odbcDatabaseConnection()), SQL_ROLLBACK);
  KSRelease(channel_);
  context_->odbcDisconnect();
  KSRelease(context_);
  KSRelease(adaptor_);
  channel_ = nullptr;
  context_ = nullptr;
  adaptor_ = nullptr;
}

void ColumnTest::run(const std::string& sql) {
  SQLFreeStmt(statement_, SQL_CLOSE);
  SQLRETURN rc = SQLExecDirect(statement_, (SQLCHAR*)sql.c_str(), SQLINTEGER(sql.size()));
  ASSERT_TRUE(SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) << sql;
  rc = SQLTransact(SQL_NULL_HENV, static_cast<SQLHDBC>(context_->odbcDatabaseConnection()), SQL_COMMIT);
  ASSERT_TRUE(SQL_SUCCEEDED(rc));
}

ODBCColumn* ColumnTest::column(OVAttribute* attribute) {
  return ODBCColumn::class_()->alloc()->initWithAttribute_channel(attribute, channel_)->autorelease();
}

std::vector<id> ColumnTest::firstRow(const std::string& sql, const std::vector<OVAttribute*>& attributes,
                                     bool bind) {
  SQLFreeStmt(statement_, SQL_UNBIND);
  SQLFreeStmt(statement_, SQL_CLOSE);
  SQLRETURN rc = SQLExecDirect(statement_, (SQLCHAR*)sql.c_str(), SQLINTEGER(sql.size()));
  EXPECT_TRUE(SQL_SUCCEEDED(rc)) << sql;
  std::vector<ODBCColumn*> columns;
  BOOL binding = bind ? YES : NO;
  for (uint32_t i = 0; i < attributes.size(); i++) {
    ODBCColumn* c = column(attributes[i]);
    if (!c->couldBind()) binding = NO;
    c->connectToColumn_ofStatement_useBinding(i + 1, statement_, binding);
    columns.push_back(c);
  }
  rc = SQLFetch(statement_);
  EXPECT_TRUE(SQL_SUCCEEDED(rc)) << sql;
  std::vector<id> values;
  for (ODBCColumn* c : columns) {
    id value = c->fetchWithZone(nullptr);
    values.push_back(ks::rootFace(value)->autorelease());
  }
  SQLFreeStmt(statement_, SQL_UNBIND);
  SQLFreeStmt(statement_, SQL_CLOSE);
  return values;
}

int ColumnTest::execute(const std::string& sql, const std::vector<OVAttribute*>& attributes,
                        const std::vector<id>& values) {
  SQLFreeStmt(statement_, SQL_CLOSE);
  SQLFreeStmt(statement_, SQL_RESET_PARAMS);
  std::vector<ODBCColumn*> columns;
  for (uint32_t i = 0; i < attributes.size(); i++) {
    ODBCColumn* c = column(attributes[i]);
    c->bindAttribute_forInputColumn_ofStatement(attributes[i], i + 1, statement_);
    c->takeInputValue(values[i]);
    columns.push_back(c);
  }
  int sent = 0;
  SQLRETURN rc = SQLExecDirect(statement_, (SQLCHAR*)sql.c_str(), SQLINTEGER(sql.size()));
  while (rc == SQL_NEED_DATA) {
    SQLPOINTER token = nullptr;
    rc = SQLParamData(statement_, &token);
    if (rc != SQL_NEED_DATA) break;
    // The token is what parameterValuePtr answered: the column object.
    ks::as<ODBCLongByteColumn>(static_cast<id>(token))->putLongData();
    sent++;
  }
  EXPECT_TRUE(SQL_SUCCEEDED(rc)) << sql;
  SQLFreeStmt(statement_, SQL_RESET_PARAMS);
  rc = SQLTransact(SQL_NULL_HENV, static_cast<SQLHDBC>(context_->odbcDatabaseConnection()), SQL_COMMIT);
  EXPECT_TRUE(SQL_SUCCEEDED(rc));
  return sent;
}

}  // namespace columntest
