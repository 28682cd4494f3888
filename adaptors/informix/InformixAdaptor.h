// InformixAdaptor, the adaptor of the name "Informix": it reads the
// connection dictionary, sets the client library's environment variables
// around each connect, checks that a dictionary connects, maps Informix
// types to value classes, fixes up fetched values and turns the client
// library's errors into exceptions for its contexts and channels.
//
//   OVAdaptor* adaptor = OVAdaptor::class_()->adaptorWithName(ks::str<"Informix">());
//   adaptor->setConnectionDictionary(dictionary);   // "dbName", "userName", "password", "InformixDBDATE", ...
//   adaptor->assertConnectionDictionaryIsValid();    // connects once and disconnects
#pragma once

#include <cstdint>

#include "ovaccess/database/adaptor/OVAdaptor.h"

struct KSArray;
struct KSDictionary;
struct KSMutableDictionary;
struct KSString;
struct OVAdaptorContext;

struct InformixAdaptor : OVAdaptor {
  template <class Self>
  struct Meta : OVAdaptor::Meta<Self> {
    // ---- From the category OVPrivate.
    // The 21 client variables, in the order the connect applies them.
    KSArray* informixEnvironmentVariables() {
      return ks::send<KSArray*>(this, ks::sel<"informixEnvironmentVariables">());
    }
    // Each setting's value when no user default of its name is set.
    KSDictionary* defaultSettings() { return ks::send<KSDictionary*>(this, ks::sel<"defaultSettings">()); }
    // Variable name to the value it had before the adaptor set it (OVNull:
    // unset); empty between a connect's preparation and its reset.
    KSMutableDictionary* environmentBuffer() {
      return ks::send<KSMutableDictionary*>(this, ks::sel<"environmentBuffer">());
    }
    // External type name to value class name.
    KSDictionary* externalToInternalTypeMap() {
      return ks::send<KSDictionary*>(this, ks::sel<"externalToInternalTypeMap">());
    }
    // Overridden here, declared by OVAdaptor's class side:
    // externalTypesWithModel, internalTypeForExternalType_model and
    // assignExternalTypeForAttribute.
  };
  KS_CLASS_FACE(InformixAdaptor)

  uint16_t _connectedLogons;  // contexts of this adaptor that are connected

  // Overridden here, declared by OVAdaptor: initWithName, createAdaptorContext
  // (a new InformixContext), defaultExpressionClass, isValidQualifierType_model,
  // assertConnectionDictionaryIsValid, connectionKeys and the fetched-value
  // conversions of strings, numbers and dates.

  KSArray* connectionKeys() { return ks::send<KSArray*>(this, ks::sel<"connectionKeys">()); }
  Class adaptorContextClass() { return ks::send<Class>(this, ks::sel<"adaptorContextClass">()); }
  // The channel class, found by its name "InformixChannel" (nil until that
  // class is loaded).
  Class adaptorChannelClass() { return ks::send<Class>(this, ks::sel<"adaptorChannelClass">()); }

  // "dbName" without a single leading blank (when it has at least two
  // characters), "userName" and "password".
  KSString* informixConnectionString() { return ks::send<KSString*>(this, ks::sel<"informixConnectionString">()); }
  KSString* informixUserName() { return ks::send<KSString*>(this, ks::sel<"informixUserName">()); }
  KSString* informixPassword() { return ks::send<KSString*>(this, ks::sel<"informixPassword">()); }

  // The user default of the name when set, else the default settings' entry.
  KSString* informixDefaultForKey(KSString* key) {
    return ks::send<KSString*>(this, ks::sel<"informixDefaultForKey:">(), key);
  }
  KSString* informixDefaultValue(KSString* key) {
    return ks::send<KSString*>(this, ks::sel<"informixDefaultValue:">(), key);
  }

  // Set the client variables before a connect and put them back after it:
  // the connection dictionary's entries beat the environment, which beats
  // the settings. Afterwards a variable the dictionary set is as it was
  // before (unset again when it was unset); one set from the settings stays.
  void prepareEnvironmentForConnect() { ks::send<void>(this, ks::sel<"prepareEnvironmentForConnect">()); }
  void resetEnvironmentAfterConnect() { ks::send<void>(this, ks::sel<"resetEnvironmentAfterConnect">()); }

  // The logon count; a disconnect with none left raises.
  void informixContextWillConnect(OVAdaptorContext* context) {
    ks::send<void>(this, ks::sel<"informixContextWillConnect:">(), context);
  }
  void informixContextDidDisconnect(OVAdaptorContext* context) {
    ks::send<void>(this, ks::sel<"informixContextDidDisconnect:">(), context);
  }

  // Raises OVGeneralAdaptorException with the client library's current
  // error (SQL and ISAM lines) and the extra text when given.
  void raiseInformixError(KSString* extra) { ks::send<void>(this, ks::sel<"raiseInformixError:">(), extra); }
};
