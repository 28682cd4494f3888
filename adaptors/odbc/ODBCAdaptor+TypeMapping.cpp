// The category ODBCTypeMapping of ODBCAdaptor: the class-side look-ups
// between a model's driver types, the standard SQL types and value classes,
// the choice of an attribute's external type, and the instance side's test
// of qualifier types. Every look-up reads the type information cached in the
// model's connection dictionary, which +typeInfoForModel: fills on demand.
#include "adaptors/odbc/ODBCAdaptor.h"
#include "adaptors/odbc/_ODBCTypeMapping.h"
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSLogMessage.h"
#include "keelson/text/KSString.h"
#include "ovaccess/model/OVAttribute.h"
#include "ovaccess/model/OVEntity.h"
#include "ovaccess/model/OVModel.h"
#include "runtime/ks_cast.h"

namespace {

using ks::str;

KSString* string(const char* text) { return KSString::class_()->stringWithCString(text); }

// The model's information entry of an external type, nil when there is none.
KSDictionary* entryForExternalType(Class self, KSString* externalType, OVModel* model) {
  if (!externalType || !model) return nil;
  KSDictionary* typeInfo = ks::asClass<ODBCAdaptor>(self)->typeInfoForModel(model);
  return typeInfo ? ks::as<KSDictionary>(typeInfo->objectForKey(externalType)) : nil;
}

KSString* stringRepresentationForOdbcType(Class, SEL, int32_t type) {
  const ODBCCorrespondingType* row = odbc::correspondingTypeForSqlType(type);
  return row ? string(row->odbcTypeName) : nil;
}

int32_t odbcTypeForStringRepresentation(Class, SEL, KSString* name) {
  const ODBCCorrespondingType* row = odbc::correspondingTypeForName(name);
  return row ? row->sqlType : 0;
}

KSString* odbcTypeForExternalType(Class self, SEL, KSString* externalType, OVModel* model) {
  KSDictionary* entry = entryForExternalType(self, externalType, model);
  KSArray* listed = entry ? ks::as<KSArray>(entry->objectForKey(str<"defaultODBCType">())) : nil;
  return listed && listed->count() ? ks::as<KSString>(listed->objectAtIndex(0)) : nil;
}

KSString* internalTypeForExternalType(Class self, SEL, KSString* externalType, OVModel* model) {
  KSString* odbcType = ks::asClass<ODBCAdaptor>(self)->odbcTypeForExternalType_model(externalType, model);
  const ODBCCorrespondingType* row = odbc::correspondingTypeForName(odbcType);
  return row ? string(row->valueClassName) : nil;
}

KSArray* externalTypesWithModel(Class self, SEL, OVModel* model) {
  KSDictionary* typeInfo = model ? ks::asClass<ODBCAdaptor>(self)->typeInfoForModel(model) : nil;
  return typeInfo ? typeInfo->allKeys() : KSArray::class_()->array();
}

KSString* externalTypeForOdbcType(Class self, SEL, int32_t type, OVModel* model) {
  KSString* odbcType = ks::asClass<ODBCAdaptor>(self)->stringRepresentationForOdbcType(type);
  if (!odbcType || !model) return nil;
  return odbc::externalTypeListing(ks::asClass<ODBCAdaptor>(self)->typeInfoForModel(model), odbcType);
}

// An attribute keeps the external type it has when the data source offers
// none (it was not reached, or lists no LONG VARCHAR type).
void assignExternalTypeForAttribute(Class self, SEL, OVAttribute* attribute) {
  OVModel* model = attribute->entity()->model();
  if (!model) return;
  KSString* chosen = odbc::chooseExternalType(ks::asClass<ODBCAdaptor>(self)->typeInfoForModel(model), attribute);
  if (chosen) attribute->setExternalType(chosen);
}

void assignExternalInfoForEntireModel(Class self, SEL cmd, OVModel* model) {
  KS_DURING {
    model->setConnectionDictionary(
        ks::asClass<ODBCAdaptor>(self)->resetOdbcInfoWithConnectionDictionary(model->connectionDictionary()));
    ks::sendSuper<void>(&ODBCAdaptor::_obrt_class, ks::classAsObject(self), cmd, model);
  }
  KS_HANDLER {
    KSLog(str<"Unable to convert the model. If you retry it could succeed...\n%@">(), localException);
  }
  KS_ENDHANDLER
}

BOOL isValidQualifierType(ODBCAdaptor* self, SEL, KSString* externalType, OVModel* model) {
  KSDictionary* entry = entryForExternalType(self->isa, externalType, model);
  id searchable = entry ? entry->objectForKey(str<"isSearchable">()) : nil;
  return searchable && ks::as<KSString>(searchable)->isEqualToString(str<"YES">());
}

}  // namespace

KS_REGISTER_CATEGORY(
    ODBCAdaptor, ODBCTypeMapping, {ks::method<isValidQualifierType>("isValidQualifierType:model:")},
    {
        ks::method<stringRepresentationForOdbcType>("stringRepresentationForOdbcType:"),
        ks::method<odbcTypeForStringRepresentation>("odbcTypeForStringRepresentation:"),
        ks::method<odbcTypeForExternalType>("odbcTypeForExternalType:model:"),
        ks::method<internalTypeForExternalType>("internalTypeForExternalType:model:"),
        ks::method<externalTypesWithModel>("externalTypesWithModel:"),
        ks::method<externalTypeForOdbcType>("externalTypeForOdbcType:model:"),
        ks::method<assignExternalTypeForAttribute>("assignExternalTypeForAttribute:"),
        ks::method<assignExternalInfoForEntireModel>("assignExternalInfoForEntireModel:"),
    });
