// KSParser, a configurable tokenizer joined to a grammar-driven
// recursive-descent engine; the property-list reader and the parsers of
// other libraries subclass it and read its instance variables directly.
// While a text is set, _input holds a private zero-terminated copy of it
// (8-bit with 7 more zeros past that one, so that a word can be read at any
// character), _inputPos never passes that zero, and the unit stack names the grammar
// units being parsed, outermost first, never deeper than kMostUnitNesting.
//
//   KSParser* p = KSParser::class_()->alloc()->initWithGrammar(grammar);
//   p->setString(text);
//   id value = p->expect(ks::str<"xObject">());   // raises KSParseErrorException
#pragma once

#include <initializer_list>

#include "keelson/objects/KSObject.h"
#include "runtime/ks_arglist.h"

struct KSArray;
struct KSDictionary;
struct KSHashTable;
struct KSMutableData;
struct KSParserCaches;
struct _KSParserStrings;

extern "C" {
// The name of every parse error.
extern KSString* const KSParseErrorException;
}

// Token types; the token operations take masks that or them together.
enum : uint8_t {
  KSEndOfInputToken = 1,
  KSQuotedStringToken = 2,
  KSUnquotedStringToken = 4,
  KSIntegerToken = 8,
  KSFloatToken = 16,
  KSSeparatorToken = 32,
  KSOtherCharacterToken = 128,
};

// Character classes and switches of one parser. A set holds character c
// (0 to 255) when bit c % 32 of word c / 32 is set.
struct KSTokenizationParameters {
  uint32_t unquotedStart[8];
  uint32_t unquotedContinue[8];
  uint32_t separators[8];
  uint32_t multiSeparatorFirst[8];
  uint32_t multiSeparatorSecond[8];
  // Zero-terminated separators in descending order, ended by an empty one.
  char* multiSeparators;
  uint8_t singleQuote;
  uint8_t doubleQuote;
  uint8_t integerParsing;
  uint8_t floatParsing;
};

struct KSParser;

namespace ks::parser {
// How many grammar units may be in progress inside one another. Every
// nesting level of a property list takes three, so this bounds nesting
// to about 170 levels, well inside any thread's stack.
constexpr uint32_t kMostUnitNesting = 512;
constexpr uint32_t kTokenInBuffer = 0x7FFFFFFF;

// First tokens. At a choice between alternatives the engine passes over an
// alternative that cannot start at the next token, without trying it. It
// derives what each alternative may start with from the rules, and for a
// unit the parser answers with a method, from what that method's
// implementation was declared to start with; where nothing was declared,
// it tries. A declaration holds for one implementation (one IMP): a
// subclass or category that puts another in its place is tried again.
//
// The text lists what may come first, separated by "|":
//   "text"     a token with this text;
//   Unit       whatever parse: takes Unit for (a rule or a method);
//   -name      what the method name, which the implementation sends
//              itself, may start with;
//   @word @quoted @integer @float @separator
//              any token of that type;
//   @empty     the method may answer without taking a token.
// An implementation declared so must answer nil, leaving everything as it
// was, whenever the next token is none of those.
struct ActionStart {
  IMP implementation;
  const char* first;
};
// The token methods that declared starts take for granted, with the
// implementations they were declared for: where a parser's class runs
// another for any of them, no declaration is believed.
struct TokenMethod {
  const char* selector;
  IMP implementation;
};
// Both register for the life of the process and answer true, so that a
// file can declare at load time.
bool declareActionStarts(std::initializer_list<ActionStart> starts);
bool declareTokenMethods(std::initializer_list<TokenMethod> methods);
// The pending token as a parser's own methods test it against a few
// literals, without making its string; the token is scanned first where
// it is not yet, as peekTokenWithMask: scans it. bytes when it is of a
// type in mask and its characters are 8-bit, where peekTokenWithMask:
// would answer a string of those characters; otherType where it would
// answer nil; unknown when the token is not 8-bit, or the parser's class
// runs another peekTokenWithMask: than this engine's, which is then to be
// sent (and nothing was scanned).
enum class Pending { unknown, otherType, bytes };
Pending pendingToken(KSParser* self, uint32_t mask, const char** bytes, uint32_t* count);
template <auto F>
IMP implementation() {
  return reinterpret_cast<IMP>(F);
}
}  // namespace ks::parser

