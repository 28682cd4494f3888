// VLParser's set-up and the outer layers of a script: the module with its
// interface, implementation and categories, classic methods and modern
// functions, and the preludes and postludes that tell in which method or
// after which item a parse error happened. Statements and types are in
// VLParser+Statements.cpp, terms and messages in VLParser+Expressions.cpp.
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "lexorin/LXSSource.h"
#include "lexorin/VLParser+Private.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSMutableString.h"
#include "lexorin/VLCategory.h"
#include "lexorin/VLControlStatement.h"
#include "lexorin/VLMethod.h"
#include "lexorin/VLModule.h"

namespace {

using ks::sel;
using ks::str;
using namespace lx::parser;

constexpr const char* kGrammar =
    "Statement = parseStatement;"
    "StatementInternal = CompoundStatement | ControlStatement | parseDeclaration | parseExpressionStatement \";\";"
    "ControlStatement = parseExceptionHandler | parseAlternative | parseWhileLoop | parseForLoop"
    " | parseReturn \";\" | parseExceptionVoidReturn \";\" | parseExceptionValueReturn \";\""
    " | parseBreak \";\" | parseContinue \";\";"
    "CompoundStatement = parseCompoundStatement;"
    "Method = parseMethod;"
    "DeclarationInternal = parseDeclarationInternal;"
    "MethodInternal = parseObrtMethod | parseModernFunction;"
    "Expression = parseExpression;"
    "Term = parseObrtExpression | parsePL | \"(\" Expression \")\" | parseTerm;"
    "Literal = \"{\" parseDictionary \"}\" | \"(\" parseArray \")\" | parseData | parseStringOrNumberObject;"
    "UnquotedString = parseUnquotedString;"
    "StringLiteral = parseQuotedString;"
    "Statements = parseStatements;"
    "Module = parseModule;"
    "Type = parseType;"
    "NonReservedWord = parseNonReservedWord;"
    "NamedArguments = Expression \")\" || parseTrueNamedExpression;";

constexpr const char* kReservedWords =
    "auto break case char const continue default do double else enum extern float for function goto id if int long "
    "register return short signed sizeof static struct super switch typedef union unsigned void volatile while "
    "KS_DURING KS_HANDLER KS_ENDHANDLER KS_VOIDRETURN KS_VALUERETURN";

constexpr const char* kSeparators[] = {"==", "<=", ">=", "!=", "++", "--", "<<", ">>", "&&", "||",
                                       ">>=", "<<=", "+=", "-=", "*=", "^=", "&=", "%=", "/=", "|=",
                                       "||=", "&&=", "@end", "@interface", "@implementation", "->", ":="};

constexpr const char* kOperatorLevels[] = {
    ",", "= += -= *= /= %= &= ^= |= <<= >>=", "? :", "||", "&&", "|", "^", "&", "== !=", "< <= > >=", "<< >>",
    "+ -", "* / %", "! ~ ++ --", "-> ."};

KSDictionary* TheGrammar = nullptr;
// The reserved words that name types, each with the one descriptor every
// declaration of that type shares: descriptors never change, and a parse
// declares hundreds of variables of a few such types.
constexpr const char* kTypeWords[] = {"int", "long", "short", "signed", "unsigned", "float", "double"};
lx::parser::TypeWord TheTypeWords[std::size(kTypeWords)];
// The parameter types of methods whose parameters are all objects, by
// their count: nearly every method's, and immutable, so methods share them.
constexpr uint32_t kSharedObjectTypeLists = 5;
KSArray* TheObjectTypeLists[kSharedObjectTypeLists];
// Set at start-up and read by parsers on any thread.
std::atomic<char> TheAssumeThatUnknownVariablesAreClassesFlag{0};

KSArray* stringsOf(const char* const* texts, size_t count) {
  KSMutableArray* strings = KSMutableArray::class_()->arrayWithCapacity(uint32_t(count));
  for (size_t i = 0; i < count; i++) strings->addObject(KSString::class_()->stringWithCString(texts[i]));
  return strings;
}

void initialize(Class self, SEL) {
  if (self != &VLParser::_obrt_class) return;
  TheGrammar = ks::as<KSDictionary>(
      ks::rootFace(VLParser::class_()->parsedGrammarForString(KSString::class_()->stringWithCString(kGrammar)))
          ->copyWithZone(nullptr));
  id objectTypeNames[kSharedObjectTypeLists];
  for (uint32_t n = 0; n < kSharedObjectTypeLists; n++) {
    TheObjectTypeLists[n] = KSArray::class_()->alloc()->initWithObjects_count(objectTypeNames, n);
    if (n + 1 < kSharedObjectTypeLists) objectTypeNames[n] = str<"id">();
  }
  for (size_t i = 0; i < std::size(kTypeWords); i++) {
    KSString* text = KSString::class_()->stringWithCString(kTypeWords[i]);
    TheTypeWords[i] = {kTypeWords[i], uint32_t(strlen(kTypeWords[i])),
                       LXSNamedType::class_()->alloc()->initWithName(text)};
  }
}

void setAssumeThatUnknownVariablesAreClasses(Class, SEL, char flag) {
  TheAssumeThatUnknownVariablesAreClassesFlag.store(flag, std::memory_order_relaxed);
}
BOOL assumeThatUnknownVariablesAreClasses(Class, SEL) {
  return TheAssumeThatUnknownVariablesAreClassesFlag.load(std::memory_order_relaxed) ? YES : NO;
}

VLParser* init(VLParser* self, SEL) {
  self = ks::as<VLParser>(self->initWithGrammar(TheGrammar));
  if (!self) return self;
  self->modern = YES;
  self->setUnquotedStringStartCharacters_lowerCaseLetters_upperCaseLetters_digits(str<"_$">(), YES, YES, NO);
  self->setUnquotedStringCharacters_lowerCaseLetters_upperCaseLetters_digits(str<"_$">(), YES, YES, YES);
  self->setEnableIntegerParsing(YES);
  self->setEnableFloatParsing(YES);
  self->setMultipleCharacterSeparators(stringsOf(kSeparators, std::size(kSeparators)));
  self->setReservedWords(KSString::class_()->stringWithCString(kReservedWords));
  self->setPrioritizedOperators(stringsOf(kOperatorLevels, std::size(kOperatorLevels)));
  return self;
}

BOOL modern(VLParser* self, SEL) { return self->modern ? YES : NO; }
void setModern(VLParser* self, SEL, char flag) { self->modern = flag; }

// ---- Preludes and postludes

// Runs block; a parse error it raises is raised again with prelude
// (before the old reason), made only then.
template <class Block, class Text>
id withPrelude(Block block, Text prelude) {
  id value = nullptr;
  KS_DURING
    value = block();
  KS_HANDLER
    if (isParseError(localException)) lx::reraiseWithPrelude(localException, prelude());
    localException->raise();
  KS_ENDHANDLER
  return value;
}

// ---- Modules

// Items of an implementation or a category (methods OK) or of a block:
// ";" are skipped before an item in the former; the first place where
// nothing parses ends the list. The items are made into one immutable
// array at the end; a block's statement list takes them from the stack
// instead (parseStatements).
KSArray* parseArrayOfStatementsMethodsOK(VLParser* self, SEL, BOOL methodsOK) {
  HeldList<16> items;
  lx::parser::parseItemsInto(self, methodsOK, &items);
  return KSArray::class_()
      ->allocWithZone(lx::own::zone(self))
      ->initWithObjects_count(items.data(), items.size())
      ->autorelease();
}

KSArray* parseItems(VLParser* self, BOOL methodsOK) {
  return ks::send<KSArray*>(self, sel<"parseArrayOfStatementsMethodsOK:">(), methodsOK);
}

// What follows "@implementation Class (": the category's name, its items
// and "@end", parsed with the class and category in force.
VLCategory* parseCategoryBody(VLParser* self, KSString* className) {
  KSString* categoryName = lx::own::expectNonReservedWord(self);
  lx::own::expectSeparatorEqualTo(self, str<")">());
  // The setter autoreleases the old name, which so outlives the category.
  KSString* savedClass = lx::own::currentClassName(self);
  self->setCurrentClassName(className);
  self->setCurrentCategoryName(categoryName);
  KSArray* items = parseItems(self, YES);
  lx::own::expectSeparatorEqualTo(self, str<"@end">());
  self->setCurrentClassName(savedClass);
  self->setCurrentCategoryName(nullptr);
  VLStatements* list = allocNode<VLStatements>()->initWithArrayOfStatements(items)->autorelease();
  return allocNode<VLCategory>()->initWithClassName_categoryName_statements(className, categoryName, list)
      ->autorelease();
}

id parseObrtCategory(VLParser* self, SEL) {
  if (!lx::own::parseSeparatorEqualTo(self, str<"@implementation">())) return nullptr;
  KSString* className = lx::own::expectNonReservedWord(self);
  lx::own::expectSeparatorEqualTo(self, str<"(">());
  return parseCategoryBody(self, className);
}

// The run of declarations, each with its source.
KSArray* parseDeclarationRun(VLParser* self) {
  KSMutableArray* declarations = KSMutableArray::class_()->arrayWithCapacity(4);
  while (id declaration = ks::send<id>(self, sel<"parseDeclaration">())) declarations->addObject(declaration);
  return declarations;
}

id parseObrtInterface(VLParser* self, SEL) {
  if (!lx::own::parseSeparatorEqualTo(self, str<"@interface">())) return nullptr;
  KSString* name = lx::own::expectNonReservedWord(self);
  lx::own::expectSeparatorEqualTo(self, str<":">());
  KSString* superName = lx::own::expectNonReservedWord(self);
  self->setPrincipalClassName(name);
  self->setPrincipalSuperClassName(superName);
  self->setCurrentClassName(name);
  self->setCurrentSuperClassName(superName);
  self->setCurrentCategoryName(nullptr);
  KSArray* declarations = KSArray::class_()->array();
  if (lx::own::parseSeparatorEqualTo(self, str<"{">())) {
    declarations = parseDeclarationRun(self);
    lx::own::expectSeparatorEqualTo(self, str<"}">());
  }
  lx::own::expectSeparatorEqualTo(self, str<"@end">());
  return declarations;
}

// "@implementation" Name, then a category or the class's own items and
// "@end"; no "@implementation" at all raises.
// Answers the implementation's name.
KSString* expectObrtImplementationOrObrtCategory(VLParser* self, SEL, KSArray** statements, VLCategory** category) {
  if (!lx::own::parseSeparatorEqualTo(self, str<"@implementation">()))
    KSException::class_()->raise_format(KSGenericException, str<"Missing implementation.">());
  KSString* className = lx::own::expectNonReservedWord(self);
  if (lx::own::parseSeparatorEqualTo(self, str<"(">())) {
    *category = parseCategoryBody(self, className);
    return className;
  }
  *statements = parseItems(self, YES);
  lx::own::expectSeparatorEqualTo(self, str<"@end">());
  return className;
}

id parseModule(VLParser* self, SEL) {
  KSMutableArray* categories = KSMutableArray::class_()->arrayWithCapacity(2);
  while (id category = ks::send<id>(self, sel<"parseObrtCategory">())) categories->addObject(category);
  KSArray* declarations = nullptr;
  KSArray* methods = nullptr;
  if (KSArray* interface = ks::send<KSArray*>(self, sel<"parseObrtInterface">())) {
    declarations = interface;
    for (;;) {
      KSArray* statements = nullptr;
      VLCategory* category = nullptr;
      KSString* name =
          ks::send<KSString*>(self, sel<"expectObrtImplementation:orObrtCategory:">(), &statements, &category);
      if (category) {
        categories->addObject(category);
        continue;
      }
      if (!name->isEqualToString(self->principalClassName()))
        KSException::class_()->raise_format(KSGenericException,
                                            str<"Implementation Name (%@) does not match interface name (%@).">(),
                                            name, self->principalClassName());
      methods = statements;
      break;
    }
  } else {
    if (!self->principalClassName() || !self->principalSuperClassName())
      KSException::class_()->raise_format(KSGenericException, str<"Missing interface declaration.">());
    declarations = parseDeclarationRun(self);
    KSMutableArray* run = KSMutableArray::class_()->arrayWithCapacity(8);
    KSMutableDictionary* seen = KSMutableDictionary::class_()->dictionaryWithCapacity(8);
    while (id answer = lx::own::parse(self, str<"Method">())) {
      HeldAnswer held(taken(self, answer));
      id method = held.get();
      KSString* name = ks::send<KSString*>(method, sel<"name">());
      if (seen->objectForKey(name))
        KSException::class_()->raise_format(KSGenericException, str<"Duplicate method -- found \"%@\" more than once.">(),
                                            name);
      seen->setObject_forKey(method, name);
      run->addObject(method);
    }
    methods = run;
  }
  while (id category = ks::send<id>(self, sel<"parseObrtCategory">())) categories->addObject(category);
  return VLModule::class_()
      ->alloc()
      ->initWithDeclarations_methods_className_superClassName_categories(
          declarations, methods, self->principalClassName(), self->principalSuperClassName(), categories)
      ->autorelease();
}

// ---- Methods and functions

// A method's parse runs in a pool level of its own, so that what it
// autoreleased goes while its nodes are still in the cache, rather than
// all together when the module's pool goes, long after; what the tree
// keeps is retained by it. A raise leaves the level open for the
// enclosing one to close (ks::AutoreleasePool), the exception alive.
id parseMethod(VLParser* self, SEL) {
  id method = nullptr;
  {
    ks::AutoreleasePool pool;
    KSRange range = KSMakeRange(0, 0);
    method = taken(self, lx::own::parseUnit_sourceRange(self, str<"MethodInternal">(), &range));
    if (method && self->source_) lx::setSourceRange(ks::as<VLStatement>(method), self->source_, range);
  }
  return method ? lx::answerMade(self, method) : nullptr;
}

// The body of a method or function, taken back from the parser (+1): the
// parameters, self and super are objects in it, and its declarations end
// with it.
VLCompoundStatement* newBody(VLParser* self, KSArray* parameters) {
  lx::parser::BlockTypes types(self);
  for (uint32_t i = 0, n = parameters->count(); i < n; i++) types.enter(ks::as<KSString>(parameters->objectAtIndex(i)), objectType());
  types.enter(str<"self">(), objectType());
  types.enter(str<"super">(), objectType());
  HeldAnswer body(taken(self, lx::own::expect(self, str<"CompoundStatement">())));
  (void)ks::as<VLCompoundStatement>(body.get());
  types.restore();
  return ks::asUnchecked<VLCompoundStatement>(body.give());
}

KSString* typeName(LXSType* type) { return ks::rootFace(type)->description(); }

// The parameter types as the method keeps them (+1): a shared list when
// they are all objects, as the object type prints.
KSArray* newTypeNameList(VLParser* self, const IdList<4>& typeNames) {
  bool objects = typeNames.size() < kSharedObjectTypeLists && lx::own::zone(self) == KSDefaultMallocZone();
  for (uint32_t i = 0; i < typeNames.size() && objects; i++) objects = typeNames.data()[i] == str<"id">();
  if (objects) return TheObjectTypeLists[typeNames.size()]->retain();
  return KSArray::class_()->allocWithZone(lx::own::zone(self))->initWithObjects_count(typeNames.data(), typeNames.size());
}

// The name, parameters and their types wait on the stack and become the
// strings and immutable arrays the method keeps (JoinedName says why).
id parseObrtMethod(VLParser* self, SEL) {
  if (!lx::own::currentClassName(self) || !lx::own::parseSeparatorEqualTo(self, str<"-">())) return nullptr;
  JoinedName name;
  IdList<4> parameterNames, typeNames;
  withPrelude(
      [&]() -> id {
        lx::own::parseTypeCast(self);
        KSString* keyword = parseAnyWord(self);
        if (!keyword) keyword = lx::own::expectNonReservedWord(self);
        name.append(keyword);
        if (!lx::own::parseSeparatorEqualTo(self, str<":">())) return nullptr;
        for (;;) {
          name.append(str<":">());
          typeNames.push(typeName(ks::asUnchecked<LXSType>(lx::own::parseTypeCast(self))));
          parameterNames.push(lx::own::expectNonReservedWord(self));
          KSString* next = parseAnyWord(self);
          if (!next) return nullptr;
          name.append(next);
          lx::own::expectSeparatorEqualTo(self, str<":">());
        }
      },
      [&] { return ks::format("Parse Error in Method: '- %@':", name.name()); });
  lx::own::parseSeparatorEqualTo(self, str<";">());
  Owned<KSString> methodName(name.newName(lx::own::zone(self)));
  Owned<KSArray> parameters(KSArray::class_()->allocWithZone(lx::own::zone(self))->initWithObjects_count(
      parameterNames.data(), parameterNames.size()));
  Owned<KSArray> types(newTypeNameList(self, typeNames));
  Owned<VLCompoundStatement> body(ks::asUnchecked<VLCompoundStatement>(withPrelude(
      [&]() -> id { return newBody(self, parameters.get()); },
      [&] { return ks::format("Method: '- %@':", methodName.get()); })));
  return lx::answerMade(self, allocNode<VLMethod>()->initWithName_parameters_parameterTypes_body_inClass_category(
                                  methodName.get(), parameters.get(), types.get(), body.get(),
                                  lx::own::currentClassName(self), self->currentCategoryName()));
}

// "to" first in the list names the function moveTo:...; later keywords
// keep their case.
KSString* capitalizedFirst(KSString* keyword) {
  if (keyword->length() == 0) return keyword;
  return keyword->substringToIndex(1)->uppercaseString()->stringByAppendingString(keyword->substringFromIndex(1));
}

id parseModernFunction(VLParser* self, SEL) {
  if (!self->modern || !lx::own::parseReservedWordEqualTo(self, str<"function">())) return nullptr;
  KSString* functionName = lx::own::expectNonReservedWord(self);
  KSMutableString* name = KSMutableString::class_()->stringWithString(functionName);
  KSMutableArray* parameters = KSMutableArray::class_()->arrayWithCapacity(2);
  if (lx::own::parseSeparatorEqualTo(self, str<"(">()) && !lx::own::parseSeparatorEqualTo(self, str<")">())) {
    do {
      KSString* word = lx::own::expectNonReservedWord(self);
      KSString* keyword = str<"">();
      if (lx::own::parseSeparatorEqualTo(self, str<":=">())) {
        keyword = parameters->count() == 0 ? capitalizedFirst(word) : word;
        word = lx::own::parseNonReservedWord(self);
        if (!word)
          KSException::class_()->raise_format(KSParseErrorException,
                                              str<"Missing parameter name in function named: '%@'.">(), functionName);
      }
      name->appendString(keyword);
      name->appendString(str<":">());
      parameters->addObject(word);
    } while (lx::own::parseSeparatorEqualTo(self, str<",">()));
    lx::own::expectSeparatorEqualTo(self, str<")">());
  }
  Owned<VLCompoundStatement> body(ks::asUnchecked<VLCompoundStatement>(withPrelude(
      [&]() -> id { return newBody(self, parameters); }, [&] { return ks::format("Function %@ ()':", functionName); })));
  return allocNode<VLModernFunction>()->initWithName_parameters_body(name, parameters, body.get())->autorelease();
}

void reraiseWithPrelude(KSException* self, SEL, KSString* text) { lx::reraiseWithPrelude(self, text); }
void reraiseWithPostlude(KSException* self, SEL, KSString* text) { lx::reraiseWithPostlude(self, text); }

}  // namespace

