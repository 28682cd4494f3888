// LXSModule, one parsed script in the language-neutral layer: the class it
// defines, its superclass, its instance variables, methods and categories.
// Every question has an empty or default answer here; each flavour's module
// fills them in. The key set of a scripted object's instance variables
// (allKeys, then "self") is made on first use and kept.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSArray;
struct KSDictionary;
struct KSString;
struct LXSDebugger;
struct LXSScope;
struct LXSType;
struct _OVMKKDInitializer;
struct _OVMutableKnownKeyDictionary;

struct LXSModule : KSObject {
  KS_CLASS_FACE(LXSModule)

  // The fields className and superClassName; their getters take the names.
  KSString* className_;
  KSString* superClassName_;
  _OVMKKDInitializer* _instanceDictInitializer;  // made on first use

  KSString* className() { return ks::send<KSString*>(this, ks::sel<"className">()); }
  KSString* superClassName() { return ks::send<KSString*>(this, ks::sel<"superClassName">()); }
  KSArray* statements() { return ks::send<KSArray*>(this, ks::sel<"statements">()); }
  KSArray* categories() { return ks::send<KSArray*>(this, ks::sel<"categories">()); }
  // Method name to method.
  KSDictionary* methods() { return ks::send<KSDictionary*>(this, ks::sel<"methods">()); }
  BOOL hasMethodNamed(KSString* name) { return ks::send<BOOL>(this, ks::sel<"hasMethodNamed:">(), name); }
  // The instance variables' names, in the order of their slots.
  KSArray* allKeys() { return ks::send<KSArray*>(this, ks::sel<"allKeys">()); }
  // The obsolete name of allKeys; its first use in the process logs so.
  KSArray* localKeys() { return ks::send<KSArray*>(this, ks::sel<"localKeys">()); }
  LXSType* typeForKey(KSString* key) { return ks::send<LXSType*>(this, ks::sel<"typeForKey:">(), key); }
  KSString* descriptionWithIndent(uint32_t level) {
    return ks::send<KSString*>(this, ks::sel<"descriptionWithIndent:">(), level);
  }

  // The script text of a method, of its body, and of the whole script
  // without its variable declarations.
  KSString* sourceStringForMethod(KSString* name) {
    return ks::send<KSString*>(this, ks::sel<"sourceStringForMethod:">(), name);
  }
  KSString* sourceStringForBodyOfMethod(KSString* name) {
    return ks::send<KSString*>(this, ks::sel<"sourceStringForBodyOfMethod:">(), name);
  }
  KSString* sourceStringExcludingVariables() {
    return ks::send<KSString*>(this, ks::sel<"sourceStringExcludingVariables">());
  }

  // The entries of evaluation; the language-neutral module raises "NYI"
  // for them.
  id scopeForAwakeningSelf_inParentScope_debugger(id object, LXSScope* parent, LXSDebugger* debugger) {
    return ks::send<id>(this, ks::sel<"scopeForAwakeningSelf:inParentScope:debugger:">(), object, parent, debugger);
  }
  id evaluateMethodNamed_forSelf_count_arguments_inScope_debugger(KSString* name, id receiver, uint32_t count,
                                                                   id* arguments, LXSScope* scope,
                                                                   LXSDebugger* debugger) {
    return ks::send<id>(this, ks::sel<"evaluateMethodNamed:forSelf:count:arguments:inScope:debugger:">(), name,
                        receiver, count, arguments, scope, debugger);
  }
  // The arguments as the words of a compiled caller, read by parameter type.
  id evaluateMethodNamed_forSelf_count_nativeArguments_inScope_debugger(KSString* name, id receiver, uint32_t count,
                                                                         uintptr_t* words, LXSScope* scope,
                                                                         LXSDebugger* debugger) {
    return ks::send<id>(this, ks::sel<"evaluateMethodNamed:forSelf:count:nativeArguments:inScope:debugger:">(), name,
                        receiver, count, words, scope, debugger);
  }

  // The key set of allKeys and "self", kept by the module.
  _OVMKKDInitializer* instanceDictionaryInitializer() {
    return ks::send<_OVMKKDInitializer*>(this, ks::sel<"instanceDictionaryInitializer">());
  }
  // A new dictionary (owned by the caller) on that key set, every slot
  // holding the scope null value.
  _OVMutableKnownKeyDictionary* newDictionaryForInstanceVariables() {
    return ks::send<_OVMutableKnownKeyDictionary*>(this, ks::sel<"newDictionaryForInstanceVariables">());
  }
};