struct KSParser : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // The grammar dictionary of a grammar text, autoreleased.
    KSDictionary* parsedGrammarForString(KSString* text) {
      return ks::send<KSDictionary*>(this, ks::sel<"parsedGrammarForString:">(), text);
    }
  };
  KS_CLASS_FACE(KSParser)

  // The scanning state. Method implementations here are free functions,
  // and so are those of subclasses elsewhere, so the fields stay public;
  // only parsers and their subclasses touch them.
  KSDictionary* _grammar;
  KSTokenizationParameters* _tokenizationParameters;
  void* _tokenBuffer;
  uint32_t _tokenMax;
  uint32_t _tokenCount;
  void* _input;
  uint32_t _inputLength;
  BOOL _inputIsASCII;
  BOOL _tokenBufferReady;
  BOOL _tokenIsASCII;
  uint8_t _tokenType;
  uint32_t _inputPos;
  uint32_t _inputLine;
  uint32_t _tokenInputPos;
  KSString** _parseStack;
  uint32_t _parseStackMax;
  uint32_t _parseStackCount;
  // The uniqued strings of tokens with a character past ASCII, and of
  // literals compared with tokens; those of ASCII tokens are in
  // _tokenStrings (KSParserStrings.h). Both made on first use.
  KSHashTable* _allStrings;
  KSZone* _zone;
  _KSParserStrings* _tokenStrings;
  // Token strings and unit look-ups remembered (KSParserCaches.h); made
  // on first use.
  KSParserCaches* _caches;

  KSParser* initWithGrammar(KSDictionary* grammar) {
    return ks::send<KSParser*>(this, ks::sel<"initWithGrammar:">(), grammar);
  }
  void setUnquotedStringStartCharacters_lowerCaseLetters_upperCaseLetters_digits(KSString* characters, BOOL lower,
                                                                                 BOOL upper, BOOL digits) {
    ks::send<void>(this, ks::sel<"setUnquotedStringStartCharacters:lowerCaseLetters:upperCaseLetters:digits:">(),
                   characters, lower, upper, digits);
  }
  void setUnquotedStringCharacters_lowerCaseLetters_upperCaseLetters_digits(KSString* characters, BOOL lower,
                                                                            BOOL upper, BOOL digits) {
    ks::send<void>(this, ks::sel<"setUnquotedStringCharacters:lowerCaseLetters:upperCaseLetters:digits:">(),
                   characters, lower, upper, digits);
  }
  void setMonoCharacterSeparatorCharacters_usualPunctuation(KSString* characters, BOOL punctuation) {
    ks::send<void>(this, ks::sel<"setMonoCharacterSeparatorCharacters:usualPunctuation:">(), characters,
                   punctuation);
  }
  void setMultipleCharacterSeparators(KSArray* separators) {
    ks::send<void>(this, ks::sel<"setMultipleCharacterSeparators:">(), separators);
  }
  void setQuotingWithSingleQuote_double(BOOL single, BOOL double_) {
    ks::send<void>(this, ks::sel<"setQuotingWithSingleQuote:double:">(), single, double_);
  }
  void setEnableIntegerParsing(BOOL on) { ks::send<void>(this, ks::sel<"setEnableIntegerParsing:">(), on); }
  void setEnableFloatParsing(BOOL on) { ks::send<void>(this, ks::sel<"setEnableFloatParsing:">(), on); }
  void setString(KSString* text) { ks::send<void>(this, ks::sel<"setString:">(), text); }

  // Tokens; each scans one first when none is pending.
  uint32_t peekTokenType() { return ks::send<uint32_t>(this, ks::sel<"peekTokenType">()); }
  KSString* peekTokenWithMask(uint32_t mask) {
    return ks::send<KSString*>(this, ks::sel<"peekTokenWithMask:">(), mask);
  }
  KSString* parseTokenWithMask(uint32_t mask) {
    return ks::send<KSString*>(this, ks::sel<"parseTokenWithMask:">(), mask);
  }
  KSString* parseTokenEqualTo_mask(KSString* text, uint32_t mask) {
    return ks::send<KSString*>(this, ks::sel<"parseTokenEqualTo:mask:">(), text, mask);
  }
  KSString* parseQuotedString() { return ks::send<KSString*>(this, ks::sel<"parseQuotedString">()); }
  KSString* parseUnquotedString() { return ks::send<KSString*>(this, ks::sel<"parseUnquotedString">()); }
  KSString* parseString() { return ks::send<KSString*>(this, ks::sel<"parseString">()); }
  KSString* parseNumber() { return ks::send<KSString*>(this, ks::sel<"parseNumber">()); }
  KSString* parseSeparator() { return ks::send<KSString*>(this, ks::sel<"parseSeparator">()); }
  KSString* parseSeparatorEqualTo(KSString* separator) {
    return ks::send<KSString*>(this, ks::sel<"parseSeparatorEqualTo:">(), separator);
  }
  KSString* expectSeparatorEqualTo(KSString* separator) {
    return ks::send<KSString*>(this, ks::sel<"expectSeparatorEqualTo:">(), separator);
  }
  KSString* expectTokenEqualTo_mask(KSString* text, uint32_t mask) {
    return ks::send<KSString*>(this, ks::sel<"expectTokenEqualTo:mask:">(), text, mask);
  }
  void expectEndOfInput() { ks::send<void>(this, ks::sel<"expectEndOfInput">()); }
  void nextToken() { ks::send<void>(this, ks::sel<"nextToken">()); }
  KSMutableData* parseData() { return ks::send<KSMutableData*>(this, ks::sel<"parseData">()); }
  // Raises KSParseErrorException with the report; never returns.
  template <class... A>
  [[noreturn]] void parseError(KSString* format, A... args) {
    ks::send<void>(this, ks::sel<"parseError:">(), format, ks::ArgPack<A...>(args...).list());
    __builtin_unreachable();
  }

  // Rules and structures (KSParser+Grammar.cpp).
  id parse(KSString* unit) { return ks::send<id>(this, ks::sel<"parse:">(), unit); }
  id expect(KSString* unit) { return ks::send<id>(this, ks::sel<"expect:">(), unit); }
  KSArray* parseSuite_separator_allowOmitLastSeparator(KSString* unit, KSString* separator, BOOL omitLast) {
    return ks::send<KSArray*>(this, ks::sel<"parseSuite:separator:allowOmitLastSeparator:">(), unit, separator,
                              omitLast);
  }
  KSDictionary* parseSuiteOfPairsKey_separator_value_separator_allowOmitLastSeparator(
      KSString* keyUnit, KSString* separator, KSString* valueUnit, KSString* pairSeparator, BOOL omitLast) {
    return ks::send<KSDictionary*>(
        this, ks::sel<"parseSuiteOfPairsKey:separator:value:separator:allowOmitLastSeparator:">(), keyUnit,
        separator, valueUnit, pairSeparator, omitLast);
  }
  KSDictionary* parseDictionaryOfKey_value(KSString* keyUnit, KSString* valueUnit) {
    return ks::send<KSDictionary*>(this, ks::sel<"parseDictionaryOfKey:value:">(), keyUnit, valueUnit);
  }
};

// One node of a parsed grammar rule; immutable.
struct _KSParserSyntaxNode : KSObject {
  KS_CLASS_FACE(_KSParserSyntaxNode)

  int32_t type;       // 0 literal, 1 sequence, 2 alternatives, 3 backtracking, 4 repetition
  uint32_t theIndex;  // sequences: the element delivered, or 0x7FFFFFFF for all of them
  id arg;             // the literal, the elements, or the repeated sequence
  // The elements' own block and count when arg is a concrete array (its
  // immutable copy, whose block never moves), else null and 0.
  id* items;
  uint32_t itemCount;
};