namespace lx {

namespace parser {
void parseItemsInto(VLParser* self, BOOL methodsOK, HeldList<16>* items) {
  KS_DURING
    for (;;) {
      if (methodsOK)
        while (lx::own::parseSeparatorEqualTo(self, ks::str<";">())) {
        }
      id item = methodsOK ? lx::own::parse(self, ks::str<"Method">()) : nullptr;
      if (!item) item = lx::own::parse(self, ks::str<"Statement">());
      if (!item) break;
      items->push(taken(self, item));
    }
  KS_HANDLER
    if (methodsOK && !items->empty() && isParseError(localException))
      lx::reraiseWithPostlude(localException, ks::format("Last correctly parsed statement: '%@'", items->back()));
    localException->raise();
  KS_ENDHANDLER
}

LXSType* typeOfTypeWord(KSString* word) {
  const char* bytes;
  uint32_t count;
  if (!bytesOf(word, &bytes, &count)) {
    for (const TypeWord& entry : TheTypeWords)
      if (word->isEqualToString(ks::as<LXSNamedType>(entry.type)->name())) return entry.type;
    return nullptr;
  }
  for (const TypeWord& entry : TheTypeWords)
    if (sameBytes(entry.bytes, entry.length, bytes, count)) return entry.type;
  return nullptr;
}
bool assumesUnknownNamesAreClasses() { return TheAssumeThatUnknownVariablesAreClassesFlag.load(std::memory_order_relaxed); }
}  // namespace parser

void reraiseWithPrelude(KSException* exception, KSString* text) {
  KSException::class_()
      ->exceptionWithName_reason_userInfo(exception->name(), ks::format("%@\n%@", text, exception->reason()),
                                          exception->userInfo())
      ->raise();
  __builtin_unreachable();
}

void reraiseWithPostlude(KSException* exception, KSString* text) {
  KSException::class_()
      ->exceptionWithName_reason_userInfo(exception->name(), ks::format("%@\n%@", exception->reason(), text),
                                          exception->userInfo())
      ->raise();
  __builtin_unreachable();
}

}  // namespace lx

