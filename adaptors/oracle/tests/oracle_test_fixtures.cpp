#include "adaptors/oracle/tests/oracle_test_fixtures.h"

#include <cstdlib>

#include "adaptors/oracle/OracleAdaptor.h"
#include "adaptors/oracle/OracleContext.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "runtime/ks_cast.h"

namespace oratest {

KSString* S(const std::string& text) { return KSString::class_()->stringWithUTF8String(text.c_str()); }

KSDictionary* dictionaryOf(std::initializer_list<std::pair<const char*, const char*>> pairs) {
  KSMutableDictionary* made = KSMutableDictionary::class_()->dictionary();
  for (auto& [key, value] : pairs) made->setObject_forKey(ks::toId(S(value)), ks::toId(S(key)));
  return made;
}

OracleAdaptor* adaptorWith(KSDictionary* connection) {
  OracleAdaptor* adaptor = ks::as<OracleAdaptor>(OVAdaptor::class_()->adaptorWithName(ks::str<"Oracle">()));
  if (connection) adaptor->setConnectionDictionary(connection);
  return adaptor;
}

OracleContext* contextOf(OracleAdaptor* adaptor) { return ks::as<OracleContext>(adaptor->createAdaptorContext()); }

OVAttribute* attribute(const AttributeSpec& spec) {
  OVAttribute* made = OVAttribute::class_()->alloc()->init()->autorelease();
  made->setName(S("value"));
  made->setColumnName(S("VALUE"));
  made->setValueClassName(S(spec.valueClassName));
  if (spec.valueType) made->setValueType(S(spec.valueType));
  if (spec.externalType) made->setExternalType(S(spec.externalType));
  made->setWidth(spec.width);
  made->setPrecision(spec.precision);
  made->setScale(spec.scale);
  return made;
}

namespace {

#define NUMBER(name, column, precision)                                                                          \
  "{name = " name "; columnName = " column "; valueClassName = KSNumber; valueType = i; externalType = NUMBER; " \
  "precision = " precision "; allowsNull = Y;}"
#define TEXT(name, column, type, width)                                                                           \
  "{name = " name "; columnName = " column "; valueClassName = KSString; externalType = " type "; width = " width \
  "; allowsNull = Y;}"

constexpr const char* kShopModelText =
    "{name = Shop; adaptorName = Oracle; entities = ("
    "{name = Item; externalName = ITEM; primaryKeyAttributes = (itemID); attributes = ("
    NUMBER("itemID", "ITEM_ID", "10") ", " TEXT("name", "NAME", "VARCHAR2", "40") ", "
    "{name = price; columnName = PRICE; valueClassName = KSDecimalNumber; externalType = NUMBER; precision = 10; "
    " scale = 2; allowsNull = Y;}, "
    TEXT("note", "NOTE", "LONG", "0") ", " NUMBER("flag", "_FLAG", "1") ", "
    "{name = made; columnName = MADE; valueClassName = KSCalendarDate; externalType = DATE; allowsNull = Y;}, "
    "{name = code; columnName = CODE; valueClassName = KSData; externalType = RAW; width = 8; allowsNull = Y;}, "
    NUMBER("ownerID", "OWNER_ID", "10") "); "
    " relationships = ({name = toOwner; destination = Owner; isToMany = N; joinSemantic = OVLeftOuterJoin; "
    "   joins = ({sourceAttribute = ownerID; destinationAttribute = ownerID;});});}, "
    "{name = Owner; externalName = OWNER; primaryKeyAttributes = (ownerID); attributes = ("
    NUMBER("ownerID", "OWNER_ID", "10") ", " TEXT("name", "NAME", "VARCHAR2", "40") ");}, "
    "{name = Pair; externalName = PAIR; primaryKeyAttributes = (leftID, rightID); attributes = ("
    NUMBER("leftID", "LEFT_ID", "10") ", " NUMBER("rightID", "RIGHT_ID", "10") ");}"
    ");}";

#undef NUMBER
#undef TEXT

}  // namespace

OVModel* shopModel(KSDictionary* connection) {
  auto* plist = ks::as<KSDictionary>(S(kShopModelText)->propertyList());
  OVModel* model = OVModel::class_()->alloc()->initWithPropertyList_owner(plist, nil)->autorelease();
  if (connection) model->setConnectionDictionary(connection);
  return model;
}

OVEntity* entityNamed(OVModel* model, const char* name) { return model->entityNamed(S(name)); }

EnvironmentGuard::EnvironmentGuard(const char* name, std::optional<std::string> value) : name_(name) {
  if (const char* current = getenv(name)) saved_ = current;
  if (value) setenv(name, value->c_str(), 1);
  else unsetenv(name);
}

EnvironmentGuard::~EnvironmentGuard() {
  if (saved_) setenv(name_.c_str(), saved_->c_str(), 1);
  else unsetenv(name_.c_str());
}

}  // namespace oratest
