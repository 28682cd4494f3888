// VLParser's statements, declarations and types: what a block declares is
// in force until it ends (lx::parser::BlockTypes); statements and
// declarations take the source they were parsed from.
#include "keelson/collections/KSDictionary.h"
#include "lexorin/LXSSource.h"
#include "lexorin/VLControlStatement.h"
#include "lexorin/VLDeclaration.h"
#include "lexorin/VLExceptionStatement.h"
#include "lexorin/VLParser+Private.h"

namespace {

using ks::sel;
using ks::str;
using namespace lx::parser;

template <class Node>
Node* withSource(VLParser* self, Node* node, KSRange range) {
  if (node && self->source_) lx::setSourceRange(node, self->source_, range);
  return node;
}

VLStatements* newStatementList(const id* items, uint32_t count) {
  return allocNode<VLStatements>()->initWithStatements_count(items, count);
}
VLStatements* statementList(const id* items, uint32_t count) { return KSAutorelease(newStatementList(items, count)); }

VLCompoundStatement* newCompoundOf(VLStatements* list) {
  return allocNode<VLCompoundStatement>()->initWithStatements(list);
}
VLCompoundStatement* compoundOf(VLStatements* list) { return KSAutorelease(newCompoundOf(list)); }

id parseStatement(VLParser* self, SEL) {
  if (lx::own::parseSeparatorEqualTo(self, str<";">())) return compoundOf(statementList(nullptr, 0));
  KSRange range = KSMakeRange(0, 0);
  id statement = lx::own::parseUnit_sourceRange(self, str<"StatementInternal">(), &range);
  return withSource(self, ks::as<VLStatement>(statement), range);
}

// The list takes its statements from the stack, with no array between.
id parseStatements(VLParser* self, SEL) {
  HeldList<16> items;
  parseItemsInto(self, NO, &items);
  return lx::answerMade(self, newStatementList(items.data(), items.size()));
}

id parseCompoundStatement(VLParser* self, SEL) {
  lx::own::peekTokenType(self);
  uint32_t location = self->lastTokenEnd;
  if (!lx::own::parseSeparatorEqualTo(self, str<"{">())) return nullptr;
  BlockTypes types(self);
  HeldAnswer held(taken(self, lx::own::parse(self, str<"Statements">())));
  auto* list = ks::as<VLStatements>(held.get());
  lx::own::expectSeparatorEqualTo(self, str<"}">());
  types.restore();
  lx::own::peekTokenType(self);
  Owned<VLCompoundStatement> compound(newCompoundOf(list));
  withSource(self, compound.get(), KSMakeRange(location, self->lastTokenEnd - location));
  return lx::answerMade(self, compound.give());
}

id parseDeclaration(VLParser* self, SEL) {
  KSRange range = KSMakeRange(0, 0);
  id declaration = lx::own::parseUnit_sourceRange(self, str<"DeclarationInternal">(), &range);
  return withSource(self, ks::as<VLStatement>(declaration), range);
}

void enterType(VLParser* self, KSString* name, LXSType* type) { lx::enterVariableType(self, name, type); }

// The names of a declaration and the initializer given after each (nil
// for none), in order: a declaration names one or two variables, so they
// wait on the stack and the node takes them from there.
struct DeclaredNames {
  IdList<4> names;  // each held by the parser's strings
  HeldList<4> initializers;
};

// Name ["=" Expression]: the name is in force from here on.
void parseDeclaredName(VLParser* self, LXSType* type, DeclaredNames* declared) {
  KSString* name = lx::own::expectNonReservedWord(self);
  enterType(self, name, type);
  declared->names.push(name);
  declared->initializers.push(lx::own::parseSeparatorEqualTo(self, str<"=">()) ? taken(self, lx::own::expect(self, str<"Expression">()))
                                                                      : nullptr);
}

id parseDeclarationInternal(VLParser* self, SEL) {
  if (lx::own::parseReservedWordEqualTo(self, str<"typedef">())) {
    auto* type = ks::as<LXSType>(lx::own::expect(self, str<"Type">()));
    KSString* name = lx::own::expectNonReservedWord(self);
    lx::own::expectSeparatorEqualTo(self, str<";">());
    enterType(self, name, LXSTypeType::class_()->alloc()->initWithType(type)->autorelease());
    return allocNode<VLTypeDeclaration>()->initWithName_type(name, type)->autorelease();
  }
  auto* type = ks::as<LXSType>(lx::own::parse(self, str<"Type">()));
  if (!type) return nullptr;
  DeclaredNames declared;
  parseDeclaredName(self, type, &declared);
  while (lx::own::parseSeparatorEqualTo(self, str<",">())) {
    lx::own::parseSeparatorEqualTo(self, str<"*">());
    parseDeclaredName(self, type, &declared);
  }
  lx::own::expectSeparatorEqualTo(self, str<";">());
  return lx::answerMade(self, allocNode<VLVariableDeclaration>()->initWithVariableNames_initializers_count_type(
                                  declared.names.data(), declared.initializers.data(), declared.names.size(), type));
}

LXSType* namedType(KSString* name) { return LXSNamedType::class_()->alloc()->initWithName(name)->autorelease(); }

id parseType(VLParser* self, SEL) {
  if (lx::own::parseSeparatorEqualTo(self, str<"{">())) {
    KSMutableDictionary* fields = KSMutableDictionary::class_()->dictionaryWithCapacity(4);
    while (!lx::own::parseSeparatorEqualTo(self, str<"}">())) {
      id fieldType = lx::own::expect(self, str<"Type">());
      KSString* field = lx::own::expectNonReservedWord(self);
      lx::own::expectSeparatorEqualTo(self, str<";">());
      fields->setObject_forKey(fieldType, field);
    }
    return LXSCompositeType::class_()->alloc()->initWithFields(fields)->autorelease();
  }
  LXSType* type = nullptr;
  if (KSString* reserved = lx::own::peekReservedWord(self)) {
    if (isText(reserved, str<"id">())) {
      lx::own::parseReservedWordEqualTo(self, reserved);
      type = objectType();
    } else {
      type = typeOfTypeWord(reserved);
      if (!type) return nullptr;
      lx::own::parseReservedWordEqualTo(self, reserved);
      if (!lx::own::peekNonReservedWord(self)) self->parseError(str<"Missing variable for type declaration: '%@'">(), reserved);
    }
  } else if (KSString* word = lx::own::peekNonReservedWord(self)) {
    if (lx::variableType(self, word)) return nullptr;
    lx::own::parseNonReservedWord(self);
    lx::own::parseSeparatorEqualTo(self, str<"*">());
    if (!lx::own::peekNonReservedWord(self)) self->parseError(str<"Missing type for variable: '%@'">(), word);
    type = namedType(word);
  } else {
    return nullptr;
  }
  if (lx::own::parseSeparatorEqualTo(self, str<"[">())) {
    lx::own::expectSeparatorEqualTo(self, str<"]">());
    type = LXSArrayType::class_()->alloc()->initWithBaseType(type)->autorelease();
  }
  return type;
}

id parseTypeCast(VLParser* self, SEL) {
  if (!lx::own::parseSeparatorEqualTo(self, str<"(">())) return objectType();
  KSString* word = parseAnyWord(self);
  if (!word) word = lx::own::expectNonReservedWord(self);
  lx::own::parseSeparatorEqualTo(self, str<"*">());
  lx::own::expectSeparatorEqualTo(self, str<")">());
  return LXSAtomicType::class_()->alloc()->initWithClassName(word)->autorelease();
}

// ---- Control statements

VLStatement* statementsAsOne(id list) { return compoundOf(ks::as<VLStatements>(list)); }

id parseExceptionHandler(VLParser* self, SEL) {
  if (!lx::own::parseReservedWordEqualTo(self, str<"KS_DURING">())) return nullptr;
  id during = lx::own::parse(self, str<"Statements">());
  if (!lx::own::parseReservedWordEqualTo(self, str<"KS_HANDLER">())) self->parseError(str<"Missing 'KS_HANDLER' for 'KS_DURING'">());
  BlockTypes types(self);
  types.enter(str<"localException">(), objectType());
  id handler = lx::own::parse(self, str<"Statements">());
  if (!lx::own::parseReservedWordEqualTo(self, str<"KS_ENDHANDLER">())) self->parseError(str<"Missing closing 'KS_ENDHANDLER'">());
  types.restore();
  return allocNode<VLExceptionHandler>()->initWithDuring_handler(statementsAsOne(during), statementsAsOne(handler))
      ->autorelease();
}

// The condition, taken back from the parser (+1).
VLExpression* newParenthesizedCondition(VLParser* self) {
  lx::own::expectSeparatorEqualTo(self, str<"(">());
  HeldAnswer condition(taken(self, lx::own::expect(self, str<"Expression">())));
  (void)ks::as<VLExpression>(condition.get());
  lx::own::expectSeparatorEqualTo(self, str<")">());
  return ks::asUnchecked<VLExpression>(condition.give());
}

id parseAlternative(VLParser* self, SEL) {
  if (!lx::own::parseReservedWordEqualTo(self, str<"if">())) return nullptr;
  Owned<VLExpression> condition(newParenthesizedCondition(self));
  HeldAnswer heldIf(taken(self, lx::own::expect(self, str<"Statement">())));
  auto* ifStatement = ks::as<VLStatement>(heldIf.get());
  HeldAnswer heldElse(nullptr);
  if (lx::own::parseReservedWordEqualTo(self, str<"else">())) heldElse.replace(taken(self, lx::own::expect(self, str<"Statement">())));
  auto* elseStatement = ks::as<VLStatement>(heldElse.get());
  return lx::answerMade(self, allocNode<VLAlternative>()->initWithCondition_ifStatement_elseStatement(
                                  condition.get(), ifStatement, elseStatement));
}

id parseWhileLoop(VLParser* self, SEL) {
  if (!lx::own::parseReservedWordEqualTo(self, str<"while">())) return nullptr;
  Owned<VLExpression> condition(newParenthesizedCondition(self));
  HeldAnswer heldBody(taken(self, lx::own::expect(self, str<"Statement">())));
  auto* body = ks::as<VLStatement>(heldBody.get());
  return lx::answerMade(self, allocNode<VLWhileLoop>()->initWithCondition_whileStatement(condition.get(), body));
}

id parseForLoop(VLParser* self, SEL) {
  if (!lx::own::parseReservedWordEqualTo(self, str<"for">())) return nullptr;
  lx::own::expectSeparatorEqualTo(self, str<"(">());
  auto* initial = ks::as<VLExpression>(lx::own::expect(self, str<"Expression">()));
  lx::own::expectSeparatorEqualTo(self, str<";">());
  auto* condition = ks::as<VLExpression>(lx::own::expect(self, str<"Expression">()));
  lx::own::expectSeparatorEqualTo(self, str<";">());
  auto* final = ks::as<VLExpression>(lx::own::expect(self, str<"Expression">()));
  lx::own::expectSeparatorEqualTo(self, str<")">());
  auto* body = ks::as<VLStatement>(lx::own::expect(self, str<"Statement">()));
  return allocNode<VLForLoop>()->initWithInitialAssignment_condition_finalAssignment_statement(initial, condition,
                                                                                                    final, body)
      ->autorelease();
}

id parseReturn(VLParser* self, SEL) {
  if (!lx::own::parseReservedWordEqualTo(self, str<"return">())) return nullptr;
  HeldAnswer held(taken(self, lx::own::parse(self, str<"Expression">())));
  auto* value = ks::as<VLExpression>(held.get());
  return lx::answerMade(self, allocNode<VLReturn>()->initWithExpression(value));
}

id parseExceptionVoidReturn(VLParser* self, SEL) {
  if (!lx::own::parseReservedWordEqualTo(self, str<"KS_VOIDRETURN">())) return nullptr;
  return allocNode<VLExceptionVoidReturn>()->init()->autorelease();
}

id parseExceptionValueReturn(VLParser* self, SEL) {
  if (!lx::own::parseReservedWordEqualTo(self, str<"KS_VALUERETURN">())) return nullptr;
  lx::own::expectSeparatorEqualTo(self, str<"(">());
  auto* value = ks::as<VLExpression>(lx::own::parse(self, str<"Expression">()));
  lx::own::expectSeparatorEqualTo(self, str<")">());
  return allocNode<VLExceptionValueReturn>()->initWithExpression(value)->autorelease();
}

id parseBreak(VLParser* self, SEL) {
  if (!lx::own::parseReservedWordEqualTo(self, str<"break">())) return nullptr;
  return allocNode<VLBreak>()->init()->autorelease();
}

id parseContinue(VLParser* self, SEL) {
  if (!lx::own::parseReservedWordEqualTo(self, str<"continue">())) return nullptr;
  return allocNode<VLContinue>()->init()->autorelease();
}

id parseExpressionStatement(VLParser* self, SEL) {
  HeldAnswer held(taken(self, lx::own::parse(self, str<"Expression">())));
  auto* expression = ks::as<VLExpression>(held.get());
  if (!expression) return nullptr;
  return lx::answerMade(self, allocNode<VLExpressionStatement>()->initWithExpression(expression));
}

}  // namespace

