// VLParser's expressions: terms with their prefix and postfix operators,
// message expressions in brackets, literal values after "@", named
// arguments of modern calls, and the binary nodes precedence climbing
// joins. The conditional operator has no node that computes it, so "?"
// is refused rather than read as an operation that answers nothing; ":"
// is never an operator, so that it always separates message arguments.
#include <cstdlib>
#include <cstring>

#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSSimpleCString.h"
#include "keelson/objects/KSClassAnswer.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "lexorin/VLMessageExpression.h"
#include "lexorin/VLOperatorExpression.h"
#include "lexorin/VLParser+Private.h"
#include "lexorin/VLReferenceExpression.h"

namespace {

using ks::sel;
using ks::str;
using namespace lx::parser;

VLExpression* newLiteral(id value) { return allocNode<VLLiteralExpression>()->initWithLiteral(value); }
VLExpression* literal(id value) { return KSAutorelease(newLiteral(value)); }

// An integer beyond 32 bits keeps its value as a double, as a literal
// with a decimal point does, instead of wrapping round to another number.
KSNumber* newNumberForToken(KSString* text, BOOL isFloat) {
  // Most literals are a few decimal digits, read in place: nine digits or
  // fewer always fit in an int.
  const char* bytes;
  uint32_t count;
  if (!isFloat && bytesOf(text, &bytes, &count) && count > 0 && count <= 9) {
    int value = 0;
    uint32_t k = 0;
    for (; k < count && bytes[k] >= '0' && bytes[k] <= '9'; k++) value = value * 10 + (bytes[k] - '0');
    if (k == count) return ks::newNumberWithInt(value);
  }
  const char* digits = text->cString();
  if (!isFloat) {
    long long value = strtoll(digits, nullptr, 10);
    if (value <= 2147483647LL && value >= -2147483647LL - 1) return ks::newNumberWithInt(int(value));
  }
  return ks::newNumberWithDouble(strtod(digits, nullptr));
}

// The number the next token is, made (+1), or null; kind is the type the
// parser answered for that token.
KSNumber* newNumberObject(VLParser* self, uint32_t kind) {
  if (kind != KSIntegerToken && kind != KSFloatToken) return nullptr;
  return newNumberForToken(lx::own::parseTokenWithMask(self, kind), kind == KSFloatToken);
}
KSNumber* parseNumberObject(VLParser* self) {
  return KSAutorelease(newNumberObject(self, lx::own::peekTokenType(self)));
}

BOOL isVariable(VLParser* self, KSString* name) {
  return lx::variableType(self, name) ? YES : NO;
}

BOOL namesClass(VLParser* self, KSString* name) {
  return !isVariable(self, name) && (assumesUnknownNamesAreClasses() || KSClassFromString(name));
}

VLExpression* newClassRef(KSString* name) { return allocNode<VLClassRef>()->initWithClassName(name); }

// x++ and ++x: x is assigned x + 1, the new value being the expression's.
// The node of x serves twice, so a term holding a step of its own would
// run that step twice, and steps of steps would double the tree at each
// level ("----...a" of 44 operators printed as gigabytes): such a term is
// refused. The count is the thread's, compared before and after a term.
thread_local constinit uint64_t stepsMade = 0;

void refuseSteppedTerm(VLParser* self, KSString* op, uint64_t stepsBefore) {
  if (stepsMade != stepsBefore)
    self->parseError(str<"Operand of '%@' increments or decrements itself">(), op);
}

VLExpression* newStepped(KSString* op, VLExpression* term) {
  stepsMade++;
  KSString* arithmetic = isText(op, str<"++">()) ? str<"+">() : str<"-">();
  Owned<KSNumber> number(ks::newNumberWithInt(1));
  Owned<VLExpression> one(newLiteral(number.get()));
  Owned<VLExpression> sum(
      allocNode<VLBinaryExpression>()->initWithOperator_operand1_operand2(arithmetic, term, one.get()));
  return allocNode<VLBinaryExpression>()->initWithOperator_operand1_operand2(str<"=">(), term, sum.get());
}

// Whether the bytes are Text's: Text is known here, so the compare is a
// length test and a byte or two.
template <ks::FixedString Text>
inline bool isSeparator(const char* bytes, uint32_t count) {
  if (count != Text.length) return false;
  for (size_t k = 0; k < Text.length; k++)
    if (bytes[k] != Text.data[k]) return false;
  return true;
}

// The first of Texts the next token is, taken; the token's characters are
// found once for all of them. These are asked after every term and most
// answer none, so a token already scanned is compared where it lies,
// without making its string.
template <ks::FixedString... Texts>
KSString* firstSeparatorOf(VLParser* self) {
  const char* pending;
  uint32_t pendingCount;
  switch (ks::parser::pendingToken(self, kSeparatorMask, &pending, &pendingCount)) {
    case ks::parser::Pending::otherType: return nullptr;
    case ks::parser::Pending::bytes: {
      KSString* found = nullptr;
      (void)((isSeparator<Texts>(pending, pendingCount) ? (found = str<Texts>(), true) : false) || ...);
      return found ? lx::own::parseSeparatorEqualTo(self, found) : nullptr;
    }
    case ks::parser::Pending::unknown: break;
  }
  KSString* next = lx::own::peekTokenWithMask(self, kSeparatorMask);
  if (!next) return nullptr;
  const char* bytes;
  uint32_t count;
  bool narrow = bytesOf(next, &bytes, &count);
  for (KSString* text : {str<Texts>()...}) {
    const char* literalBytes;
    uint32_t literalCount;
    bool same = narrow && bytesOf(text, &literalBytes, &literalCount)
                    ? sameBytes(bytes, count, literalBytes, literalCount)
                    : isText(next, text);
    if (same) return lx::own::parseSeparatorEqualTo(self, text);
  }
  return nullptr;
}

KSString* parseUnaryOperator(VLParser* self, SEL) {
  return firstSeparatorOf<"+", "-", "~", "!", "--", "++">(self);
}
KSString* parsePostfixOperator(VLParser* self, SEL) { return firstSeparatorOf<"++", "--">(self); }
KSString* parseDottingOperator(VLParser* self, SEL) {
  return firstSeparatorOf<".", "->", "[">(self);
}

// The prefix operator the next token is, taken, or nil. Most terms start
// with a word, which the parser's own test turns away at once: while the
// class runs that test and peeks at tokens as the grammar engine does, a
// token that is no separator is turned away here without the test's send.
KSString* nextUnaryOperator(VLParser* self) {
  const lx::OwnSends& own = self->ownSends_;
  if (self->_tokenBufferReady && !(self->_tokenType & kSeparatorMask) && own.baseTokens == 1 &&
      own.imps[lx::kParseUnaryOperator] == reinterpret_cast<IMP>(&parseUnaryOperator) && lx::ownSendsCurrent(self))
    return nullptr;
  return lx::own::parseUnaryOperator(self);
}

// After ".name(": the named arguments or the single argument; made (+1).
VLExpression* newModernCall(VLParser* self, VLExpression* object, KSString* function) {
  if (lx::own::parseSeparatorEqualTo(self, str<")">()))
    return allocNode<VLModernCall>()->initWithObject_function_namedArguments(object, function,
                                                                                   KSArray::class_()->array());
  id arguments = lx::own::expect(self, str<"NamedArguments">());
  if (ks::rootFace(arguments)->isKindOfClass(KSArray::class_()))
    return allocNode<VLModernCall>()->initWithObject_function_namedArguments(object, function,
                                                                                   ks::as<KSArray>(arguments));
  return allocNode<VLModernCall>()->initWithObject_function_argument(object, function,
                                                                           ks::as<VLExpression>(arguments));
}

// Whether the parser's class runs the two operator tests below: the
// token after a term is then tried against both sets at once.
bool runsOwnPostfixTests(VLParser* self) {
  return ks::answersWith(self->isa, {{sel<"parseDottingOperator">(), reinterpret_cast<IMP>(&parseDottingOperator)},
                                     {sel<"parsePostfixOperator">(), reinterpret_cast<IMP>(&parsePostfixOperator)}});
}

// The operator after a term: a dotting one, or (where the term may step)
// a postfix one.
KSString* operatorAfterTerm(VLParser* self, BOOL steps) {
  if (steps && runsOwnPostfixTests(self))
    return firstSeparatorOf<".", "->", "[", "++", "--">(self);
  KSString* op = ks::send<KSString*>(self, sel<"parseDottingOperator">());
  if (!op && steps) op = ks::send<KSString*>(self, sel<"parsePostfixOperator">());
  return op;
}

// made (+1) with the operators after it, handed over as the answer: each
// node of the chain is handed over to the next, the last to the parser.
VLExpression* postfixed(VLParser* self, VLExpression* made, BOOL steps) {
  Owned<VLExpression> term(made);
  uint64_t stepsBefore = stepsMade;
  for (;;) {
    KSString* op = operatorAfterTerm(self, steps);
    if (!op) return ks::asUnchecked<VLExpression>(lx::answerMade(self, term.give()));
    if (isText(op, str<".">()) || isText(op, str<"->">())) {
      KSString* name = lx::own::expectNonReservedWord(self);
      if (self->modern && lx::own::parseSeparatorEqualTo(self, str<"(">()))
        term.replace(newModernCall(self, term.get(), name));
      else
        term.replace(allocNode<VLFieldExtractionExpression>()->initWithBase_field(term.get(), name));
    } else if (isText(op, str<"[">())) {
      HeldAnswer held(taken(self, lx::own::expect(self, str<"Expression">())));
      auto* index = ks::as<VLExpression>(held.get());
      lx::own::expectSeparatorEqualTo(self, str<"]">());
      term.replace(allocNode<VLArrayRef>()->initWithArrayExpression_index(term.get(), index));
    } else if (isText(op, str<"++">()) || isText(op, str<"--">())) {
      refuseSteppedTerm(self, op, stepsBefore);
      term.replace(newStepped(op, term.get()));
    } else {
      self->parseError(str<"Internalerror for '%@'">(), op);
    }
  }
}

id parseTermCanBeLeftSide(VLParser* self, SEL, BOOL* canBeLeftSide) {
  *canBeLeftSide = NO;
  uint32_t kind = lx::own::peekTokenType(self);
  if (kind == KSQuotedStringToken) return postfixed(self, newLiteral(self->parseQuotedString()), NO);
  if (KSNumber* made = newNumberObject(self, kind)) {
    Owned<KSNumber> number(made);
    return lx::answerMade(self, newLiteral(number.get()));
  }
  if (KSString* op = nextUnaryOperator(self)) {
    uint64_t stepsBefore = stepsMade;
    HeldAnswer held(taken(self, lx::own::expect(self, str<"Term">())));
    auto* operand = ks::as<VLExpression>(held.get());
    if (isText(op, str<"++">()) || isText(op, str<"--">())) {
      refuseSteppedTerm(self, op, stepsBefore);
      return lx::answerMade(self, newStepped(op, operand));
    }
    return lx::answerMade(self, allocNode<VLUnaryExpression>()->initWithOperator_operand(op, operand));
  }
  VLExpression* term = nullptr;
  if (KSString* name = lx::own::parseNonReservedWord(self)) {
    // One look-up of the name serves both questions.
    BOOL variable = isVariable(self, name);
    if (!variable && (assumesUnknownNamesAreClasses() || KSClassFromString(name)))
      term = newClassRef(name);
    else if (variable || LXSParser::class_()->isLenient())
      term = allocNode<VLVariableRef>()->initWithVariableName(name);
    else
      self->parseError(str<"Undeclared variable: '%@'">(), name);
  } else if (lx::own::parseReservedWordEqualTo(self, str<"super">())) {
    term = allocNode<VLSuper>()->init();
  } else {
    return nullptr;
  }
  *canBeLeftSide = YES;
  return postfixed(self, term, YES);
}

id parseTerm(VLParser* self, SEL) {
  BOOL canBeLeftSide;
  return lx::own::parseTermCanBeLeftSide(self, &canBeLeftSide);
}

// Expression {"," Expression}, appended to arguments.
void parseArgumentRun(VLParser* self, HeldList<4>* arguments) {
  do arguments->push(taken(self, lx::own::expect(self, str<"Expression">())));
  while (lx::own::parseSeparatorEqualTo(self, str<",">()));
}

KSString* expectSelectorWord(VLParser* self) {
  KSString* word = parseAnyWord(self);
  return word ? word : lx::own::expectNonReservedWord(self);
}

id parseObrtExpression(VLParser* self, SEL) {
  if (!lx::own::parseSeparatorEqualTo(self, str<"[">())) return nullptr;
  // A class named here, or the receiver's expression taken back from the
  // parser, is handed over to the node.
  HeldAnswer heldReceiver(nullptr);
  VLExpression* receiver = nullptr;
  KSString* word = lx::own::peekNonReservedWord(self);
  if (word && namesClass(self, word)) {
    lx::own::parseNonReservedWord(self);
    heldReceiver.replace(newClassRef(word));
    receiver = ks::asUnchecked<VLExpression>(heldReceiver.get());
  } else {
    heldReceiver.replace(taken(self, lx::own::expect(self, str<"Expression">())));
    receiver = ks::as<VLExpression>(heldReceiver.get());
  }
  KSString* name = expectSelectorWord(self);
  if (lx::own::parseSeparatorEqualTo(self, str<"]">()))
    // A message without arguments is named by its word alone, which the
    // node keeps as it is: no selector text or argument list to build.
    return lx::answerMade(
        self, allocNode<VLObrtExpression>()->initWithReceiver_selectorName_arguments(receiver, name, nullptr));
  // The node copies the selector, let go as soon as it is made, and takes
  // the arguments from the stack.
  JoinedName selector;
  HeldList<4> arguments;
  selector.append(name);
  if (lx::own::parseSeparatorEqualTo(self, str<":">())) {
    selector.append(str<":">());
    parseArgumentRun(self, &arguments);
    while (!lx::own::parseSeparatorEqualTo(self, str<"]">())) {
      if (KSString* piece = parseAnyWord(self)) selector.append(piece);
      lx::own::expectSeparatorEqualTo(self, str<":">());
      selector.append(str<":">());
      parseArgumentRun(self, &arguments);
    }
  } else {
    lx::own::expectSeparatorEqualTo(self, str<"]">());
  }
  Owned<KSString> selectorName(selector.newName(lx::own::zone(self)));
  return lx::answerMade(self, allocNode<VLObrtExpression>()->initWithReceiver_selectorName_arguments_count(
                                  receiver, selectorName.get(), arguments.data(), arguments.size()));
}

id parsePL(VLParser* self, SEL) {
  if (!lx::own::parseSeparatorEqualTo(self, str<"@">())) return nullptr;
  return literal(lx::own::expect(self, str<"Literal">()));
}

id parseDictionary(VLParser* self, SEL) {
  KSDictionary* pairs = self->parseSuiteOfPairsKey_separator_value_separator_allowOmitLastSeparator(
      str<"StringLiteral">(), str<"=">(), str<"Literal">(), str<";">(), YES);
  return pairs->mutableCopyWithZone(lx::own::zone(self))->autorelease();
}

id parseArray(VLParser* self, SEL) {
  return self->parseSuite_separator_allowOmitLastSeparator(str<"Literal">(), str<",">(), YES);
}

id parseStringOrNumberObject(VLParser* self, SEL) {
  if (KSString* text = self->parseQuotedString()) return text;
  if (KSString* word = self->parseUnquotedString()) return word;
  return parseNumberObject(self);
}

id parseTrueNamedExpression(VLParser* self, SEL) {
  KSString* name = lx::own::parseNonReservedWord(self);
  if (!name) return nullptr;
  KSMutableArray* named = KSMutableArray::class_()->arrayWithCapacity(4);
  for (;;) {
    lx::own::expectSeparatorEqualTo(self, str<":=">());
    named->addObject(name);
    named->addObject(lx::own::expect(self, str<"Expression">()));
    if (!lx::own::parseSeparatorEqualTo(self, str<",">())) break;
    name = lx::own::expectNonReservedWord(self);
  }
  lx::own::expectSeparatorEqualTo(self, str<")">());
  return named;
}

id parseExpression(VLParser* self, SEL) {
  return lx::own::parsePrioritizedExpressionWithTermUnit_reservedWords(self, str<"Term">(), NO);
}

// ":" ends an expression here, though the levels name it. Most texts
// asked about after a term are no operator at all, so the text is
// compared only when the levels give it a priority.
// The superclass's own is called without the super send while it is the
// one the send would reach.
ks::KeptClassCheck superPriorityIsOwn;

uint32_t priorityForOperator(VLParser* self, SEL cmd, KSString* text) {
  uint32_t priority =
      superPriorityIsOwn([] { return lx::runsOwnOperatorPriority(class_getSuperclass(&VLParser::_obrt_class)); })
          ? lx::operatorPriority(self, text)
          : ks::sendSuper<uint32_t>(&VLParser::_obrt_class, self, cmd, text);
  if (priority && text && isText(text, str<":">())) return 0;
  return priority;
}

}  // namespace

