// LXSScriptFlavor, one language of the interpreter: its name, the file
// extensions of its scripts, a new parser for each parse, the global scope
// its scripts run in, and texts for editors. Every flavour has one shared
// instance, registered in a process-wide list while classes initialize,
// before any script is parsed. Tindle (Tindle.h) is the first.
//
//   LXSScriptFlavor* flavor = LXSScriptFlavor::class_()->scriptFlavorForPath(path);
//   id module = flavor->parseModuleForSource_inScope_useClassName_superClassName(source, scope, name, superName);
#pragma once

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSCoder;
struct LXSScope;
struct LXSSource;
struct LXSType;

struct LXSScriptFlavor : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // The registered flavours in order of registration.
    KSArray* allScriptFlavors() { return ks::send<KSArray*>(this, ks::sel<"allScriptFlavors">()); }
    void addScriptFlavor(LXSScriptFlavor* flavor) { ks::send<void>(this, ks::sel<"addScriptFlavor:">(), flavor); }
    LXSScriptFlavor* defaultScriptFlavor() {
      return ks::send<LXSScriptFlavor*>(this, ks::sel<"defaultScriptFlavor">());
    }
    // Not retained.
    void setDefaultScriptFlavor(LXSScriptFlavor* flavor) {
      ks::send<void>(this, ks::sel<"setDefaultScriptFlavor:">(), flavor);
    }
    LXSScriptFlavor* scriptFlavorForName(KSString* name) {
      return ks::send<LXSScriptFlavor*>(this, ks::sel<"scriptFlavorForName:">(), name);
    }
    // The last registered flavour that claims the path's extension (case
    // counts); nil when none does.
    LXSScriptFlavor* scriptFlavorForPath(KSString* path) {
      return ks::send<LXSScriptFlavor*>(this, ks::sel<"scriptFlavorForPath:">(), path);
    }
  };
  KS_CLASS_FACE(LXSScriptFlavor)

  KSString* name() { return ks::send<KSString*>(this, ks::sel<"name">()); }
  KSArray* fileExtensions() { return ks::send<KSArray*>(this, ks::sel<"fileExtensions">()); }
  // A new autoreleased parser that knows the global scope's variables.
  id parser() { return ks::send<id>(this, ks::sel<"parser">()); }
  LXSScope* theGlobalScope() { return ks::send<LXSScope*>(this, ks::sel<"theGlobalScope">()); }
  LXSType* objectType() { return ks::send<LXSType*>(this, ks::sel<"objectType">()); }
  // The shared number objects holding YES and NO.
  id valueForBool(char flag) { return ks::send<id>(this, ks::sel<"valueForBool:">(), flag); }
  // The text an editor inserts for a new unit of that name.
  KSString* templateForSyntacticUnit(KSString* unit) {
    return ks::send<KSString*>(this, ks::sel<"templateForSyntacticUnit:">(), unit);
  }
  KSString* nameOfLoggingVariable() { return ks::send<KSString*>(this, ks::sel<"nameOfLoggingVariable">()); }
  BOOL supportsScriptedClassRepresentation() {
    return ks::send<BOOL>(this, ks::sel<"supportsScriptedClassRepresentation">());
  }
  // The module of the whole source, raising the parse error of a broken
  // one; the names may be nil when the script declares its interface.
  id parseModuleForSource_inScope_useClassName_superClassName(LXSSource* source, LXSScope* scope, KSString* className,
                                                              KSString* superClassName) {
    return ks::send<id>(this, ks::sel<"parseModuleForSource:inScope:useClassName:superClassName:">(), source, scope,
                        className, superClassName);
  }
};
