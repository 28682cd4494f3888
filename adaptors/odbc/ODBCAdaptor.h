// ODBCAdaptor, the adaptor of the name "ODBC": it reaches any data source
// an ODBC driver manager can, through one environment handle for the whole
// process (allocated when the class is first used, never freed), and caches
// each data source's driver and type information inside connection
// dictionaries, the adaptor's own and its models'. It adds no fields to
// OVAdaptor.
//
//   OVAdaptor* adaptor = OVAdaptor::class_()->adaptorWithName(ks::str<"ODBC">());
//   adaptor->setConnectionDictionary(dictionary);   // "connectionString" or "dataSource", "userName", "password"
//   KSDictionary* types = ks::as<ODBCAdaptor>(adaptor)->typeInfo();   // connects once, then cached
#pragma once

#include <cstdint>

#include "ovaccess/database/adaptor/OVAdaptor.h"

struct KSDictionary;
struct KSString;
struct OVAttribute;
struct OVModel;

struct ODBCAdaptor : OVAdaptor {
  template <class Self>
  struct Meta : OVAdaptor::Meta<Self> {
    // ---- From the category ODBCInfoAccessors (ODBCAdaptor+InfoAccessors.cpp).
    // A new dictionary: a copy of `dictionary` with fresh "driverInfo" and
    // "typeInfo", read over one connection; both empty when the data source
    // cannot be reached. The look-ups below store such an answer only when
    // the data source answered.
    KSDictionary* getOdbcInfoWithConnectionDictionary(KSDictionary* dictionary) {
      return ks::send<KSDictionary*>(this, ks::sel<"getOdbcInfoWithConnectionDictionary:">(), dictionary);
    }
    // `dictionary` without the two cache entries; the very dictionary when
    // it has neither.
    KSDictionary* resetOdbcInfoWithConnectionDictionary(KSDictionary* dictionary) {
      return ks::send<KSDictionary*>(this, ks::sel<"resetOdbcInfoWithConnectionDictionary:">(), dictionary);
    }
    // The cached entry of the model's connection dictionary, filled (and
    // stored in the model) on first demand; empty, and not stored, while the
    // data source cannot be reached.
    KSDictionary* typeInfoForModel(OVModel* model) {
      return ks::send<KSDictionary*>(this, ks::sel<"typeInfoForModel:">(), model);
    }
    KSDictionary* driverInfoForModel(OVModel* model) {
      return ks::send<KSDictionary*>(this, ks::sel<"driverInfoForModel:">(), model);
    }

    // ---- From the category ODBCTypeMapping (ODBCAdaptor+TypeMapping.cpp).
    // The ODBC type name of an SQL type code ("VARCHAR" for 12), or nil.
    KSString* stringRepresentationForOdbcType(int32_t type) {
      return ks::send<KSString*>(this, ks::sel<"stringRepresentationForOdbcType:">(), type);
    }
    // The SQL type code of an ODBC type name, 0 when unknown.
    int32_t odbcTypeForStringRepresentation(KSString* name) {
      return ks::send<int32_t>(this, ks::sel<"odbcTypeForStringRepresentation:">(), name);
    }
    // The ODBC type name of a driver type name in the model's type
    // information (its first "defaultODBCType"), or nil.
    KSString* odbcTypeForExternalType_model(KSString* externalType, OVModel* model) {
      return ks::send<KSString*>(this, ks::sel<"odbcTypeForExternalType:model:">(), externalType, model);
    }
    // The driver type that lists the SQL type earliest, or nil.
    KSString* externalTypeForOdbcType_model(int32_t type, OVModel* model) {
      return ks::send<KSString*>(this, ks::sel<"externalTypeForOdbcType:model:">(), type, model);
    }
    // Overridden here, declared by OVAdaptor's class side:
    // internalTypeForExternalType_model, externalTypesWithModel,
    // assignExternalTypeForAttribute, and assignExternalInfoForEntireModel
    // (which drops the cached information first, so it is read afresh).
  };
  KS_CLASS_FACE(ODBCAdaptor)

  // Overridden here, declared by OVAdaptor: createAdaptorContext (a new
  // ODBCContext), defaultExpressionClass (ODBCSQLExpression),
  // assertConnectionDictionaryIsValid (connects and disconnects unless a
  // channel is open) and isValidQualifierType_model (the type's
  // "isSearchable").

  // The process's environment handle (SQLHENV).
  void* odbcEnvironment() { return ks::send<void*>(this, ks::sel<"odbcEnvironment">()); }
  // "connectionString" of the connection dictionary as it stands; else
  // "DSN=<dataSource>", then ";UID=<userName>" and ";PWD=<password>" for
  // the keys present.
  KSString* odbcConnectionString() { return ks::send<KSString*>(this, ks::sel<"odbcConnectionString">()); }
  // ODBCContext and ODBCChannel.
  Class adaptorContextClass() { return ks::send<Class>(this, ks::sel<"adaptorContextClass">()); }
  Class adaptorChannelClass() { return ks::send<Class>(this, ks::sel<"adaptorChannelClass">()); }

  // ---- From the category ODBCInfoAccessors (ODBCAdaptor+InfoAccessors.cpp).
  // The cached entry of the adaptor's own connection dictionary, filled on
  // first demand (also while channels are open); empty, and not stored,
  // while the data source cannot be reached.
  KSDictionary* typeInfo() { return ks::send<KSDictionary*>(this, ks::sel<"typeInfo">()); }
  KSDictionary* driverInfo() { return ks::send<KSDictionary*>(this, ks::sel<"driverInfo">()); }

  // ---- From the category _ODBCPrivate (ODBCAdaptor+TypeInfo.cpp).
  // A new autoreleased attribute described by a catalog or a result set:
  // value class and type from the SQL type, then precision and scale for a
  // number, width = length for characters and bytes.
  OVAttribute* attributeWithName_columnName_externalType_odbcType_length_precision_scale_nullable(
      KSString* name, KSString* columnName, KSString* externalType, int32_t odbcType, int32_t length, int32_t precision,
      int32_t scale, BOOL nullable) {
    return ks::send<OVAttribute*>(this,
                                  ks::sel<"attributeWithName:columnName:externalType:odbcType:length:precision:scale:"
                                          "nullable:">(),
                                  name, columnName, externalType, odbcType, length, precision, scale, nullable);
  }
};
