// The methods of the operator nodes.
#include "lexorin/VLOperatorExpression.h"

#include "keelson/text/KSString.h"
#include "lexorin/LXSSuperDealloc.h"
#include "lexorin/LXSSuperInit.h"

namespace {

using ks::sel;

VLBinaryExpression* initBinary(VLBinaryExpression* self, SEL, KSString* op, VLExpression* operand1,
                               VLExpression* operand2) {
  self = lx::superInit<VLBinaryExpression>(self);
  if (!self) return self;
  self->operator_ = lx::copiedName(op, self);
  self->op1 = KSRetain(operand1);
  self->op2 = KSRetain(operand2);
  return self;
}

void binaryDealloc(VLBinaryExpression* self, SEL) {
  lx::prefetchChildren(self->op1, self->op2);
  KSRelease(self->operator_);
  KSRelease(self->op1);
  KSRelease(self->op2);
  lx::superDealloc<VLBinaryExpression>(self);
}

KSString* binaryDescription(VLBinaryExpression* self, SEL) {
  return ks::format("(%@ %@ %@)", self->op1, self->operator_, self->op2);
}
KSString* binaryWithoutParenthesis(VLBinaryExpression* self, SEL) {
  return ks::format("%@ %@ %@", self->op1, self->operator_, self->op2);
}

VLUnaryExpression* initUnary(VLUnaryExpression* self, SEL, KSString* op, VLExpression* operand) {
  self = lx::superInit<VLUnaryExpression>(self);
  if (!self) return self;
  self->operator_ = lx::copiedName(op, self);
  self->op = KSRetain(operand);
  return self;
}

void unaryDealloc(VLUnaryExpression* self, SEL) {
  KSRelease(self->operator_);
  KSRelease(self->op);
  lx::superDealloc<VLUnaryExpression>(self);
}

KSString* unaryDescription(VLUnaryExpression* self, SEL) { return ks::format("(%@ %@)", self->operator_, self->op); }

}  // namespace

KS_CLASS_DEFINITION(VLBinaryExpression, VLExpression);
KS_REGISTER_CLASS(VLBinaryExpression,
                  {ks::method<initBinary>("initWithOperator:operand1:operand2:"),
                   ks::method<binaryDealloc>("dealloc"), ks::method<binaryDescription>("description"),
                   ks::method<binaryWithoutParenthesis>("descriptionWithoutParenthesis")},
                  {});

KS_CLASS_DEFINITION(VLUnaryExpression, VLExpression);
KS_REGISTER_CLASS(VLUnaryExpression,
                  {ks::method<initUnary>("initWithOperator:operand:"), ks::method<unaryDealloc>("dealloc"),
                   ks::method<unaryDescription>("description")},
                  {});
