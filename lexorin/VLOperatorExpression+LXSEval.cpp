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
#include "lexorin/LXSPlainNumber.h"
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

// An operator as written, read once per evaluation by its characters
// rather than by comparing strings one after another. A compound
// assignment ("+=") carries the operator it applies.
enum class Op : uint8_t { Assign, Add, Sub, Mul, Div, Rem, BitAnd, BitOr, BitXor, And, Or, Eq, Ne, Lt, Gt, Le, Ge, Other };

// One byte, so that it travels in a register.
struct Decoded {
  Op op : 5;
  bool compound : 1;  // "+=" and its kin
  bool logical : 1;   // written exactly "==", "!=", "&&" or "||"
};

Decoded decode(const char* w) {
  char a = w[0], b = a ? w[1] : 0, c = b ? w[2] : 0, d = c ? w[3] : 0;
  auto plain = [](Op op) { return Decoded{op, false, false}; };
  auto logical = [](Op op) { return Decoded{op, false, true}; };
  auto compound = [](Op op) { return Decoded{op, true, false}; };
  if (!b) {
    switch (a) {
      case '=': return plain(Op::Assign);
      case '+': return plain(Op::Add);
      case '-': return plain(Op::Sub);
      case '*': return plain(Op::Mul);
      case '/': return plain(Op::Div);
      case '%': return plain(Op::Rem);
      case '&': return plain(Op::BitAnd);
      case '|': return plain(Op::BitOr);
      case '^': return plain(Op::BitXor);
      case '<': return plain(Op::Lt);
      case '>': return plain(Op::Gt);
    }
    return plain(Op::Other);
  }
  if (!c) {
    if (a == '&' && b == '&') return logical(Op::And);
    if (a == '|' && b == '|') return logical(Op::Or);
    if (a == '=' && b == '=') return logical(Op::Eq);
    if (a == '!' && b == '=') return logical(Op::Ne);
    if (a == '<' && b == '=') return plain(Op::Le);
    if (a == '>' && b == '=') return plain(Op::Ge);
    if (b == '=') {
      const char single[] = {a, '\0'};
      Decoded applied = decode(single);
      if (applied.op != Op::Assign && applied.op != Op::Lt && applied.op != Op::Gt && applied.op != Op::Other)
        return compound(applied.op);
    }
    return plain(Op::Other);  // "<<" and ">>" among them
  }
  if (!d && c == '=') {
    if (a == '&' && b == '&') return compound(Op::And);
    if (a == '|' && b == '|') return compound(Op::Or);
    if ((a == '<' && b == '<') || (a == '>' && b == '>')) return compound(Op::Other);
  }
  return plain(Op::Other);
}

// A node's operator never changes, so its reading is kept on the node:
// the known bit, the operator in the low five bits, then the two flags.
Decoded decoded(VLBinaryExpression* self) {
  uint8_t kept = self->decodedOperator_.load(std::memory_order_relaxed);
  if (kept & 0x80)
    return Decoded{static_cast<Op>(kept & 0x1F), (kept & 0x20) != 0, (kept & 0x40) != 0};
  Decoded d = decode(self->operator_->cString());
  self->decodedOperator_.store(static_cast<uint8_t>(0x80 | static_cast<uint8_t>(d.op) | (d.compound ? 0x20 : 0) |
                                                    (d.logical ? 0x40 : 0)),
                               std::memory_order_relaxed);
  return d;
}

BOOL isLogicalExpression(VLBinaryExpression* self, SEL) { return decoded(self).logical ? YES : NO; }

KSString* nonAssigningOperator(VLBinaryExpression* self, SEL) {
  return ks::as<KSString>(TheCompoundOperators->objectForKey(self->operator_));
}

bool isNumber(id value) { return lx::isPlainNumber(value) || ks::rootFace(value)->isKindOfClass(KSNumber::class_()); }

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

// An operand on its way to a computation: the object it evaluated to, or,
// when it is itself a binary node that computes a number, that number
// still unboxed (object is nil then). Every binary node that assigns
// nothing answers a double number, so the unboxed value is the one its
// object would give.
struct Operand {
  id object;
  double value;
  double number() const { return object ? doubleOf(object) : value; }
};

