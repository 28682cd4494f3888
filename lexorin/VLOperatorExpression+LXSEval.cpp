// What the operators compute. The binary node works in double precision
// and answers a double number; "&&" and "||" short-circuit unless the
// earlier release's behaviour is asked for. The unary node goes through
// the number operation functions.
#include <cmath>
#include <cstring>

#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "lexorin/LXSEval.h"
#include "lexorin/LXSNumberOperations.h"
#include "lexorin/Tindle.h"
#include "lexorin/VLOperatorExpression.h"

namespace {

using ks::str;

KSDictionary* TheCompoundOperators = nullptr;  // "+=" to "+", ...

void initialize(Class self, SEL) {
  if (self != &VLBinaryExpression::_obrt_class) return;
  static const char* const pairs[][2] = {{"+=", "+"},  {"-=", "-"},   {"*=", "*"},   {"/=", "/"},
                                         {"&=", "&"},  {"|=", "|"},   {"^=", "^"},   {"%=", "%"},
                                         {"<<=", "<<"}, {">>=", ">>"}, {"&&=", "&&"}, {"||=", "||"}};
  KSMutableDictionary* table = KSMutableDictionary::class_()->alloc()->init();
  for (auto& pair : pairs)
    table->setObject_forKey(KSString::class_()->stringWithCString(pair[1]),
                            KSString::class_()->stringWithCString(pair[0]));
  TheCompoundOperators = table;
}

bool isLogical(const char* op) {
  return !std::strcmp(op, "==") || !std::strcmp(op, "!=") || !std::strcmp(op, "&&") || !std::strcmp(op, "||");
}

BOOL isLogicalExpression(VLBinaryExpression* self, SEL) { return isLogical(self->operator_->cString()) ? YES : NO; }

KSString* nonAssigningOperator(VLBinaryExpression* self, SEL) {
  return ks::as<KSString>(TheCompoundOperators->objectForKey(self->operator_));
}

bool isNumber(id value) { return ks::rootFace(value)->isKindOfClass(KSNumber::class_()); }

// The truth of an operand of "&&" and "||".
bool truthOf(id value) {
  if (!value) return false;
  return isNumber(value) ? ks::as<KSNumber>(value)->intValue() != 0 : true;
}

id doubleNumber(double v) { return KSNumber::class_()->numberWithDouble(v); }

id converted(id value, VLExpression* operand, bool logical, LXSScope* scope, LXSDebugger* debugger, KSString* message) {
  if (!value) return KSNumber::class_()->numberWithInt(0);
  if (isNumber(value)) return value;
  if (logical) return value;
  if (ks::rootFace(value)->isKindOfClass(KSString::class_()))
    return doubleNumber(ks::as<KSString>(value)->doubleValue());
  lx::raiser(debugger)->raiseInScope_unexpectedTypeForValue_format(scope, operand, message, value);
}

double doubleOf(id number) { return ks::send<double>(number, ks::sel<"doubleValue">()); }
int intOf(id number) { return ks::send<int>(number, ks::sel<"intValue">()); }

// The remainder truncates both operands to 32-bit integers; a value with
// no such integer (NaN, an infinity, beyond the range) is refused rather
// than converted.
int32_t remainderOperand(double value, VLExpression* operand) {
  if (!(value > -2147483649.0 && value < 2147483648.0))
    ks::raise(KSInvalidArgumentException, "Operand %@ of %% has no 32-bit integer value: %g", operand, value);
  return static_cast<int32_t>(value);
}

double compute(VLBinaryExpression* self, const char* op, id left, id right) {
  if (!std::strcmp(op, "+")) return doubleOf(left) + doubleOf(right);
  if (!std::strcmp(op, "-")) return doubleOf(left) - doubleOf(right);
  if (!std::strcmp(op, "*")) return doubleOf(left) * doubleOf(right);
  if (!std::strcmp(op, "/")) {
    if (doubleOf(right) == 0) ks::raise(KSInvalidArgumentException, "Division by 0: %@...", self);
    return doubleOf(left) / doubleOf(right);
  }
  if (!std::strcmp(op, "%")) {
    int32_t a = remainderOperand(doubleOf(left), self->op1);
    int32_t b = remainderOperand(doubleOf(right), self->op2);
    if (b == 0) ks::raise(KSInvalidArgumentException, "Modulo by zero");
    return b == -1 ? 0 : a % b;  // the smallest integer by -1 would trap
  }
  if (!std::strcmp(op, "&")) return static_cast<uint32_t>(intOf(left) & intOf(right));
  if (!std::strcmp(op, "|")) return static_cast<uint32_t>(intOf(left) | intOf(right));
  if (!std::strcmp(op, "^")) return static_cast<uint32_t>(intOf(left) ^ intOf(right));
  if (!std::strcmp(op, "&&")) return truthOf(left) && truthOf(right);
  if (!std::strcmp(op, "||")) return truthOf(left) || truthOf(right);
  if (!std::strcmp(op, "==") || !std::strcmp(op, "!=")) {
    bool equal = isNumber(left) && isNumber(right) ? doubleOf(left) == doubleOf(right) : left == right;
    return op[0] == '=' ? equal : !equal;
  }
  if (!std::strcmp(op, "<")) return doubleOf(left) < doubleOf(right);
  if (!std::strcmp(op, ">")) return doubleOf(left) > doubleOf(right);
  if (!std::strcmp(op, "<=")) return doubleOf(left) <= doubleOf(right);
  if (!std::strcmp(op, ">=")) return doubleOf(left) >= doubleOf(right);
  return 0;  // "<<" and ">>" among them
}

id binaryEvaluate(VLBinaryExpression* self, SEL, LXSScope* scope, LXSDebugger* debugger) {
  const char* written = self->operator_->cString();
  if ((!std::strcmp(written, "&&") || !std::strcmp(written, "||")) &&
      !Tindle::class_()->requiresVLF35Compatibility()) {
    bool left = truthOf(self->op1->evaluateInScope_debugger(scope, debugger));
    if (written[0] == '&' && !left) return doubleNumber(0);
    if (written[0] == '|' && left) return doubleNumber(1);
    return doubleNumber(truthOf(self->op2->evaluateInScope_debugger(scope, debugger)) ? 1 : 0);
  }
  KSString* applied = self->nonAssigningOperator();
  bool assigning = applied || !std::strcmp(written, "=");
  id result;
  if (!std::strcmp(written, "=")) {
    result = self->op2->evaluateInScope_debugger(scope, debugger);
  } else {
    const char* op = applied ? applied->cString() : written;
    bool logical = isLogical(written);
    id left = self->op1->evaluateInScope_debugger(scope, debugger);
    id right = self->op2->evaluateInScope_debugger(scope, debugger);
    left = converted(left, self->op1, logical, scope, debugger,
                     str<"Left operand should evaluate to a number instead of '%@'.">());
    right = converted(right, self->op2, logical, scope, debugger,
                      str<"Right operand should evaluate to a number instead of '%@'.">());
    double value = 0;
    KS_DURING
      value = compute(self, op, left, right);
    KS_HANDLER
      lx::raiser(debugger)->raiseInScope_format(scope, str<"Exception while evaluating %@: \n%@">(), self,
                                                localException);
    KS_ENDHANDLER
    result = doubleNumber(value);
  }
  if (assigning) {
    self->op1->assignToValue_inScope_debugger(result, scope, debugger);
    if (lx::tracing(debugger, str<"Assignments">())) {
      if (result)
        debugger->traceFormat(str<"Assignment to %@: %@">(), self->op1, result);
      else
        debugger->traceFormat(str<"Assignment to %@: nil">(), self->op1);
    }
  }
  return result;
}

id unaryEvaluate(VLUnaryExpression* self, SEL, LXSScope* scope, LXSDebugger* debugger) {
  id value = self->op->evaluateInScope_debugger(scope, debugger);
  static const char* const operators[] = {"+", "-", "++", "--", "!", "~"};
  const char* written = self->operator_->cString();
  int code = -1;
  for (int i = 0; i < 6; i++)
    if (!std::strcmp(written, operators[i])) code = i;
  if (code < 0) lx::raiser(debugger)->raiseInScope_notYetImplementedFormat(scope, str<"Unary operator %@">(), self->operator_);
  KSString* error = nullptr;
  id result = LXSExecuteUnaryOperation(code, value, &error);
  if (error)
    lx::raiser(debugger)->raiseInScope_unexpectedTypeForValue_format(
        scope, self->op, str<"Operand should evaluate to a number instead of '%@'.">(), value);
  return result;
}

}  // namespace

KS_REGISTER_CATEGORY(VLBinaryExpression, LXSEval,
                     {ks::method<binaryEvaluate>("evaluateInScope:debugger:"),
                      ks::method<isLogicalExpression>("isLogicalExpression"),
                      ks::method<nonAssigningOperator>("nonAssigningOperator")},
                     {ks::method<initialize>("initialize")});
KS_REGISTER_CATEGORY(VLUnaryExpression, LXSEval, {ks::method<unaryEvaluate>("evaluateInScope:debugger:")}, {});
