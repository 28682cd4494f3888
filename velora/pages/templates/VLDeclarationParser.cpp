// The methods of VLDeclarationParser. Errors travel out of the nested
// rules as exceptions; each rule they pass adds its context line to the
// error stack, and declarationsWithString: turns the stack into the one
// message the format promises (logError). The reasons of the inner
// exceptions are not part of it.
#include "velora/pages/templates/VLDeclarationParser.h"

#include <cstdint>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSLogFormat.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSLock.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"
#include "keelson/text/KSString.h"
#include "velora/pages/elements/VLAssociation.h"
#include "velora/pages/templates/VLDeclaration.h"

namespace {

using ks::sel;
using ks::str;
using Parser = VLDeclarationParser;

// Both String rules are kept: the second changes nothing, and the text is
// the format's own.
constexpr const char kGrammar[] =
    " Declarations = parseDeclarations; Declaration = parseDeclaration; Expression = Key | Literal; Key = parseKey; "
    "Literal\t= KSString | Dictionary | Array | Data | Boolean | Number | String; KSString = parseKSString; String = "
    "parseQuotedString; Token =\tparseToken; Array = parseArray;Dictionary = parseDictionary; Boolean = parseBoolean; "
    "Number = parseNumber; String\t= parseQuotedString; Data = parseData;";

constexpr uint32_t kTokenMask = KSUnquotedStringToken | KSIntegerToken | KSFloatToken;          // 28
constexpr uint32_t kAttributeNameMask = KSQuotedStringToken | KSUnquotedStringToken;              // 6

// Made by +initialize; the grammar is made under it by the first parser.
KSRecursiveLock* grammarLock = nullptr;
KSDictionary* sharedGrammar = nullptr;

// Adds a context line and raises; the stack, not the reason, makes the message.
[[noreturn]] void fail(Parser* self, KSString* context) {
  self->_errorStack->addObject(context);
  self->parseError(str<"%@">(), context);
}

void push(Parser* self, KSString* context) { self->_errorStack->addObject(context); }

KSString* monochar(char c) { return KSString::class_()->stringWithCString_length(&c, 1); }

VLAssociation* constant(id value) { return VLAssociation::class_()->associationWithValue(value); }

// Binding values are turned into numbers by their integer part, read as a
// signed 32-bit value: a larger one would come out as some other number,
// so it is refused while the pending token still shows it.
void refuseTooLarge(Parser* self, KSString* token) {
  uint64_t value = 0;
  for (uint32_t i = 0, n = token->length(); i < n; i++) {
    unichar c = token->characterAtIndex(i);
    if (c == '.') break;
    value = value * 10 + (c - '0');
    if (value > INT32_MAX) self->parseError(str<"Number %@ is larger than 2147483647">(), token);
  }
}

VLAssociation* numberAssociation(KSString* token) {
  return constant(KSNumber::class_()->_sharedUnsignedInt(static_cast<uint32_t>(token->intValue())));
}

// ---- Set-up

void initialize(Class, SEL) {
  if (!grammarLock) grammarLock = KSRecursiveLock::class_()->alloc()->init();
}

Parser* initWithGrammarFromString(Parser* self, SEL, KSDictionary* grammar, KSString* text) {
  self = ks::as<Parser>(self->initWithGrammar(grammar));
  if (!self) return self;
  self->setUnquotedStringStartCharacters_lowerCaseLetters_upperCaseLetters_digits(str<"?_/^">(), YES, YES, YES);
  self->setUnquotedStringCharacters_lowerCaseLetters_upperCaseLetters_digits(str<"_/$.@">(), YES, YES, YES);
  self->setMonoCharacterSeparatorCharacters_usualPunctuation(nullptr, YES);
  self->setQuotingWithSingleQuote_double(NO, YES);
  self->setEnableIntegerParsing(YES);
  self->setEnableFloatParsing(YES);
  self->setString(text);
  self->_errorStack = KSMutableArray::class_()->alloc()->initWithCapacity(4);
  return self;
}

Parser* initWithString(Parser* self, SEL, KSString* text) {
  grammarLock->lock();
  if (!sharedGrammar) {
    KS_DURING
      KSString* text = KSString::class_()->stringWithCString(kGrammar);
      sharedGrammar = ks::asClass<Parser>(self->isa)->parsedGrammarForString(text)->copy();
    KS_HANDLER
      grammarLock->unlock();
      localException->raise();
    KS_ENDHANDLER
  }
  KSDictionary* grammar = sharedGrammar;
  grammarLock->unlock();
  return self->initWithGrammar_fromString(grammar, text);
}

void dealloc(Parser* self, SEL) {
  KSRelease(self->_errorStack);
  ks::sendSuper<void>(&Parser::_obrt_class, self, sel<"dealloc">());
}

// ---- Messages

KSString* descriptionForElement(Parser* self, SEL, id element) {
  if (!ks::rootFace(element)->respondsToSelector(sel<"dynamicChildren">())) return ks::rootFace(element)->description();
  KSMutableString* text = KSMutableString::class_()->stringWithString(ks::rootFace(element)->description());
  KSArray* children = ks::send<KSArray*>(element, sel<"dynamicChildren">());
  for (uint32_t i = 0; i < children->count(); i++)
    text->appendFormat(str<"\n    %@">(), self->descriptionForElement(children->objectAtIndex(i)));
  return text;
}

KSString* makeNewString(Parser* self, SEL) {
  if (!self->_tokenBufferReady || self->_tokenType == KSEndOfInputToken) return KSString::class_()->alloc()->init();
  bool inInput = self->_tokenInputPos != ks::parser::kTokenInBuffer;
  bool narrow = inInput ? self->_inputIsASCII : self->_tokenIsASCII;
  const void* start = inInput ? self->_input : self->_tokenBuffer;
  uint32_t offset = inInput ? self->_tokenInputPos : 0;
  if (narrow)
    return KSString::class_()->alloc()->initWithCString_length(static_cast<const char*>(start) + offset,
                                                              self->_tokenCount);
  return KSString::class_()->alloc()->initWithCharacters_length(static_cast<const unichar*>(start) + offset,
                                                               self->_tokenCount);
}

KSString* logError(Parser* self, SEL) {
  KSMutableString* message = KSMutableString::class_()->stringWithCapacity(128);
  for (uint32_t i = self->_errorStack->count(); i-- > 0;)
    message->appendFormat(str<"%@\n">(), self->_errorStack->objectAtIndex(i));
  message->appendFormat(str<"Line #: %d\n">(), static_cast<int>(self->_inputLine));
  KSString* token = self->makeNewString();
  message->appendFormat(str<"Next token: '%@'\n">(), token);
  token->release();
  self->_errorStack->removeAllObjects();
  return message;
}

// ---- Tokens

BOOL isNumber(Parser*, SEL, KSString* text) {
  uint32_t n = text->length();
  if (n == 0) return NO;
  bool dot = false;
  for (uint32_t i = 0; i < n; i++) {
    unichar c = text->characterAtIndex(i);
    if (c == '.' && !dot) dot = true;
    else if (c < '0' || c > '9') return NO;
  }
  return YES;
}

BOOL parseMonochar(Parser* self, SEL, char c) { return self->parseSeparatorEqualTo(monochar(c)) != nil; }

void expectMonochar(Parser* self, SEL, char c) {
  if (!self->parseMonochar(c)) self->parseError(str<"%c expected">(), c);
}

KSArray* parseArrayOfWith(Parser* self, SEL, KSString* unit, char open, char separator, char close) {
  if (!self->parseMonochar(open)) return nil;
  KSArray* values = self->parseSuite_separator_allowOmitLastSeparator(unit, monochar(separator), YES);
  if (!self->parseMonochar(close)) return nil;
  return values;
}

KSArray* parseArrayOf(Parser* self, SEL, KSString* unit) { return self->parseArrayOf___(unit, '(', ',', ')'); }

KSString* parseToken(Parser* self, SEL) { return self->parseTokenWithMask(kTokenMask); }
KSString* peekToken(Parser* self, SEL) { return self->peekTokenWithMask(kTokenMask); }
KSString* parseKeyword(Parser* self, SEL, KSString* word) {
  return self->parseTokenEqualTo_mask(word, KSUnquotedStringToken);
}

// A hexadecimal run that begins with a digit would otherwise be scanned as
// a number, which the data literal does not take: inside "<...>" every
// token is a word.
KSMutableData* parseData(Parser* self, SEL) {
  KSTokenizationParameters* t = self->_tokenizationParameters;
  uint8_t integers = t->integerParsing, floats = t->floatParsing;
  t->integerParsing = t->floatParsing = 0;
  KSMutableData* data = nil;
  KS_DURING
    data = ks::sendSuper<KSMutableData*>(&Parser::_obrt_class, self, sel<"parseData">());
  KS_HANDLER
    t->integerParsing = integers;
    t->floatParsing = floats;
    localException->raise();
  KS_ENDHANDLER
  t->integerParsing = integers;
  t->floatParsing = floats;
  return data;
}

// ---- Units

id parseKey(Parser* self, SEL) {
  KSString* token = self->peekToken();
  if (!token) return nil;
  if (self->isNumber(token)) refuseTooLarge(self, token);
  self->nextToken();
  if (self->isNumber(token)) return numberAssociation(token);
  if (token->isEqualToString(str<"YES">())) return constant(KSNumber::class_()->_sharedUnsignedInt(1));
  if (token->isEqualToString(str<"NO">())) return constant(nil);
  return VLAssociation::class_()->associationWithKeyPath(token);
}

id parseBoolean(Parser* self, SEL) {
  if (self->parseKeyword(str<"YES">())) return constant(KSNumber::class_()->_sharedUnsignedInt(1));
  if (self->parseKeyword(str<"NO">())) return constant(nil);
  return nil;
}

id parseNumber(Parser* self, SEL) {
  KSString* token = self->peekToken();
  if (!token) return nil;
  bool number = self->isNumber(token);
  if (number) refuseTooLarge(self, token);
  self->nextToken();
  return number ? numberAssociation(token) : nil;
}

id parseQuotedString(Parser* self, SEL) {
  KSString* text = ks::sendSuper<KSString*>(&Parser::_obrt_class, self, sel<"parseQuotedString">());
  return text ? constant(text) : nil;
}

id parseKSString(Parser* self, SEL) {
  if (!self->parseMonochar('@')) return nil;
  KSString* text = ks::sendSuper<KSString*>(&Parser::_obrt_class, self, sel<"parseQuotedString">());
  if (!text) self->parseError(str<"Quoted string expected after '@'">());
  return constant(text);
}

KSArray* parseArray(Parser* self, SEL) { return self->parseArrayOf(str<"Expression">()); }

KSString* parseAttributeName(Parser* self, SEL) { return self->parseTokenWithMask(kAttributeNameMask); }

// One binding as a one-entry dictionary; nil when no name comes. A name
// without "=" ends the bindings where their "}" should be, also when one
// follows: "{ v }" would otherwise drop the binding without a word.
KSDictionary* parseKeyValuePair(Parser* self, SEL) {
  KSString* name = self->parseAttributeName();
  if (!name) return nil;
  if (!self->parseMonochar('=')) fail(self, str<"Missing '}'">());
  id value = nil;
  KS_DURING
    value = self->expect(str<"Expression">());
  KS_HANDLER
    push(self, ks::format("Error while parsing property: '%@'", name));
    localException->raise();
  KS_ENDHANDLER
  return KSDictionary::class_()->dictionaryWithObject_forKey(value, name);
}

KSDictionary* parseDictionary(Parser* self, SEL) {
  if (!self->parseMonochar('{')) return nil;
  KSMutableDictionary* bindings = KSMutableDictionary::class_()->dictionaryWithCapacity(8);
  while (KSDictionary* pair = self->parseKeyValuePair()) {
    KSString* name = ks::as<KSString>(pair->allKeys()->objectAtIndex(0));
    if (bindings->objectForKey(name)) {
      KSString* reason = ks::format("Duplicate definition of attribute \"%@\"", name);
      push(self, reason);
      ks::raiseReason(KSParseErrorException, reason);
    }
    bindings->addEntriesFromDictionary(pair);
    if (!self->parseMonochar(';')) break;
  }
  if (!self->parseMonochar('}')) fail(self, str<"Missing '}'">());
  return bindings;
}

id parseDeclaration(Parser* self, SEL) {
  KSString* name = self->parseToken();
  if (!name) return nil;
  if (!self->parseMonochar(':')) fail(self, ks::format("Missing ':' in declaration with name '%@'", name));
  KSString* type = nil;
  KSDictionary* bindings = nil;
  KS_DURING
    type = ks::as<KSString>(self->expect(str<"Token">()));
  KS_HANDLER
    push(self, ks::format("Missing control name in declaration with name '%@'", name));
    localException->raise();
  KS_ENDHANDLER
  KS_DURING
    bindings = ks::as<KSDictionary>(self->expect(str<"Dictionary">()));
  KS_HANDLER
    push(self, ks::format("Error while parsing property for declaration with name '%@'", name));
    localException->raise();
  KS_ENDHANDLER
  return VLDeclaration::class_()->alloc()->initWithName_type_associations(name, type, bindings)->autorelease();
}

KSDictionary* parseDeclarations(Parser* self, SEL) {
  KSMutableDictionary* declarations = KSMutableDictionary::class_()->dictionaryWithCapacity(16);
  KSString* last = nil;
  KS_DURING
    while (VLDeclaration* declaration = ks::as<VLDeclaration>(self->parse(str<"Declaration">()))) {
      declarations->setObject_forKey(declaration, declaration->name());
      last = declaration->name();
      KS_DURING
        self->parseMonochar(';');
      KS_HANDLER
        push(self, ks::format("Missing ';' for declaration with name '%@'", last));
        localException->raise();
      KS_ENDHANDLER
    }
  KS_HANDLER
    KSString* context =
        last ? ks::format("Last correctly parsed declaration: '%@'", last) : str<"First declaration is incorrect">();
    push(self, context);
    ks::raiseReason(KSParseErrorException, context);
  KS_ENDHANDLER
  return declarations;
}

KSDictionary* declarationsWithString(Parser* self, SEL, KSString*) {
  KSDictionary* declarations = nil;
  KS_DURING
    declarations = ks::as<KSDictionary>(self->parse(str<"Declarations">()));
    self->expectEndOfInput();
  KS_HANDLER
    ks::raiseReason(KSParseErrorException, self->logError());
  KS_ENDHANDLER
  return declarations;
}

// ---- Class side

KSDictionary* classDeclarationsWithString(Class self, SEL, KSString* text) {
  if (!text) return nil;
  Parser* parser = ks::asClass<Parser>(self)->alloc()->initWithString(text);
  KSDictionary* declarations = nil;
  KS_DURING
    declarations = parser->declarationsWithString(text);
  KS_HANDLER
    parser->release();
    localException->raise();
  KS_ENDHANDLER
  parser->release();
  return declarations;
}

KSDictionary* declarationsWithContentsOfFile(Class self, SEL, KSString* path) {
  KSString* text = KSString::class_()->stringWithContentsOfFile(path);
  if (!text) return nil;
  KSDictionary* declarations = nil;
  KS_DURING
    declarations = ks::asClass<Parser>(self)->declarationsWithString(text);
  KS_HANDLER
    ks::raise(KSParseErrorException, "Exception parsing declaration file '%@'", path);
  KS_ENDHANDLER
  return declarations;
}

}  // namespace