bool lx::answersPriorityByText(Class cls) {
  if (!cls) return false;
  IMP imp = class_lookupMethod(cls, ks::sel<"priorityForOperator:">());
  if (imp == reinterpret_cast<IMP>(&priorityForOperator))
    return lx::runsOwnOperatorPriority(class_getSuperclass(&VLParser::_obrt_class));
  return lx::runsOwnOperatorPriority(cls);
}

namespace {

// The operator as a constant of the same text, where the levels name it: a
// node keeps a constant without counting a reference, where the token's
// string would be counted (under the strings' lock) when each binary node
// is made and again when it is freed.
KSString* operatorConstant(KSString* op) {
  const char* b;
  uint32_t n;
  if (!bytesOf(op, &b, &n)) return op;
  if (n == 1) {
    switch (b[0]) {
      case '=': return str<"=">();
      case '+': return str<"+">();
      case '-': return str<"-">();
      case '*': return str<"*">();
      case '/': return str<"/">();
      case '%': return str<"%">();
      case '<': return str<"<">();
      case '>': return str<">">();
      case '|': return str<"|">();
      case '&': return str<"&">();
      case '^': return str<"^">();
      case ',': return str<",">();
      case '.': return str<".">();
      default: return op;
    }
  }
  if (n == 2) {
    switch ((uint32_t(uint8_t(b[0])) << 8) | uint8_t(b[1])) {
      case ('=' << 8) | '=': return str<"==">();
      case ('!' << 8) | '=': return str<"!=">();
      case ('<' << 8) | '=': return str<"<=">();
      case ('>' << 8) | '=': return str<">=">();
      case ('&' << 8) | '&': return str<"&&">();
      case ('|' << 8) | '|': return str<"||">();
      case ('<' << 8) | '<': return str<"<<">();
      case ('>' << 8) | '>': return str<">>">();
      case ('+' << 8) | '=': return str<"+=">();
      case ('-' << 8) | '=': return str<"-=">();
      case ('*' << 8) | '=': return str<"*=">();
      case ('/' << 8) | '=': return str<"/=">();
      case ('%' << 8) | '=': return str<"%=">();
      case ('&' << 8) | '=': return str<"&=">();
      case ('^' << 8) | '=': return str<"^=">();
      case ('|' << 8) | '=': return str<"|=">();
      case ('-' << 8) | '>': return str<"->">();
      default: return op;
    }
  }
  if (n == 3 && b[1] == b[0] && b[2] == '=') {
    if (b[0] == '<') return str<"<<=">();
    if (b[0] == '>') return str<">>=">();
  }
  return op;
}

id expressionForBinaryOperation(VLParser* self, SEL, KSString* op, id left, id right) {
  if (isText(op, str<"?">())) self->parseError(str<"Conditional expressions are not supported: '%@'">(), op);
  return lx::answerMade(self, allocNode<VLBinaryExpression>()->initWithOperator_operand1_operand2(
                                  operatorConstant(op), ks::as<VLExpression>(left), ks::as<VLExpression>(right)));
}

}  // namespace