bool readsOperandsAsDoubles(Op op) {
  switch (op) {
    case Op::Add: case Op::Sub: case Op::Mul: case Op::Div: case Op::Rem:
    case Op::Lt: case Op::Gt: case Op::Le: case Op::Ge:
      return true;
    default:
      return false;
  }
}

double compute(VLBinaryExpression* self, Op op, const Operand& left, const Operand& right) {
  switch (op) {
    case Op::Add: return left.number() + right.number();
    case Op::Sub: return left.number() - right.number();
    case Op::Mul: return left.number() * right.number();
    case Op::Div:
      if (right.number() == 0) ks::raise(KSInvalidArgumentException, "Division by 0: %@...", self);
      return left.number() / right.number();
    case Op::Rem: {
      int32_t a = remainderOperand(left.number(), self->op1);
      int32_t b = remainderOperand(right.number(), self->op2);
      if (b == 0) ks::raise(KSInvalidArgumentException, "Modulo by zero");
      return b == -1 ? 0 : a % b;  // the smallest integer by -1 would trap
    }
    case Op::BitAnd: return static_cast<uint32_t>(intOf(left.object) & intOf(right.object));
    case Op::BitOr: return static_cast<uint32_t>(intOf(left.object) | intOf(right.object));
    case Op::BitXor: return static_cast<uint32_t>(intOf(left.object) ^ intOf(right.object));
    case Op::And: return truthOf(left.object) && truthOf(right.object);
    case Op::Or: return truthOf(left.object) || truthOf(right.object);
    case Op::Eq:
    case Op::Ne: {
      bool equal = isNumber(left.object) && isNumber(right.object) ? doubleOf(left.object) == doubleOf(right.object)
                                                                   : left.object == right.object;
      return op == Op::Eq ? equal : !equal;
    }
    case Op::Lt: return left.number() < right.number();
    case Op::Gt: return left.number() > right.number();
    case Op::Le: return left.number() <= right.number();
    case Op::Ge: return left.number() >= right.number();
    default: return 0;  // "<<" and ">>" among them
  }
}

double numberValue(VLBinaryExpression* self, Decoded d, LXSScope* scope, LXSDebugger* debugger);

// Adding, subtracting, multiplying and ordering doubles raise nothing.
bool raisesNothingOnDoubles(Op op) {
  switch (op) {
    case Op::Add: case Op::Sub: case Op::Mul: case Op::Lt: case Op::Gt: case Op::Le: case Op::Ge:
      return true;
    default:
      return false;
  }
}

// Unboxes an operand's object when it is a plain number.
bool unboxPlain(Operand& operand) {
  if (!lx::plainDouble(operand.object, &operand.value)) return false;
  operand.object = nullptr;
  return true;
}

// Whether a converted operand's number is had without a send.
bool unboxPlainly(Operand& operand) { return !operand.object || unboxPlain(operand); }

// A binary node that assigns nothing, whose number can be had unboxed.
bool computesNumber(VLExpression* operand, Decoded* d) {
  if (operand->isa != &VLBinaryExpression::_obrt_class) return false;
  *d = decoded(ks::as<VLBinaryExpression>(operand));
  return !d->compound && d->op != Op::Assign;
}

// Evaluates an operand: into *value when it is a binary node computing a
// number and the computation reads doubles, else into an object.
bool evaluateOperand(VLExpression* operand, bool unboxed, LXSScope* scope, LXSDebugger* debugger, id* object,
                     double* value) {
  Decoded inner;
  if (unboxed && computesNumber(operand, &inner)) {
    *value = numberValue(ks::as<VLBinaryExpression>(operand), inner, scope, debugger);
    return true;
  }
  *object = operand->evaluateInScope_debugger(scope, debugger);
  return false;
}

// The rest of numberValue, out of line so that the common case sets up
// no guard: operands to convert, and computations that may raise.
[[gnu::noinline]] double convertedNumberValue(VLBinaryExpression* self, Decoded d, Operand left, bool leftUnboxed,
                                              Operand right, bool rightUnboxed, LXSScope* scope,
                                              LXSDebugger* debugger) {
  if (!leftUnboxed)
    left.object = converted(left.object, self->op1, d.logical, scope, debugger,
                            str<"Left operand should evaluate to a number instead of '%@'.">());
  if (!rightUnboxed)
    right.object = converted(right.object, self->op2, d.logical, scope, debugger,
                             str<"Right operand should evaluate to a number instead of '%@'.">());
  // No getter runs then and the computation cannot raise, so it needs no
  // guard: setting one up costs more than the computation.
  if (raisesNothingOnDoubles(d.op) && unboxPlainly(left) && unboxPlainly(right))
    return compute(self, d.op, left, right);
  double value = 0;
  KS_DURING
    value = compute(self, d.op, left, right);
  KS_HANDLER
    lx::raiser(debugger)->raiseInScope_format(scope, str<"Exception while evaluating %@: \n%@">(), self,
                                              localException);
  KS_ENDHANDLER
  return value;
}

