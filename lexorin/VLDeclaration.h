// Declarations in the Tindle tree: variables with a type and optional
// initializers, and typedefs.
#pragma once

#include "lexorin/VLStatement.h"

struct KSDictionary;
struct LXSType;

struct VLVariableDeclaration : VLStatement {
  KS_CLASS_FACE(VLVariableDeclaration)

  // The fields variableNames and type; their getters take the names.
  KSArray* variableNames_;
  LXSType* type_;
  KSDictionary* nameToExpression;  // variable name to initializer expression

  VLVariableDeclaration* initWithVariableNames_type_expressions(KSArray* names, LXSType* type,
                                                                KSDictionary* expressions) {
    return ks::send<VLVariableDeclaration*>(this, ks::sel<"initWithVariableNames:type:expressions:">(), names, type,
                                            expressions);
  }
  KSArray* variableNames() { return ks::send<KSArray*>(this, ks::sel<"variableNames">()); }
  LXSType* type() { return ks::send<LXSType*>(this, ks::sel<"type">()); }
  // The initializer of name; nil when it has none.
  VLExpression* expressionForVariable(KSString* name) {
    return ks::send<VLExpression*>(this, ks::sel<"expressionForVariable:">(), name);
  }
  // YES when some variable has an initializer, which the module then runs
  // when an object is made.
  BOOL requiresExecutionDuringInitialization() {
    return ks::send<BOOL>(this, ks::sel<"requiresExecutionDuringInitialization">());
  }
};

struct VLTypeDeclaration : VLStatement {
  KS_CLASS_FACE(VLTypeDeclaration)

  // The fields name and type; their getters take the names.
  KSString* name_;
  LXSType* type_;

  VLTypeDeclaration* initWithName_type(KSString* name, LXSType* type) {
    return ks::send<VLTypeDeclaration*>(this, ks::sel<"initWithName:type:">(), name, type);
  }
  KSString* name() { return ks::send<KSString*>(this, ks::sel<"name">()); }
  LXSType* type() { return ks::send<LXSType*>(this, ks::sel<"type">()); }
};
