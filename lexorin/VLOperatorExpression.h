// Operations in the Tindle tree: binary operators (assignments and
// compound assignments among them) and unary operators. The operator is
// its text, copied.
#pragma once

#include <atomic>

#include "lexorin/VLStatement.h"

struct VLBinaryExpression : VLExpression {
  KS_CLASS_FACE(VLBinaryExpression)

  KSString* operator_;  // the field operator, a C++ keyword
  VLExpression* op1;
  VLExpression* op2;
  // The evaluator's reading of the operator, 0 until its first evaluation;
  // threads running one script may both write it, with the same value.
  std::atomic<uint8_t> decodedOperator_;

  VLBinaryExpression* initWithOperator_operand1_operand2(KSString* op, VLExpression* operand1,
                                                         VLExpression* operand2) {
    return ks::send<VLBinaryExpression*>(this, ks::sel<"initWithOperator:operand1:operand2:">(), op, operand1,
                                         operand2);
  }
  // Whether the operator is exactly "==", "!=", "&&" or "||".
  BOOL isLogicalExpression() { return ks::send<BOOL>(this, ks::sel<"isLogicalExpression">()); }
  // The operator a compound assignment applies ("+" for "+="); nil for any other.
  KSString* nonAssigningOperator() { return ks::send<KSString*>(this, ks::sel<"nonAssigningOperator">()); }
};

struct VLUnaryExpression : VLExpression {
  KS_CLASS_FACE(VLUnaryExpression)

  KSString* operator_;  // the field operator, a C++ keyword
  VLExpression* op;

  VLUnaryExpression* initWithOperator_operand(KSString* op, VLExpression* operand) {
    return ks::send<VLUnaryExpression*>(this, ks::sel<"initWithOperator:operand:">(), op, operand);
  }
};