// What a node that assigns nothing computes, as a double.
double numberValue(VLBinaryExpression* self, Decoded d, LXSScope* scope, LXSDebugger* debugger) {
  if ((d.op == Op::And || d.op == Op::Or) && d.logical && !Tindle::class_()->requiresVLF35Compatibility()) {
    bool left = truthOf(self->op1->evaluateInScope_debugger(scope, debugger));
    if (d.op == Op::And && !left) return 0;
    if (d.op == Op::Or && left) return 1;
    return truthOf(self->op2->evaluateInScope_debugger(scope, debugger)) ? 1 : 0;
  }
  bool unboxed = readsOperandsAsDoubles(d.op);
  // Both operands are evaluated before either is converted, the left first.
  Operand left{nullptr, 0}, right{nullptr, 0};
  bool leftUnboxed = evaluateOperand(self->op1, unboxed, scope, debugger, &left.object, &left.value);
  bool rightUnboxed = evaluateOperand(self->op2, unboxed, scope, debugger, &right.object, &right.value);
  // A plain number read as a double needs no conversion.
  if (unboxed && !leftUnboxed) leftUnboxed = unboxPlain(left);
  if (unboxed && !rightUnboxed) rightUnboxed = unboxPlain(right);
  if (leftUnboxed && rightUnboxed) {
    switch (d.op) {
      case Op::Add: return left.value + right.value;
      case Op::Sub: return left.value - right.value;
      case Op::Mul: return left.value * right.value;
      case Op::Lt: return left.value < right.value;
      case Op::Gt: return left.value > right.value;
      case Op::Le: return left.value <= right.value;
      case Op::Ge: return left.value >= right.value;
      default: break;
    }
  }
  return convertedNumberValue(self, d, left, leftUnboxed, right, rightUnboxed, scope, debugger);
}

id binaryEvaluate(VLBinaryExpression* self, SEL, LXSScope* scope, LXSDebugger* debugger) {
  Decoded d = decoded(self);
  if (d.op != Op::Assign && !d.compound) return doubleNumber(numberValue(self, d, scope, debugger));
  id result = d.op == Op::Assign ? self->op2->evaluateInScope_debugger(scope, debugger)
                                 : doubleNumber(numberValue(self, Decoded{d.op, false, false}, scope, debugger));
  self->op1->assignToValue_inScope_debugger(result, scope, debugger);
  if (lx::tracing(debugger, str<"Assignments">())) {
    if (result)
      debugger->traceFormat(str<"Assignment to %@: %@">(), self->op1, result);
    else
      debugger->traceFormat(str<"Assignment to %@: nil">(), self->op1);
  }
  return result;
}

// A comparison or logical node in a condition answers exactly 0 or 1, so
// its truth needs no number object.
BOOL binaryEvaluateBool(VLBinaryExpression* self, SEL cmd, LXSScope* scope, LXSDebugger* debugger) {
  Decoded d = decoded(self);
  switch (d.op) {
    case Op::And: case Op::Or: case Op::Eq: case Op::Ne: case Op::Lt: case Op::Gt: case Op::Le: case Op::Ge:
      if (!d.compound) return numberValue(self, d, scope, debugger) != 0 ? YES : NO;
      break;
    default:
      break;
  }
  return ks::sendSuper<BOOL>(&VLBinaryExpression::_obrt_class, self, cmd, scope, debugger);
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
                      ks::method<binaryEvaluateBool>("evaluateBoolInScope:debugger:"),
                      ks::method<isLogicalExpression>("isLogicalExpression"),
                      ks::method<nonAssigningOperator>("nonAssigningOperator")},
                     {ks::method<initialize>("initialize")});
KS_REGISTER_CATEGORY(VLUnaryExpression, LXSEval, {ks::method<unaryEvaluate>("evaluateInScope:debugger:")}, {});
