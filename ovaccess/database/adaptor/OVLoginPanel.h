// OVLoginPanel, the base of the login panel an adaptor may carry in its
// bundle (the resource "LoginPanel" of type "bundle"): it asks a user for a
// connection dictionary, or for an administrator's one to create a
// database. A panel implements runPanelForAdaptor:validate:allowsCreation:;
// one written for the older runPanelForAdaptor:validate: alone still works.
//
//   OVLoginPanel* panel = OVAdaptor::class_()->sharedLoginPanelInstance();  // nil on a server
//   KSDictionary* chosen = panel->runPanelForAdaptor_validate_allowsCreation(adaptor, YES, NO);
#pragma once

#include "keelson/objects/KSObject.h"

struct KSDictionary;
struct KSString;
struct OVAdaptor;

struct OVLoginPanel : KSObject {
  KS_CLASS_FACE(OVLoginPanel)

  // The accepted connection dictionary, nil when the user cancels. The base
  // falls back to runPanelForAdaptor:validate: for a subclass that
  // implements only that (logged once per process), and raises through
  // _OVRequestConcreteImplementation for one that implements neither.
  KSDictionary* runPanelForAdaptor_validate_allowsCreation(OVAdaptor* adaptor, BOOL validate, BOOL allowsCreation) {
    return ks::send<KSDictionary*>(this, ks::sel<"runPanelForAdaptor:validate:allowsCreation:">(), adaptor, validate,
                                   allowsCreation);
  }
  // nil in the base.
  KSDictionary* administrativeConnectionDictionaryForAdaptor(OVAdaptor* adaptor) {
    return ks::send<KSDictionary*>(this, ks::sel<"administrativeConnectionDictionaryForAdaptor:">(), adaptor);
  }
  // The older form: the newer one without creation.
  KSDictionary* runPanelForAdaptor_validate(OVAdaptor* adaptor, BOOL validate) {
    return ks::send<KSDictionary*>(this, ks::sel<"runPanelForAdaptor:validate:">(), adaptor, validate);
  }
  // A panel's "create database": NO when no administrator's dictionary is
  // given, else YES once the database was created.
  BOOL _createDatabaseWithAdaptorName_withConnectionDictionary(KSString* name, KSDictionary* connection) {
    return ks::send<BOOL>(this, ks::sel<"_createDatabaseWithAdaptorName:withConnectionDictionary:">(), name,
                          connection);
  }
};
