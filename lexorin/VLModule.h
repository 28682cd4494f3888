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
};