KS_REGISTER_CATEGORY(VLParser, Expressions,
                     {ks::method<parseUnaryOperator>("parseUnaryOperator"),
                      ks::method<parsePostfixOperator>("parsePostfixOperator"),
                      ks::method<parseDottingOperator>("parseDottingOperator"),
                      ks::method<parseTermCanBeLeftSide>("parseTermCanBeLeftSide:"), ks::method<parseTerm>("parseTerm"),
                      ks::method<parseObrtExpression>("parseObrtExpression"), ks::method<parsePL>("parsePL"),
                      ks::method<parseDictionary>("parseDictionary"), ks::method<parseArray>("parseArray"),
                      ks::method<parseStringOrNumberObject>("parseStringOrNumberObject"),
                      ks::method<parseTrueNamedExpression>("parseTrueNamedExpression"),
                      ks::method<parseExpression>("parseExpression"),
                      ks::method<priorityForOperator>("priorityForOperator:"),
                      ks::method<expressionForBinaryOperation>("expressionForBinaryOperation:operand1:operand2:")},
                     {});

namespace {
using ks::parser::implementation;
// What each parse operation here can start with (KSParser.h).
const bool DeclaredStarts = ks::parser::declareActionStarts({
    {implementation<parseExpression>(), "Term"},
    {implementation<parseObrtExpression>(), "\"[\""},
    {implementation<parsePL>(), "\"@\""},
    {implementation<parseTerm>(), "-parseTermCanBeLeftSide:"},
    {implementation<parseTermCanBeLeftSide>(),
     "@quoted | @integer | @float | -parseUnaryOperator | -parseNonReservedWord | \"super\""},
    {implementation<parseUnaryOperator>(), "\"+\" | \"-\" | \"~\" | \"!\" | \"--\" | \"++\""},
    {implementation<parseStringOrNumberObject>(), "@quoted | @word | @integer | @float"},
});
}  // namespace
