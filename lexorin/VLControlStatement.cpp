// The methods of the control statements. A branch or loop body prints at
// the statement's own level; a block's statements one level deeper.
#include "lexorin/VLControlStatement.h"

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/text/KSConstantString.h"
#include "lexorin/LXSSuperDealloc.h"
#include "lexorin/LXSSuperInit.h"

namespace {

using ks::sel;

KSArray* arrayOf(id statement) { return KSArray::class_()->arrayWithObject(statement); }

// ---- VLAlternative

VLAlternative* initAlternative(VLAlternative* self, SEL, VLExpression* condition, VLStatement* ifs,
                               VLStatement* elses) {
  self = lx::superInit<VLAlternative>(self);
  if (!self) return self;
  self->condition = KSRetain(condition);
  self->ifs = KSRetain(ifs);
  self->elses = KSRetain(elses);
  return self;
}
void alternativeDealloc(VLAlternative* self, SEL) {
  lx::prefetchChildren(self->condition, self->ifs, self->elses);
  KSRelease(self->condition);
  KSRelease(self->ifs);
  KSRelease(self->elses);
  lx::superDeallocThrough<VLAlternative, lx::statementDealloc>(self);
}
KSString* alternativeDescription(VLAlternative* self, SEL, uint32_t level) {
  KSString* indent = _KSIndentSpace(level);
  if (!self->elses)
    return ks::format("%@if (%@) %@", indent, self->condition->descriptionWithoutParenthesis(),
                      self->ifs->descriptionWithIndent(level));
  return ks::format("%@if (%@) %@\n%@else %@", indent, self->condition->descriptionWithoutParenthesis(),
                    self->ifs->descriptionWithIndent(level), indent, self->elses->descriptionWithIndent(level));
}
KSArray* alternativeSubstatements(VLAlternative* self, SEL) {
  if (!self->elses) return arrayOf(self->ifs);
  id both[2] = {self->ifs, self->elses};
  return KSArray::class_()->arrayWithObjects_count(both, 2);
}

// ---- VLBreak, VLContinue

KSString* breakDescription(VLBreak*, SEL, uint32_t level) { return ks::format("%@break", _KSIndentSpace(level)); }
KSString* continueDescription(VLContinue*, SEL, uint32_t level) {
  return ks::format("%@continue", _KSIndentSpace(level));
}

// ---- VLCompoundStatement

VLCompoundStatement* initCompound(VLCompoundStatement* self, SEL, VLStatements* statements) {
  self = lx::superInit<VLCompoundStatement>(self);
  if (self) self->statements = KSRetain(statements);
  return self;
}
void compoundDealloc(VLCompoundStatement* self, SEL) {
  KSRelease(self->statements);
  lx::superDeallocThrough<VLCompoundStatement, lx::statementDealloc>(self);
}
KSString* compoundDescription(VLCompoundStatement* self, SEL, uint32_t level) {
  KSString* indent = _KSIndentSpace(level);
  return ks::format("%@{\n%@%@}", indent, self->statements->descriptionWithIndent(level + 1), indent);
}
KSArray* compoundSubstatements(VLCompoundStatement* self, SEL) { return self->statements->statements(); }

// ---- VLExpressionStatement

VLExpressionStatement* initExpressionStatement(VLExpressionStatement* self, SEL, VLExpression* expression) {
  self = lx::superInit<VLExpressionStatement>(self);
  if (self) self->expression_ = KSRetain(expression);
  return self;
}
void expressionStatementDealloc(VLExpressionStatement* self, SEL) {
  KSRelease(self->expression_);
  lx::superDeallocThrough<VLExpressionStatement, lx::statementDealloc>(self);
}
VLExpression* expression(VLExpressionStatement* self, SEL) { return self->expression_; }
KSString* expressionStatementDescription(VLExpressionStatement* self, SEL, uint32_t level) {
  return ks::format("%@%@", _KSIndentSpace(level), self->expression_->descriptionWithoutParenthesis());
}

// ---- VLForLoop

VLForLoop* initForLoop(VLForLoop* self, SEL, VLExpression* initial, VLExpression* condition, VLExpression* final_,
                       VLStatement* body) {
  self = lx::superInit<VLForLoop>(self);
  if (!self) return self;
  self->as1 = KSRetain(initial);
  self->as2 = KSRetain(final_);
  self->condition = KSRetain(condition);
  self->fors = KSRetain(body);
  return self;
}
void forLoopDealloc(VLForLoop* self, SEL) {
  lx::prefetchChildren(self->as1, self->as2, self->condition, self->fors);
  KSRelease(self->as1);
  KSRelease(self->as2);
  KSRelease(self->condition);
  KSRelease(self->fors);
  lx::superDeallocThrough<VLForLoop, lx::statementDealloc>(self);
}
// The body prints through its description, at level 0.
KSString* forLoopDescription(VLForLoop* self, SEL, uint32_t level) {
  return ks::format("%@for (%@;%@;%@) %@", _KSIndentSpace(level), self->as1, self->condition, self->as2, self->fors);
}
KSArray* forLoopSubstatements(VLForLoop* self, SEL) { return arrayOf(self->fors); }

// ---- VLReturn

VLReturn* initReturn(VLReturn* self, SEL, VLExpression* expression) {
  self = lx::superInit<VLReturn>(self);
  if (self) self->expression = KSRetain(expression);
  return self;
}
void returnDealloc(VLReturn* self, SEL) {
  KSRelease(self->expression);
  lx::superDeallocThrough<VLReturn, lx::statementDealloc>(self);
}
KSString* returnDescription(VLReturn* self, SEL, uint32_t level) {
  if (!self->expression) return ks::format("%@return", _KSIndentSpace(level));
  return ks::format("%@return %@", _KSIndentSpace(level), self->expression);
}

// ---- VLWhileLoop

VLWhileLoop* initWhileLoop(VLWhileLoop* self, SEL, VLExpression* condition, VLStatement* body) {
  self = lx::superInit<VLWhileLoop>(self);
  if (!self) return self;
  self->condition = KSRetain(condition);
  self->whiles = KSRetain(body);
  return self;
}
void whileLoopDealloc(VLWhileLoop* self, SEL) {
  lx::prefetchChildren(self->condition, self->whiles);
  KSRelease(self->condition);
  KSRelease(self->whiles);
  lx::superDeallocThrough<VLWhileLoop, lx::statementDealloc>(self);
}
KSString* whileLoopDescription(VLWhileLoop* self, SEL, uint32_t level) {
  return ks::format("%@while (%@) %@", _KSIndentSpace(level), self->condition->descriptionWithoutParenthesis(),
                    self->whiles->descriptionWithIndent(level));
}
KSArray* whileLoopSubstatements(VLWhileLoop* self, SEL) { return arrayOf(self->whiles); }

}  // namespace

