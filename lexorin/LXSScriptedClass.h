// The template every scripted class is cloned from, and the cloning. A
// clone copies LXSScriptedClass's class and metaclass records and their
// method lists (so its instances answer _scope, dealloc, description,
// archiving and key-value bindings as the template does), takes the
// script's class name and superclass, and is one pointer larger than the
// superclass: the last word of an instance is its scope slot, nil until
// the object's scope (LXSObjectScope) is first needed. The script's
// methods and its variables' accessors are then installed on the clone as
// the generic implementations (LXSGenericImplementations.h), each recorded
// with an LXSMethodInfo, or for an accessor its variable's name.
//
// A clone works from its receiver's class (the slot's place, the module
// recorded for the class), so a script whose superclass is a scripted
// class is refused before anything is made.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSDictionary;
struct KSString;
struct LXSDebugger;
struct LXSScope;

struct LXSScriptedClass : KSObject {
  KS_CLASS_FACE(LXSScriptedClass)

  // The instance's scope, made on first need.
  LXSScope* _scope() { return ks::send<LXSScope*>(this, ks::sel<"_scope">()); }
  // Lets the scope go (and the reference to the object it holds).
  void _dealloc() { ks::send<void>(this, ks::sel<"_dealloc">()); }
  // The script's variables, in the module's order.
  KSArray* _allKeys() { return ks::send<KSArray*>(this, ks::sel<"_allKeys">()); }
};

// Never instantiated: the holder of the generic implementations' names.
struct _LXSScriptedClassShadow : KSObject {
  KS_CLASS_FACE(_LXSScriptedClassShadow)
};

// What the generic method of a scripted class evaluates: the script
// method's name and its number of arguments.
struct LXSMethodInfo : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    Self* methodInfoForMethodNamed_argumentsCount(KSString* name, int count) {
      return ks::send<Self*>(this, ks::sel<"methodInfoForMethodNamed:argumentsCount:">(), name, count);
    }
  };
  KS_CLASS_FACE(LXSMethodInfo)

  // The fields; their getters take the plain names.
  KSString* methodName_;  // copied
  int argumentsCount_;

  LXSMethodInfo* initWithName_argumentsCount(KSString* name, int count) {
    return ks::send<LXSMethodInfo*>(this, ks::sel<"initWithName:argumentsCount:">(), name, count);
  }
  KSString* methodName() { return ks::send<KSString*>(this, ks::sel<"methodName">()); }
  int argumentsCount() { return ks::send<int>(this, ks::sel<"argumentsCount">()); }
};

extern "C" {
// Registers a copy of the template's class (by name) named className under
// superclassName; raises KSInvalidArgumentException when no class has
// superclassName.
Class LXSCloneClass(KSString* templateName, KSString* className, KSString* superclassName);
// Gives newClass its own copy of each non-empty method list of oldClass.
void copyMethodLists(Class newClass, Class oldClass);
// Installs the script's methods (name to method) and its variables'
// getters and setters as one method list of the class named className,
// after checking that no variable is named like a method of the
// superclass's instances.
void addAllProperMethods(KSString* className, KSString* superclassName, KSString* listName, LXSScope* scope,
                         LXSDebugger* debugger, KSDictionary* methods, KSArray* variables);
}

namespace lx {
// Whether cls (or a superclass) was cloned from the template.
bool isScriptedClone(Class cls);
// The word of a clone's instance that holds its scope.
inline id* scopeSlot(id object) {
  return reinterpret_cast<id*>(reinterpret_cast<char*>(object) + object->isa->instance_size - sizeof(id));
}
// The scope a clone's instance has already, without making one. The slot
// holds nothing but the scope its _scope made, so it is not checked.
inline LXSScope* existingScope(id object) {
  return reinterpret_cast<LXSScope*>(__atomic_load_n(scopeSlot(object), __ATOMIC_ACQUIRE));
}
}  // namespace lx