KS_REGISTER_CATEGORY(VLParser, Statements,
                     {ks::method<parseStatement>("parseStatement"), ks::method<parseStatements>("parseStatements"),
                      ks::method<parseCompoundStatement>("parseCompoundStatement"),
                      ks::method<parseDeclaration>("parseDeclaration"),
                      ks::method<parseDeclarationInternal>("parseDeclarationInternal"),
                      ks::method<parseType>("parseType"), ks::method<parseTypeCast>("parseTypeCast"),
                      ks::method<parseExceptionHandler>("parseExceptionHandler"),
                      ks::method<parseAlternative>("parseAlternative"), ks::method<parseWhileLoop>("parseWhileLoop"),
                      ks::method<parseForLoop>("parseForLoop"), ks::method<parseReturn>("parseReturn"),
                      ks::method<parseExceptionVoidReturn>("parseExceptionVoidReturn"),
                      ks::method<parseExceptionValueReturn>("parseExceptionValueReturn"),
                      ks::method<parseBreak>("parseBreak"), ks::method<parseContinue>("parseContinue"),
                      ks::method<parseExpressionStatement>("parseExpressionStatement")},
                     {});

namespace {
using ks::parser::implementation;
// What each parse operation here can start with (KSParser.h). A type is
// a record or a word: the reserved words that name types are words too.
const bool DeclaredStarts = ks::parser::declareActionStarts({
    {implementation<parseStatement>(), "\";\" | StatementInternal"},
    {implementation<parseCompoundStatement>(), "\"{\""},
    {implementation<parseDeclaration>(), "DeclarationInternal"},
    {implementation<parseDeclarationInternal>(), "\"typedef\" | Type"},
    {implementation<parseType>(), "\"{\" | @word"},
    {implementation<parseExceptionHandler>(), "\"KS_DURING\""},
    {implementation<parseAlternative>(), "\"if\""},
    {implementation<parseWhileLoop>(), "\"while\""},
    {implementation<parseForLoop>(), "\"for\""},
    {implementation<parseReturn>(), "\"return\""},
    {implementation<parseExceptionVoidReturn>(), "\"KS_VOIDRETURN\""},
    {implementation<parseExceptionValueReturn>(), "\"KS_VALUERETURN\""},
    {implementation<parseBreak>(), "\"break\""},
    {implementation<parseContinue>(), "\"continue\""},
    {implementation<parseExpressionStatement>(), "Expression"},
});
}  // namespace