KS_CLASS_DEFINITION(VLDeclarationParser, KSParser);
KS_REGISTER_CLASS(VLDeclarationParser,
                  {
                      ks::method<dealloc>("dealloc"),
                      ks::method<descriptionForElement>("descriptionForElement:"),
                      ks::method<initWithGrammarFromString>("initWithGrammar:fromString:"),
                      ks::method<makeNewString>("makeNewString"),
                      ks::method<logError>("logError"),
                      ks::method<isNumber>("isNumber:"),
                      ks::method<parseMonochar>("parseMonochar:"),
                      ks::method<expectMonochar>("expectMonochar:"),
                      ks::method<parseArrayOfWith>("parseArrayOf::::"),
                      ks::method<parseArrayOf>("parseArrayOf:"),
                      ks::method<parseToken>("parseToken"),
                      ks::method<peekToken>("peekToken"),
                      ks::method<parseKeyword>("parseKeyword:"),
                      ks::method<declarationsWithString>("declarationsWithString:"),
                      ks::method<initWithString>("initWithString:"),
                      ks::method<parseDeclarations>("parseDeclarations"),
                      ks::method<parseArray>("parseArray"),
                      ks::method<parseKey>("parseKey"),
                      ks::method<parseBoolean>("parseBoolean"),
                      ks::method<parseAttributeName>("parseAttributeName"),
                      ks::method<parseKeyValuePair>("parseKeyValuePair"),
                      ks::method<parseDictionary>("parseDictionary"),
                      ks::method<parseNumber>("parseNumber"),
                      ks::method<parseQuotedString>("parseQuotedString"),
                      ks::method<parseKSString>("parseKSString"),
                      ks::method<parseDeclaration>("parseDeclaration"),
                      ks::method<parseData>("parseData"),
                  },
                  {
                      ks::method<initialize>("initialize"),
                      ks::method<declarationsWithContentsOfFile>("declarationsWithContentsOfFile:"),
                      ks::method<classDeclarationsWithString>("declarationsWithString:"),
                  });
