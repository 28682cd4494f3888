// Declarations in the Tindle tree: variables with a type and optional
// initializers, and typedefs.
#pragma once

#include <atomic>

#include "lexorin/VLStatement.h"

struct KSDictionary;
struct LXSType;

namespace lx {
// A declared variable: its name and the initializer expressionForVariable:
// answers for it (nil for none), both retained as the node was given them.
struct DeclaredVariable {
  id name;
  id initializer;
};
}  // namespace lx

// The declaration holds its variables itself, the one or two of most
// declarations in its own room and more in one block of its zone, rather
// than in an array and a dictionary of their own.
struct VLVariableDeclaration : VLStatement {
  KS_CLASS_FACE(VLVariableDeclaration)

  static constexpr uint32_t kRoom = 2;  // variables held in the node itself

  // The field type; its getter takes the name.
  LXSType* type_;
  uint32_t _count;
  lx::DeclaredVariable* _variables;  // _count of them, in order: _room or a block of the node's zone
  // The names as an immutable array, made when first asked for
  // (variableNames) and kept; threads asking at once keep the first made.
  std::atomic<KSArray*> variableNames_;
  // The dictionary an initializer was given, which then answers
  // expressionForVariable: as it did; nil for a declaration made from lists.
  KSDictionary* nameToExpression;
  lx::DeclaredVariable _room[kRoom];

  VLVariableDeclaration* initWithVariableNames_type_expressions(KSArray* names, LXSType* type,
                                                                KSDictionary* expressions) {
    return ks::send<VLVariableDeclaration*>(this, ks::sel<"initWithVariableNames:type:expressions:">(), names, type,
                                            expressions);
  }
  // count names, each with the initializer given after it or nil; a name
  // given twice takes its last initializer for both.
  VLVariableDeclaration* initWithVariableNames_initializers_count_type(const id* names, const id* initializers,
                                                                       uint32_t count, LXSType* type) {
    return ks::send<VLVariableDeclaration*>(this, ks::sel<"initWithVariableNames:initializers:count:type:">(), names,
                                            initializers, count, type);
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