KS_CLASS_DEFINITION(VLAlternative, VLStatement);
KS_REGISTER_CLASS(VLAlternative,
                  {ks::method<initAlternative>("initWithCondition:ifStatement:elseStatement:"),
                   ks::method<alternativeDealloc>("dealloc"),
                   ks::method<alternativeDescription>("descriptionWithIndent:"),
                   ks::method<alternativeSubstatements>("substatements")},
                  {});

KS_CLASS_DEFINITION(VLBreak, VLStatement);
KS_REGISTER_CLASS(VLBreak, {ks::method<breakDescription>("descriptionWithIndent:")}, {});

KS_CLASS_DEFINITION(VLContinue, VLStatement);
KS_REGISTER_CLASS(VLContinue, {ks::method<continueDescription>("descriptionWithIndent:")}, {});

KS_CLASS_DEFINITION(VLCompoundStatement, VLStatement);
KS_REGISTER_CLASS(VLCompoundStatement,
                  {ks::method<initCompound>("initWithStatements:"), ks::method<compoundDealloc>("dealloc"),
                   ks::method<compoundDescription>("descriptionWithIndent:"),
                   ks::method<compoundSubstatements>("substatements")},
                  {});

KS_CLASS_DEFINITION(VLExpressionStatement, VLStatement);
KS_REGISTER_CLASS(VLExpressionStatement,
                  {ks::method<initExpressionStatement>("initWithExpression:"),
                   ks::method<expressionStatementDealloc>("dealloc"), ks::method<expression>("expression"),
                   ks::method<expressionStatementDescription>("descriptionWithIndent:")},
                  {});

KS_CLASS_DEFINITION(VLForLoop, VLStatement);
KS_REGISTER_CLASS(VLForLoop,
                  {ks::method<initForLoop>("initWithInitialAssignment:condition:finalAssignment:statement:"),
                   ks::method<forLoopDealloc>("dealloc"), ks::method<forLoopDescription>("descriptionWithIndent:"),
                   ks::method<forLoopSubstatements>("substatements")},
                  {});

KS_CLASS_DEFINITION(VLReturn, VLStatement);
KS_REGISTER_CLASS(VLReturn,
                  {ks::method<initReturn>("initWithExpression:"), ks::method<returnDealloc>("dealloc"),
                   ks::method<returnDescription>("descriptionWithIndent:")},
                  {});

KS_CLASS_DEFINITION(VLWhileLoop, VLStatement);
KS_REGISTER_CLASS(VLWhileLoop,
                  {ks::method<initWhileLoop>("initWithCondition:whileStatement:"),
                   ks::method<whileLoopDealloc>("dealloc"), ks::method<whileLoopDescription>("descriptionWithIndent:"),
                   ks::method<whileLoopSubstatements>("substatements")},
                  {});
