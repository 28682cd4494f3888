// OracleAdaptor, the adaptor of the name "Oracle": it turns the connection
// dictionary into the connect text of a logon, sets the client's
// national-language variable before every logon, counts the logons of its
// contexts (_connectedLogons equals the number of contexts connected or
// connecting), converts fetched values and maps server types to value
// classes.
//
//   OVAdaptor* adaptor = OVAdaptor::class_()->adaptorWithName(ks::str<"Oracle">());
//   adaptor->setConnectionDictionary(dictionary);   // "userName", "password", "serverId", ...
//   adaptor->assertConnectionDictionaryIsValid();    // a test logon, logged off again
#pragma once

#include <cstdint>

#include "ovaccess/database/adaptor/OVAdaptor.h"

struct KSDictionary;
struct KSString;
struct OVAdaptorContext;

struct OracleAdaptor : OVAdaptor {
  template <class Self>
  struct Meta : OVAdaptor::Meta<Self> {
    // External type name to value class name, made once per process.
    KSDictionary* externalToInternalTypeMap() {
      return ks::send<KSDictionary*>(this, ks::sel<"externalToInternalTypeMap">());
    }
    // Overridden here, declared by OVAdaptor's class side:
    // internalTypeForExternalType_model, externalTypesWithModel and
    // assignExternalTypeForAttribute.
  };
  KS_CLASS_FACE(OracleAdaptor)

  uint16_t _connectedLogons;  // contexts logged on or logging on

  // Overridden here, declared by OVAdaptor: initWithName, createAdaptorContext
  // (a new OracleContext), defaultExpressionClass, isValidQualifierType_model,
  // assertConnectionDictionaryIsValid (a test logon) and the four
  // fetchedValueFor...Value_attribute conversions.

  // The connect text the logon gets as its user text, from "connectionString"
  // or from "serverId", "hostMachine", "userName" and "password".
  KSString* oracleConnectionString() { return ks::send<KSString*>(this, ks::sel<"oracleConnectionString">()); }
  // The logon count: a context about to log on, and one that logged off or
  // did not log on after all. Uncounting below 0 raises.
  void oracleContextWillConnect(OVAdaptorContext* context) {
    ks::send<void>(this, ks::sel<"oracleContextWillConnect:">(), context);
  }
  void oracleContextDidDisconnect(OVAdaptorContext* context) {
    ks::send<void>(this, ks::sel<"oracleContextDidDisconnect:">(), context);
  }
  // OracleContext, and the class named "OracleChannel" (nil until a library
  // that defines it is loaded).
  Class adaptorContextClass() { return ks::send<Class>(this, ks::sel<"adaptorContextClass">()); }
  Class adaptorChannelClass() { return ks::send<Class>(this, ks::sel<"adaptorChannelClass">()); }
  // "serverId", "hostMachine", "userName", "password".
  KSArray* connectionKeys() { return ks::send<KSArray*>(this, ks::sel<"connectionKeys">()); }
  // Sets NLS_LANG to _nlsLangSetting when there is one; it stays set for the
  // process. The reset does nothing.
  void prepareEnvironmentForConnect() { ks::send<void>(this, ks::sel<"prepareEnvironmentForConnect">()); }
  void resetEnvironmentAfterConnect() { ks::send<void>(this, ks::sel<"resetEnvironmentAfterConnect">()); }
  // The dictionary's "NLS_LANG"; else nil when the environment has NLS_LANG;
  // else the default for the default C-string encoding.
  KSString* _nlsLangSetting() { return ks::send<KSString*>(this, ks::sel<"_nlsLangSetting">()); }
  // "japanese_japan.jeuc" for the Japanese EUC encoding, else nil.
  KSString* _defaultNlsLangForEncoding(uint32_t encoding) {
    return ks::send<KSString*>(this, ks::sel<"_defaultNlsLangForEncoding:">(), encoding);
  }
};
