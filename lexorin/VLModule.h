// VLModule, one parsed Tindle script: its variable declarations, methods
// and categories. The instance variables' slot order is the declarations
// from the last to the first, each with its names in their own order.
#pragma once

#include "lexorin/LXSModule.h"
#include "lexorin/VLStatement.h"

struct KSMutableDictionary;
struct VLMethod;

struct VLModule : LXSModule {
  KS_CLASS_FACE(VLModule)

  // The fields declarations, categories and methods; their getters take
  // the names (methods answers a dictionary).
  KSArray* declarations_;  // VLVariableDeclaration
  KSArray* categories_;    // VLCategory
  KSArray* methods_;       // VLMethod
  KSMutableDictionary* nameToMethod;
  KSArray* _declsRequiringInit;  // last to first; nil when none

  VLModule* initWithDeclarations_methods_className_superClassName_categories(KSArray* declarations,
                                                                            KSArray* methods, KSString* className,
                                                                            KSString* superClassName,
                                                                            KSArray* categories) {
    return ks::send<VLModule*>(this, ks::sel<"initWithDeclarations:methods:className:superClassName:categories:">(),
                               declarations, methods, className, superClassName, categories);
  }
  KSArray* declarations() { return ks::send<KSArray*>(this, ks::sel<"declarations">()); }

  // The entries of evaluation.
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
};
