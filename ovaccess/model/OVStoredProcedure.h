// OVStoredProcedure, a stored procedure of the database that a model can
// call: its name in the model, its name in the database, its arguments
// (attributes it owns, each with a parameter direction) and free user
// information. The arguments are kept in the order given and answered
// sorted by name; empty values are stored as nil.
//
//   OVStoredProcedure* p = OVStoredProcedure::class_()->alloc()->initWithName(ks::str<"nextKey">());
//   p->setExternalName(ks::str<"NEXT_KEY">());
#pragma once

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSDictionary;
struct KSException;
struct KSMutableDictionary;
struct OVModel;

struct OVStoredProcedure : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // The procedure's own character tests: a starting character is neither
    // a control character nor white space nor ASCII punctuation other than
    // "#", "@", "_" and "."; a later one may also be "$". Asked through the
    // instance's class, so a subclass may replace them.
    BOOL _isIdentifierStartingChar(uint16_t c) {
      return ks::send<BOOL>(this, ks::sel<"_isIdentifierStartingChar:">(), c);
    }
    BOOL _isIdentifierChar(uint16_t c) { return ks::send<BOOL>(this, ks::sel<"_isIdentifierChar:">(), c); }
  };
  KS_CLASS_FACE(OVStoredProcedure)

  KSString* _name;
  KSString* _externalName;  // nil rather than empty
  OVModel* _model;          // not retained: the model owns its procedures
  KSArray* _arguments;      // OVAttribute, in the order given; nil rather than empty
  KSDictionary* _userInfo;
  KSDictionary* _internalInfo;

  // init, then setName: with its check (raises the validation exception).
  OVStoredProcedure* initWithName(KSString* name) {
    return ks::send<OVStoredProcedure*>(this, ks::sel<"initWithName:">(), name);
  }
  OVStoredProcedure* initWithPropertyList_owner(KSDictionary* plist, id owner) {
    return ks::send<OVStoredProcedure*>(this, ks::sel<"initWithPropertyList:owner:">(), plist, owner);
  }
  void awakeWithPropertyList(KSDictionary* plist) { ks::send<void>(this, ks::sel<"awakeWithPropertyList:">(), plist); }
  // "name", "externalName", "arguments" (sorted by name), "userInfo",
  // "internalInfo"; an absent value writes no key.
  void encodeIntoPropertyList(KSMutableDictionary* plist) {
    ks::send<void>(this, ks::sel<"encodeIntoPropertyList:">(), plist);
  }

  KSString* name() { return ks::send<KSString*>(this, ks::sel<"name">()); }
  KSString* externalName() { return ks::send<KSString*>(this, ks::sel<"externalName">()); }
  OVModel* model() { return ks::send<OVModel*>(this, ks::sel<"model">()); }
  // A new array of the arguments sorted by name on each call; nil without any.
  KSArray* arguments() { return ks::send<KSArray*>(this, ks::sel<"arguments">()); }
  KSDictionary* userInfo() { return ks::send<KSDictionary*>(this, ks::sel<"userInfo">()); }
  KSDictionary* _internalInfo_() { return ks::send<KSDictionary*>(this, ks::sel<"_internalInfo">()); }
  // Nil, or the validation exception saying why name cannot be this
  // procedure's name.
  KSException* validateName(KSString* name) {
    return ks::send<KSException*>(this, ks::sel<"validateName:">(), name);
  }

  // ---- Editing: each change announces willChange.
  void setName(KSString* name) { ks::send<void>(this, ks::sel<"setName:">(), name); }
  void setExternalName(KSString* name) { ks::send<void>(this, ks::sel<"setExternalName:">(), name); }
  // Kept as given (not copied); the arguments' owner is set by each
  // argument's setStoredProcedure:.
  void setArguments(KSArray* arguments) { ks::send<void>(this, ks::sel<"setArguments:">(), arguments); }
  void setUserInfo(KSDictionary* info) { ks::send<void>(this, ks::sel<"setUserInfo:">(), info); }
  void _setInternalInfo(KSDictionary* info) { ks::send<void>(this, ks::sel<"_setInternalInfo:">(), info); }
  void _setModel(OVModel* model) { ks::send<void>(this, ks::sel<"_setModel:">(), model); }
  // Nothing: an argument sends it to its owner after a change.
  void _setIsEdited() { ks::send<void>(this, ks::sel<"_setIsEdited">()); }
  void beautifyName() { ks::send<void>(this, ks::sel<"beautifyName">()); }
};
