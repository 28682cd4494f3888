// The leaves and references of the Tindle tree: variables, classes named
// in expressions, constants, array elements, keys of objects, and super.
// Variables, array elements and keys can be assigned to.
#pragma once

#include "lexorin/LXSScope.h"
#include "lexorin/VLStatement.h"
#include "runtime/obrt_types.h"

// The super record travels by address between the tree and the evaluator.
KS_ENCODE_STRUCT(obrt_super, "{obrt_super=@#}");

struct VLArrayRef : VLExpression {
  KS_CLASS_FACE(VLArrayRef)

  VLExpression* array;
  VLExpression* index;

  VLArrayRef* initWithArrayExpression_index(VLExpression* arrayExpression, VLExpression* indexExpression) {
    return ks::send<VLArrayRef*>(this, ks::sel<"initWithArrayExpression:index:">(), arrayExpression,
                                 indexExpression);
  }
};

struct VLClassRef : VLExpression {
  KS_CLASS_FACE(VLClassRef)

  KSString* className;

  VLClassRef* initWithClassName(KSString* name) {
    return ks::send<VLClassRef*>(this, ks::sel<"initWithClassName:">(), name);
  }
};

// The base, a dot and the key.
struct VLFieldExtractionExpression : VLExpression {
  KS_CLASS_FACE(VLFieldExtractionExpression)

  VLExpression* base;
  KSString* field;

  VLFieldExtractionExpression* initWithBase_field(VLExpression* baseExpression, KSString* key) {
    return ks::send<VLFieldExtractionExpression*>(this, ks::sel<"initWithBase:field:">(), baseExpression, key);
  }
};

// A number or string constant; a string prints as @"...".
struct VLLiteralExpression : VLExpression {
  KS_CLASS_FACE(VLLiteralExpression)

  id literal_;  // the field literal; its getter takes the name

  VLLiteralExpression* initWithLiteral(id value) {
    return ks::send<VLLiteralExpression*>(this, ks::sel<"initWithLiteral:">(), value);
  }
  id literal() { return ks::send<id>(this, ks::sel<"literal">()); }
};

struct VLVariableRef : VLExpression {
  KS_CLASS_FACE(VLVariableRef)

  KSString* variableName_;  // the field variableName; its getter takes the name
  lx::VariableHint place_;  // where evaluation found the variable last
  // The key of the slot the name was first found in (same text, retained,
  // set once): looked up through it, the slot it names is known by its
  // address rather than by comparing bytes.
  std::atomic<KSString*> declaredName_;

  VLVariableRef* initWithVariableName(KSString* name) {
    return ks::send<VLVariableRef*>(this, ks::sel<"initWithVariableName:">(), name);
  }
  KSString* variableName() { return ks::send<KSString*>(this, ks::sel<"variableName">()); }
};

// super: its two-word record (receiver, class) is rewritten at each send
// through it.
struct VLSuper : VLExpression {
  KS_CLASS_FACE(VLSuper)

  obrt_super* obrt_super_;  // the field obrt_super, the name of its record's type

  obrt_super* super() { return ks::send<obrt_super*>(this, ks::sel<"super">()); }
};
