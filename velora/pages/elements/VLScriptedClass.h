// Classes of components and direct actions written as scripts: the script
// named after the class (with the extension "vls") among the resources of
// the application or of a framework, turned into a runtime class by the
// scripting library and kept, per path, for the life of the process. With
// caching off a class is made again whenever its file has changed; it is
// the same class object, whose methods the new script replaces.
//
//   Class page = VLScriptedClass::class_()->_scriptedClassWithName_superclassName_inFramework(
//       str<"Cart">(), str<"VLComponent">(), nil);   // nil: no Cart.vls
#pragma once

#include "keelson/objects/KSObject.h"

struct KSString;

struct VLScriptedClass : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // The class of the script name.vls in the framework (nil: the
    // application), or nil when there is none.
    Class _scriptedClassWithName_superclassName_inFramework(KSString* name, KSString* superclassName,
                                                            KSString* framework) {
      return ks::send<Class>(this, ks::sel<"_scriptedClassWithName:superclassName:inFramework:">(), name,
                             superclassName, framework);
    }
    // The class of the script name.vls found through the project bundles
    // (the application's own resources when it runs from no project), or nil.
    Class _scriptedClassWithName_superclassName(KSString* name, KSString* superclassName) {
      return ks::send<Class>(this, ks::sel<"_scriptedClassWithName:superclassName:">(), name, superclassName);
    }
  };
  KS_CLASS_FACE(VLScriptedClass)
};
