// Scripts as objects of the running program. The class side turns a
// script into a runtime class that compiled code allocates and messages
// like any other (LXSScriptedClass.h): its methods and the accessors of its
// variables are installed as generic methods that evaluate the script. An
// instance of LXSScriptedObject itself is the older, class-less form: it
// holds a parsed module and the scope of its variables and answers
// messages by forwarding them to the script.
//
//   Class shop = LXSScriptedObject::class_()->scriptedClassForString_scriptFlavor_usingClassName_superClassName(
//       text, Tindle::class_()->tindle(), str<"Shop">(), str<"KSObject">());
//   id instance = ks::send<id>(ks::send<id>(shop, sel<"alloc">()), sel<"init">());
//   id total = ks::send<id>(instance, sel<"totalWith:">(), tax);
//
// The tables from a class to the module it was last built from and to the
// flavour of its script are read and written under one mutex; their
// readers answer retained and autoreleased objects, since a script running
// again on another thread replaces them.
#pragma once

#include "keelson/objects/KSObject.h"
#include "keelson/text/KSString.h"

struct KSArray;
struct KSBundle;
struct LXSDebugger;
struct LXSModule;
struct LXSScope;
struct LXSScriptFlavor;

struct LXSScriptedObject : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // The class the script defines, made or (for a name a class has
    // already) reused; nil names take the script's own "@interface".
    Class scriptedClassForString_scriptFlavor_usingClassName_superClassName(KSString* text, LXSScriptFlavor* flavor,
                                                                           KSString* className,
                                                                           KSString* superClassName) {
      return ks::send<Class>(this, ks::sel<"scriptedClassForString:scriptFlavor:usingClassName:superClassName:">(), text,
                             flavor, className, superClassName);
    }
    Class scriptedClassForString_scriptFlavor(KSString* text, LXSScriptFlavor* flavor) {
      return ks::send<Class>(this, ks::sel<"scriptedClassForString:scriptFlavor:">(), text, flavor);
    }
    Class scriptedClassForPath_encoding_usingClassName_superClassName(KSString* path, KSStringEncoding encoding,
                                                                       KSString* className, KSString* superClassName) {
      return ks::send<Class>(this, ks::sel<"scriptedClassForPath:encoding:usingClassName:superClassName:">(), path,
                             encoding, className, superClassName);
    }
    Class scriptedClassForPath_encoding(KSString* path, KSStringEncoding encoding) {
      return ks::send<Class>(this, ks::sel<"scriptedClassForPath:encoding:">(), path, encoding);
    }
    // The classes of every script among the bundle's resources.
    KSArray* scriptedClassesForBundle_inDirectory(KSBundle* bundle, KSString* directory) {
      return ks::send<KSArray*>(this, ks::sel<"scriptedClassesForBundle:inDirectory:">(), bundle, directory);
    }
    // Autoreleased scripted objects; nil for a nil text.
    Self* scriptedObjectForString_scriptFlavor(KSString* text, LXSScriptFlavor* flavor) {
      return ks::send<Self*>(this, ks::sel<"scriptedObjectForString:scriptFlavor:">(), text, flavor);
    }
    Self* scriptedObjectForPath_encoding(KSString* path, KSStringEncoding encoding) {
      return ks::send<Self*>(this, ks::sel<"scriptedObjectForPath:encoding:">(), path, encoding);
    }
    Self* scriptedObjectForPath(KSString* path) { return ks::send<Self*>(this, ks::sel<"scriptedObjectForPath:">(), path); }
  };
  KS_CLASS_FACE(LXSScriptedObject)

  // The fields; their getters take the plain names.
  LXSModule* module_;  // retained, as are the other two
  LXSScope* scope_;
  LXSDebugger* debugger_;

  LXSScriptedObject* initWithString_scriptFlavor(KSString* text, LXSScriptFlavor* flavor) {
    return ks::send<LXSScriptedObject*>(this, ks::sel<"initWithString:scriptFlavor:">(), text, flavor);
  }
  LXSScriptedObject* initWithPath_encoding(KSString* path, KSStringEncoding encoding) {
    return ks::send<LXSScriptedObject*>(this, ks::sel<"initWithPath:encoding:">(), path, encoding);
  }
  LXSScriptedObject* initWithPath(KSString* path) {
    return ks::send<LXSScriptedObject*>(this, ks::sel<"initWithPath:">(), path);
  }
  LXSScriptedObject* initWithModule_parentScope_debugger(LXSModule* module, LXSScope* parent, LXSDebugger* debugger) {
    return ks::send<LXSScriptedObject*>(this, ks::sel<"initWithModule:parentScope:debugger:">(), module, parent,
                                        debugger);
  }
  LXSModule* module() { return ks::send<LXSModule*>(this, ks::sel<"module">()); }
  LXSScope* scope() { return ks::send<LXSScope*>(this, ks::sel<"scope">()); }
  LXSDebugger* debugger() { return ks::send<LXSDebugger*>(this, ks::sel<"debugger">()); }
  // A script method, a variable's accessor or else a compiled method, with
  // count argument objects.
  id evaluateMethodNamed_count_arguments(KSString* name, uint32_t count, id* arguments) {
    return ks::send<id>(this, ks::sel<"evaluateMethodNamed:count:arguments:">(), name, count, arguments);
  }
};

extern "C" {
// The module and the flavour a class was last built from (nil for a nil
// class or none), retained and autoreleased.
LXSModule* _classToModuleDictionaryObjectForKey(Class cls);
LXSScriptFlavor* _classToScriptFlavorDictionaryObjectForKey(Class cls);
// Records them; nothing happens when either argument is nil.
void _classToModuleDictionarySetObjectForKey(LXSModule* module, Class cls);
void _classToScriptFlavorDictionarySetObjectForKey(LXSScriptFlavor* flavor, Class cls);

// The variable a one-argument setter name sets ("setFoo:" gives "foo");
// nil for a name not beginning "set", with nothing between "set" and the
// colon, or without exactly one colon, at its end.
KSString* accessorKeyForActionWithName(KSString* methodName);
// The object-method type string for the name's number of colons.
const char* methodTypeString(KSString* methodName);
}

namespace lx {
// Counts up whenever a module or a flavour is recorded for a class.
uint32_t classModulesGeneration();
// The module and the flavour a class was last built from, as the two
// functions above answer them but read under one hold of the tables'
// lock, retained for the caller to release (nil for none).
void copyClassModuleAndFlavor(Class cls, LXSModule** module, LXSScriptFlavor** flavor);
}  // namespace lx
