// The methods of OVQualifierParser and the format entry point. The grammar
// dictionary is made once per process and never changes; the one shared
// parser is used only under _OVQualifierLock once that exists, and is
// thrown away after any failed parse, so a parse never starts from the
// state a failure left.
#include "ovcontrol/OVQualifierParser.h"

#include <atomic>
#include <cstring>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/objects/KSSpinLock.h"
#include "keelson/os/KSHeldLock.h"
#include "keelson/os/KSLock.h"
#include "keelson/os/KSNotificationCenter.h"
#include "keelson/os/KSThread.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVNull.h"
#include "ovcontrol/OVAndQualifier.h"
#include "ovcontrol/OVFormatArgument.h"
#include "ovcontrol/OVKeyComparisonQualifier.h"
#include "ovcontrol/OVKeyValueQualifier.h"
#include "ovcontrol/OVNotQualifier.h"
#include "ovcontrol/OVQualifier.h"
#include "ovcontrol/OVQualifierCasts.h"
#include "ovcontrol/OVQualifierVariable.h"

extern "C" {
id _OVQualifierLock = nil;
}

namespace {

using ks::sel;

// The units, in the order of the grammar text; a name that is no unit is
// a parse method.
constexpr const char kGrammar[] =
    "CastedValueExpression = parseCastedValueExpression;\n"
    "PrimValueExpression = parseVariable | parseQuotedString | parseMyNumber | '-' parseNegNumber | parseArgument | "
    "parseNil;\n"
    "ValueExpression = PrimValueExpression | CastedValueExpression;\n"
    "RelOpExpression = parseRelOpExpression;\n"
    "NotExpression = parseNotExpression;\n"
    "ParenExpression = '(' Qualifier ')';\n"
    "Expression = ParenExpression | NotExpression | RelOpExpression;\n"
    "Qualifier = parseLogicalExpression;\n";

std::atomic<KSDictionary*> sharedGrammar{nullptr};

KSDictionary* qualifierGrammar() {
  KSDictionary* grammar = sharedGrammar.load(std::memory_order_acquire);
  if (grammar) return grammar;
  KSDictionary* made = KSParser::class_()
                           ->parsedGrammarForString(KSString::class_()->stringWithCString(kGrammar))
                           ->copyWithZone(nullptr);
  // Two threads may both make one; the first published stays for good.
  if (sharedGrammar.compare_exchange_strong(grammar, made, std::memory_order_acq_rel)) return made;
  made->release();
  return grammar;
}

// The parser every format call uses; see the file comment.
OVQualifierParser* sharedParser = nullptr;

// ---- Set-up

OVQualifierParser* init(OVQualifierParser* self, SEL) {
  self = ks::as<OVQualifierParser>(self->initWithGrammar(qualifierGrammar()));
  if (!self) return self;
  // Words start with a letter, "%", "." or "$" and take in ".", "_", ":"
  // and "@": key paths, variables and directives are single words.
  self->setUnquotedStringStartCharacters_lowerCaseLetters_upperCaseLetters_digits(ks::str<"%.$">(), YES, YES, NO);
  self->setUnquotedStringCharacters_lowerCaseLetters_upperCaseLetters_digits(ks::str<"._:@">(), YES, YES, YES);
  self->setMonoCharacterSeparatorCharacters_usualPunctuation(nullptr, YES);
  self->setMultipleCharacterSeparators(KSArray::class_()->arrayWithObjects(
      ks::str<"==">(), ks::str<">=">(), ks::str<"<=">(), ks::str<"<>">(), ks::str<"!=">()));
  self->setQuotingWithSingleQuote_double(YES, YES);
  self->setEnableIntegerParsing(YES);
  self->setEnableFloatParsing(YES);
  return self;
}

void dealloc(OVQualifierParser* self, SEL) {
  if (self->_enumerator) self->_enumerator->release();
  ks::sendSuper<void>(&OVQualifierParser::_obrt_class, self, sel<"dealloc">());
}

void setArgArray(OVQualifierParser* self, SEL, KSArray* arguments) {
  self->_argList = KSArgList{nullptr, 0};
  if (self->_enumerator) self->_enumerator->release();
  self->_enumerator = nullptr;
  if (!arguments) return;
  KSArray* copy = arguments->copy();
  self->_enumerator = copy->objectEnumerator()->retain();  // the enumerator keeps the copy
  copy->release();
}

void setArgList(OVQualifierParser* self, SEL, KSArgList arguments) {
  if (self->_enumerator) self->_enumerator->release();
  self->_enumerator = nullptr;
  self->_argList = arguments;
}

// A list slot is taken by the directives that read one, even when it holds
// a value of another kind, so the directives after it keep their slots.
id nextArg(OVQualifierParser* self, SEL, unichar letter) {
  if (self->_enumerator) return self->_enumerator->nextObject();
  if (letter == 0 || letter > 127 || !strchr("@Adfs", static_cast<char>(letter))) return nil;
  if (self->_argList.count == 0) return nil;
  ks::ArgReader arg{self->_argList.args[0]};
  self->_argList.args++;
  self->_argList.count--;
  switch (letter) {
    case '@':
      if (!arg.isObject()) return nil;
      if (id object = arg.object()) return object;
      return OVNull::class_()->null();
    case 'A': return arg.isObject() ? arg.object() : nil;
    case 'd':
    case 'f': return ov::numberForFormatDirective(arg, letter);
    case 's': {
      if (arg.code() != '*') return nil;
      const char* text = arg.as<const char*>();
      return text ? KSString::class_()->stringWithCString(text) : nil;
    }
    default: return nil;
  }
}

// ---- Words

// The coming token when it is an unquoted word whose length is at most
// most (or exactly most, with exact set) and which equals word ignoring case.
bool comingWordIs(OVQualifierParser* self, const char* word, uint32_t most, bool exact) {
  KSString* token = self->peekTokenWithMask(KSUnquotedStringToken);
  if (!token) return false;
  uint32_t length = token->length();
  if (length > most || (exact && length != most)) return false;
  return token->caseInsensitiveCompare(KSString::class_()->stringWithCString(word)) == KSOrderedSame;
}

// ---- Logical expressions

int parseLogicalOp(OVQualifierParser* self, SEL) {
  int op = comingWordIs(self, "and", 3, false) ? 1 : comingWordIs(self, "or", 3, false) ? 2 : 0;
  if (op) self->nextToken();
  return op;
}

OVQualifier* qualifierForLogicalOp(OVQualifierParser*, SEL, int op, KSArray* qualifiers) {
  if (op == 1) return OVAndQualifier::class_()->alloc()->initWithQualifierArray(qualifiers)->autorelease();
  if (op == 2) return OVOrQualifier::class_()->alloc()->initWithQualifierArray(qualifiers)->autorelease();
  return nullptr;
}

// A run of one operator gathers its operands into one list; where the
// operator changes, the last operand and the rest of the text nest.
OVQualifier* parseLogicalExpressionWith(OVQualifierParser* self, SEL, OVQualifier* first, int op) {
  KSMutableArray* list = nullptr;
  if (first) list = KSMutableArray::class_()->arrayWithObject(first);
  auto* q = ks::as<OVQualifier>(self->expect(ks::str<"Expression">()));
  while (int o = self->parseLogicalOp()) {
    if (op == 0) {
      list = KSMutableArray::class_()->arrayWithCapacity(4);
      op = o;
    }
    if (o == op) {
      list->addObject(q);
      q = ks::as<OVQualifier>(self->expect(ks::str<"Expression">()));
    } else {
      q = self->parseLogicalExpression_logicalOp(q, o);
    }
  }
  if (!list) return q;
  list->addObject(q);
  return self->qualifierForLogicalOp_qualifierArray(op, list);
}

OVQualifier* parseLogicalExpression(OVQualifierParser* self, SEL) {
  return self->parseLogicalExpression_logicalOp(nullptr, 0);
}

OVQualifier* parseNotExpression(OVQualifierParser* self, SEL) {
  if (!comingWordIs(self, "not", 3, true)) return nullptr;
  self->nextToken();
  auto* inner = ks::as<OVQualifier>(self->expect(ks::str<"Expression">()));
  return OVNotQualifier::class_()->alloc()->initWithQualifier(inner)->autorelease();
}

// ---- Relational expressions

SEL expectSelector(OVQualifierParser* self, SEL) {
  KSString* text = self->parseSeparator();
  if (!text) text = self->parseUnquotedString();
  if (!text) self->parseError(ks::str<"selector string expected">());
  SEL op = OVQualifier::class_()->operatorSelectorForString(text);
  if (!op) self->parseError(ks::str<"%@ does not map to selector">(), text);
  return op;
}

OVQualifier* parseRelOpExpression(OVQualifierParser* self, SEL) {
  id key = self->parseArgument();
  if (!key) key = self->parseString();
  // A directive standing for the key must give a string.
  if (!key || !ks::rootFace(key)->isKindOfClass(KSString::class_())) self->parseError(ks::str<"expected key">());
  SEL op = self->expectSelector();
  if (id value = self->parse(ks::str<"ValueExpression">())) {
    return OVKeyValueQualifier::class_()
        ->alloc()
        ->initWithKey_operatorSelector_value(ks::as<KSString>(key), op, value)
        ->autorelease();
  }
  if (KSString* rightKey = self->parseUnquotedString()) {
    return OVKeyComparisonQualifier::class_()
        ->alloc()
        ->initWithLeftKey_operatorSelector_rightKey(ks::as<KSString>(key), op, rightKey)
        ->autorelease();
  }
  self->parseError(ks::str<"relational operator expressions must be key/value or key/key pairs">());
}

// ---- Values

id parseVariable(OVQualifierParser* self, SEL) {
  KSString* word = self->peekTokenWithMask(KSUnquotedStringToken);
  if (!word || word->length() == 0 || word->characterAtIndex(0) != '$') return nil;
  self->nextToken();
  return OVQualifierVariable::class_()->alloc()->initWithString(word)->autorelease();
}

// Every numeric literal, integer or not, becomes a double-valued number.
id parseMyNumber(OVQualifierParser* self, SEL) {
  KSString* text = self->parseNumber();
  return text ? KSNumber::class_()->numberWithDouble(text->doubleValue()) : nil;
}

id parseNegNumber(OVQualifierParser* self, SEL) {
  KSString* text = self->parseNumber();
  return text ? KSNumber::class_()->numberWithDouble(-text->doubleValue()) : nil;
}

id parseArgument(OVQualifierParser* self, SEL) {
  KSString* word = self->peekTokenWithMask(KSUnquotedStringToken);
  if (!word || word->length() == 0 || word->characterAtIndex(0) != '%') return nil;
  self->nextToken();
  return self->nextArg(word->length() > 1 ? word->characterAtIndex(1) : 0);
}

id parseNil(OVQualifierParser* self, SEL) {
  if (!comingWordIs(self, "nil", 3, true)) return nil;
  self->nextToken();
  return OVNull::class_()->null();
}

// (ClassName)'text': an instance made by initWithString:, of a class that
// casts may use only (text from outside must not make arbitrary objects).
id parseCastedValueExpression(OVQualifierParser* self, SEL) {
  if (!self->parseSeparatorEqualTo(ks::str<"(">())) return nil;
  KSString* name = self->parseUnquotedString();
  if (!name) self->parseError(ks::str<"expected class name">());
  self->expectSeparatorEqualTo(ks::str<")">());
  Class cls = KSClassFromString(name);
  if (!cls) self->parseError(ks::str<"Class %@ is not in memory">(), name);
  if (!ov::isCastableClass(cls)) self->parseError(ks::str<"Class %@ may not be used in a cast">(), name);
  auto* castClass = ks::asClass<KSObject>(cls);
  if (!castClass->instancesRespondToSelector(sel<"initWithString:">()))
    self->parseError(ks::str<"Class %@ does not respond to initWithString:">(), name);
  KSString* text = self->parseQuotedString();
  if (!text) self->parseError(ks::str<"Quoted string value expected after cast to class %@">(), name);
  id made = ks::send<id>(castClass->alloc(), sel<"initWithString:">(), text);
  return made ? ks::rootFace(made)->autorelease() : nil;
}

// ---- The lock and the class side

void makeLock(Class self, SEL, KSNotification*) {
  static const bool made = [self] {
    __atomic_store_n(&_OVQualifierLock, static_cast<id>(KSLock::class_()->new_()), __ATOMIC_RELEASE);
    KSNotificationCenter::class_()->defaultCenter()->removeObserver_name_object(
        ks::classAsObject(self), KSWillBecomeMultiThreadedNotification, nil);
    return true;
  }();
  (void)made;
}

void initialize(Class self, SEL) {
  if (self != OVQualifierParser::class_()) return;
  if (ks::isMultiThreaded()) {
    makeLock(self, nullptr, nullptr);
    return;
  }
  KSNotificationCenter::class_()->defaultCenter()->addObserver_selector_name_object(
      ks::classAsObject(self), sel<"_ovQualifierLockNowMultiThreaded:">(), KSWillBecomeMultiThreadedNotification, nil);
}

void registerCastableClass(Class, SEL, Class cls) { ov::registerCastableClass(cls); }
BOOL isCastableClass(Class, SEL, Class cls) { return ov::isCastableClass(cls) ? YES : NO; }

}  // namespace