KS_REGISTER_CATEGORY(KSException, LXSReraising,
                     {ks::method<reraiseWithPrelude>("reraiseWithPrelude:"),
                      ks::method<reraiseWithPostlude>("reraiseWithPostlude:")},
                     {});

KS_CLASS_DEFINITION(VLParser, LXSParser);
KS_REGISTER_CLASS(VLParser,
                  {ks::method<init>("init"), ks::method<modern>("modern"), ks::method<setModern>("setModern:"),
                   ks::method<parseArrayOfStatementsMethodsOK>("parseArrayOfStatementsMethodsOK:"),
                   ks::method<parseObrtCategory>("parseObrtCategory"),
                   ks::method<parseObrtInterface>("parseObrtInterface"),
                   ks::method<expectObrtImplementationOrObrtCategory>("expectObrtImplementation:orObrtCategory:"),
                   ks::method<parseModule>("parseModule"), ks::method<parseModule>("parseObrtModule"),
                   ks::method<parseMethod>("parseMethod"), ks::method<parseObrtMethod>("parseObrtMethod"),
                   ks::method<parseModernFunction>("parseModernFunction")},
                  {ks::method<initialize>("initialize"),
                   ks::method<setAssumeThatUnknownVariablesAreClasses>("setAssumeThatUnknownVariablesAreClasses:"),
                   ks::method<assumeThatUnknownVariablesAreClasses>("assumeThatUnknownVariablesAreClasses")});

namespace {
using ks::parser::implementation;
// What each parse operation here can start with (KSParser.h).
const bool DeclaredStarts = ks::parser::declareActionStarts({
    {implementation<parseMethod>(), "MethodInternal"},
    {implementation<parseObrtMethod>(), "\"-\""},
    {implementation<parseModernFunction>(), "\"function\""},
});
}  // namespace
