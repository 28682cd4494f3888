// Method definitions (the bracket syntax) and function definitions (the
// modern syntax) of the Tindle tree. Both run with a new scope under a
// parent scope, for a receiver and one argument per parameter.
#pragma once

#include <atomic>

#include "lexorin/VLStatement.h"

struct VLCompoundStatement;

namespace lx {
// What an activation of a method or function node needs of it, worked out
// at its first activation (VLMethod+LXSEval.cpp) and freed with the node.
struct ActivationPlan;
void freeActivationPlan(ActivationPlan* plan);
}  // namespace lx

struct VLMethod : VLStatement {
  KS_CLASS_FACE(VLMethod)

  // The fields; their getters take the plain names.
  KSString* name_;  // the selector
  KSArray* parameters_;
  KSArray* parameterTypes_;  // type names
  VLCompoundStatement* body_;
  KSString* className_;
  KSString* categoryName_;
  std::atomic<lx::ActivationPlan*> _plan;  // nil until the first activation

  VLMethod* initWithName_parameters_parameterTypes_body_inClass_category(KSString* name, KSArray* parameters,
                                                                          KSArray* parameterTypes,
                                                                          VLCompoundStatement* body,
                                                                          KSString* className,
                                                                          KSString* categoryName) {
    return ks::send<VLMethod*>(this, ks::sel<"initWithName:parameters:parameterTypes:body:inClass:category:">(), name,
                               parameters, parameterTypes, body, className, categoryName);
  }
  KSString* name() { return ks::send<KSString*>(this, ks::sel<"name">()); }
  KSArray* parameters() { return ks::send<KSArray*>(this, ks::sel<"parameters">()); }
  KSArray* parameterTypes() { return ks::send<KSArray*>(this, ks::sel<"parameterTypes">()); }
  VLCompoundStatement* body() { return ks::send<VLCompoundStatement*>(this, ks::sel<"body">()); }
  KSString* className() { return ks::send<KSString*>(this, ks::sel<"className">()); }
  KSString* categoryName() { return ks::send<KSString*>(this, ks::sel<"categoryName">()); }
  // "piece:parameter " for each selector piece.
  KSString* nameWithParameters() { return ks::send<KSString*>(this, ks::sel<"nameWithParameters">()); }
  // The returned value, retained and autoreleased; arguments holds one
  // object per parameter.
  id executeInParentScope_debugger_forSelf_arguments(LXSScope* scope, LXSDebugger* debugger, id receiver,
                                                      id* arguments) {
    return ks::send<id>(this, ks::sel<"executeInParentScope:debugger:forSelf:arguments:">(), scope, debugger,
                        receiver, arguments);
  }
};

struct VLModernFunction : VLStatement {
  KS_CLASS_FACE(VLModernFunction)

  // The fields name and body; their getters take the names.
  KSString* name_;
  KSArray* parameters;
  VLCompoundStatement* body_;
  std::atomic<lx::ActivationPlan*> _plan;  // nil until the first activation

  VLModernFunction* initWithName_parameters_body(KSString* name, KSArray* parameterNames, VLCompoundStatement* body) {
    return ks::send<VLModernFunction*>(this, ks::sel<"initWithName:parameters:body:">(), name, parameterNames, body);
  }
  KSString* name() { return ks::send<KSString*>(this, ks::sel<"name">()); }
  VLCompoundStatement* body() { return ks::send<VLCompoundStatement*>(this, ks::sel<"body">()); }
  // "name(keyword:=parameter, ...)".
  KSString* nameWithParameters() { return ks::send<KSString*>(this, ks::sel<"nameWithParameters">()); }
  id executeInParentScope_debugger_forSelf_arguments(LXSScope* scope, LXSDebugger* debugger, id receiver,
                                                      id* arguments) {
    return ks::send<id>(this, ks::sel<"executeInParentScope:debugger:forSelf:arguments:">(), scope, debugger,
                        receiver, arguments);
  }
};