OVQualifier* qualifierWithFormatAndArgs(KSString* format, const KSArgList* list, KSArray* arguments) {
  if (!format || format->length() == 0) return nullptr;
  // The class's +initialize decides whether the lock exists.
  Class parserClass = OVQualifierParser::class_();
  ks::send<id>(ks::classAsObject(parserClass), sel<"self">());
  KSAutoreleasePool* pool = KSAutoreleasePool::class_()->alloc()->init();
  OVQualifier* result = nullptr;
  {
    ks::HeldLock held(__atomic_load_n(&_OVQualifierLock, __ATOMIC_ACQUIRE));
    if (!sharedParser) sharedParser = ks::asClass<OVQualifierParser>(parserClass)->alloc()->init();
    OVQualifierParser* parser = sharedParser;
    parser->setString(format);
    if (arguments)
      parser->setArgArray(arguments);
    else
      parser->setArgList(list ? *list : KSArgList{nullptr, 0});
    KS_DURING
      result = ks::as<OVQualifier>(parser->expect(ks::str<"Qualifier">()))->retain();
      parser->expectEndOfInput();
    KS_HANDLER
      if (result) result->release();
      sharedParser = nullptr;
      parser->release();
      held.unlock();
      localException->retain();
      pool->release();
      localException->autorelease();
      localException->raise();
    KS_ENDHANDLER
    // Neither the list nor the array outlives the call.
    parser->setArgArray(nullptr);
  }
  pool->release();
  return result->autorelease();
}

