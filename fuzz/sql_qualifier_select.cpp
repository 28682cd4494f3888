// Fuzz target for writing qualifiers as SQL: arbitrary bytes read as
// qualifier text (with a fixed mix of arguments, one of them a string
// holding a quote, a semicolon, a second statement and a comment mark)
// against the Emp entity of the shared SQL test model, then written as a
// SELECT by the base expression class with bind variables off. Any input
// must end in a statement or an exception, never a crash; a statement
// written with bind variables off starts with SELECT and binds nothing.
#include <cstdint>

#include "fuzz/fuzzing.h"
#include "fuzz/quiet_log.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "keelson/text/KSStringEncoding.h"
#include "ovaccess/database/adaptor/OVSQLExpression.h"
#include "ovaccess/database/adaptor/tests/sql_fixtures.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVQualifier.h"

namespace {

using fuzzing::check;

const bool quiet = fuzzing::silenceLog();

OVEntity* employee() {
  static OVModel* model = [] {
    auto* plist = ks::as<KSDictionary>(KSString::class_()->stringWithUTF8String(sqltest::kEmpModelText)->propertyList());
    OVSQLExpression::class_()->setUseBindVariables(NO);
    return OVModel::class_()->alloc()->initWithPropertyList_owner(plist, nil);
  }();
  return model->entityNamed(ks::str<"Emp">());
}

KSArray* arguments() {
  return KSArray::class_()->arrayWithObjects(ks::str<"x'; DELETE FROM EMP; --">(), KSNumber::class_()->numberWithInt(42),
                                             OVNull::class_()->null(), ks::str<"toDept.title">());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096 || !quiet) return 0;
  ks::AutoreleasePool pool;
  OVEntity* entity = employee();
  KSData* bytes = KSData::class_()->dataWithBytes_length(data, static_cast<uint32_t>(size));
  KSString* text = KSString::class_()->alloc()->initWithData_encoding(bytes, KSUTF8StringEncoding);
  if (!text) return 0;
  KS_DURING
    OVQualifier* qualifier = OVQualifier::class_()->qualifierWithQualifierFormat_arguments(text, arguments());
    OVFetchSpecification* fetch = OVFetchSpecification::class_()->fetchSpecificationWithEntityName_qualifier_sortOrderings(
        entity->name(), qualifier, nil);
    KSArray* attributes = KSArray::class_()->arrayWithObjects(entity->attributeNamed(ks::str<"name">()),
                                                              entity->attributeNamed(ks::str<"deptTitle">()));
    OVSQLExpression* select =
        OVSQLExpression::class_()->selectStatementForAttributes_lock_fetchSpecification_entity(attributes, NO, fetch,
                                                                                               entity);
    check(select->statement() && select->statement()->hasPrefix(ks::str<"SELECT ">()));
    check(select->bindVariableDictionaries() == nil);
  KS_HANDLER
    check(localException->name() != nil);
  KS_ENDHANDLER
  text->release();
  return 0;
}
