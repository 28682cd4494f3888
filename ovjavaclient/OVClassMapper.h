// OVClassMapper translates between server classes and the desktop client's
// class names (wire names, dotted like "brisen.client.ovcontrol.Null") for
// the reference-recording coder. It is filled from a mapping property list
// and grows by registering every answer it works out, so each class or name
// is worked out once.
//
// Reading a body asks classForDecodedName:, which answers only the classes
// the property list registered: a client names
// what the server allocates, so no naming rule, runtime look-up or delegate
// may widen that set. classForName: keeps the naming rules for other callers.
//
//   OVClassMapper* mapper = OVClassMapper::class_()->alloc()->initWithContentsOfFile(path);
//   KSString* wire = mapper->nameForClass(KSArray::class_());
//   Class cls = mapper->classForDecodedName(wire);
#pragma once

#include <mutex>

#include "keelson/objects/KSObject.h"

struct KSDictionary;
struct KSMapTable;
struct KSString;

// "DefaultPackageName": the mapping list's key of the default package.
extern KSString* const _DefaultPackageNameKey;

struct OVClassMapper : KSObject {
  KS_CLASS_FACE(OVClassMapper)

  KSMapTable* _packageToPrefixMap;  // client package -> server class-name prefix
  KSMapTable* _nameToClassMap;      // wire name -> class
  KSMapTable* _classToNameMap;      // class -> wire name
  id _delegate;                     // not retained
  KSString* _defaultPackageName;    // nil when none
  BOOL _delegateRespondsToClassForName;
  BOOL _delegateRespondsToNameForClass;
  // Beyond the mapper's own fields: the names a body may name (those the
  // list registered), and the lock over the tables, as one mapper serves
  // every session of the process from any request's thread.
  KSMapTable* _decodableNameToClassMap;  // wire name -> class
  std::mutex* _lock;

  OVClassMapper* initWithContentsOfFile(KSString* path) {
    return ks::send<OVClassMapper*>(this, ks::sel<"initWithContentsOfFile:">(), path);
  }
  KSString* nameForClass(Class cls) { return ks::send<KSString*>(this, ks::sel<"nameForClass:">(), cls); }
  Class classForName(KSString* name) { return ks::send<Class>(this, ks::sel<"classForName:">(), name); }
  // Only a class registered from the list under exactly that name, or nil.
  Class classForDecodedName(KSString* name) {
    return ks::send<Class>(this, ks::sel<"classForDecodedName:">(), name);
  }
  void setDelegate(id delegate) { ks::send<void>(this, ks::sel<"setDelegate:">(), delegate); }
  id delegate() { return ks::send<id>(this, ks::sel<"delegate">()); }
  KSString* defaultPackageName() { return ks::send<KSString*>(this, ks::sel<"defaultPackageName">()); }

  // ---- The rules, one step each.
  // The class of exactly that name, else "OV" or "KS" before it, else nil.
  Class _classNamed(KSString* shortName) { return ks::send<Class>(this, ks::sel<"_classNamed:">(), shortName); }
  // The server class name of a dotted wire name.
  KSString* _depackaged(KSString* name) { return ks::send<KSString*>(this, ks::sel<"_depackaged:">(), name); }
  // A server class name without a leading "OV" or "KS".
  KSString* _deprefixed(KSString* name) { return ks::send<KSString*>(this, ks::sel<"_deprefixed:">(), name); }
  // Registers the pair (nothing when either is missing), replacing what
  // either had; a body still may name only what the list registered.
  void _interClass_withName(Class cls, KSString* name) {
    ks::send<void>(this, ks::sel<"_interClass:withName:">(), cls, name);
  }
  void _interPropertyList(KSDictionary* plist) { ks::send<void>(this, ks::sel<"_interPropertyList:">(), plist); }
};