KS_CLASS_DEFINITION(OVQualifierParser, KSParser);
KS_REGISTER_CLASS(OVQualifierParser,
                  {
                      ks::method<init>("init"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<setArgArray>("setArgArray:"),
                      ks::method<setArgList>("setArgList:"),
                      ks::method<nextArg>("nextArg:"),
                      ks::method<parseLogicalExpression>("parseLogicalExpression"),
                      ks::method<parseLogicalExpressionWith>("parseLogicalExpression:logicalOp:"),
                      ks::method<parseLogicalOp>("parseLogicalOp"),
                      ks::method<qualifierForLogicalOp>("qualifierForLogicalOp:qualifierArray:"),
                      ks::method<parseNotExpression>("parseNotExpression"),
                      ks::method<parseRelOpExpression>("parseRelOpExpression"),
                      ks::method<expectSelector>("expectSelector"),
                      ks::method<parseVariable>("parseVariable"),
                      ks::method<parseMyNumber>("parseMyNumber"),
                      ks::method<parseNegNumber>("parseNegNumber"),
                      ks::method<parseArgument>("parseArgument"),
                      ks::method<parseNil>("parseNil"),
                      ks::method<parseCastedValueExpression>("parseCastedValueExpression"),
                  },
                  {
                      ks::method<initialize>("initialize"),
                      ks::method<makeLock>("_ovQualifierLockNowMultiThreaded:"),
                      ks::method<registerCastableClass>("registerCastableClass:"),
                      ks::method<isCastableClass>("isCastableClass:"),
                  });
