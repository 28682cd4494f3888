// VLDeclarationParser, the reader of declarations files (.vld): a
// grammar-driven KSParser that turns the text into a dictionary of
// VLDeclaration objects keyed by declaration name.
//
//   // Shop.vld
//   title : VLString { value = product.name; escapeHTML = NO };
//   rows : VLRepetition { list = products; item = product; count = 12 }
//
//   KSDictionary* d = VLDeclarationParser::class_()->declarationsWithString(text);
//
// Any error raises KSParseErrorException whose reason is the context lines
// gathered on the way out (outermost first), "Line #: n" and "Next token:
// '...'", each ending in a line feed. Every text is read by a parser of its
// own; only the grammar, made once, is shared.
#pragma once

#include "keelson/objects/KSParser.h"

struct KSArray;
struct KSDictionary;
struct KSMutableArray;
struct KSString;

struct VLDeclarationParser : KSParser {
  template <class Self>
  struct Meta : KSParser::Meta<Self> {
    // nil when the file cannot be read; a text that does not parse raises
    // KSParseErrorException "Exception parsing declaration file '<path>'".
    KSDictionary* declarationsWithContentsOfFile(KSString* path) {
      return ks::send<KSDictionary*>(this, ks::sel<"declarationsWithContentsOfFile:">(), path);
    }
    // nil for nil text.
    KSDictionary* declarationsWithString(KSString* text) {
      return ks::send<KSDictionary*>(this, ks::sel<"declarationsWithString:">(), text);
    }
  };
  KS_CLASS_FACE(VLDeclarationParser)

  KSMutableArray* _errorStack;  // context lines, innermost first, until logError empties it

  VLDeclarationParser* initWithString(KSString* text) {
    return ks::send<VLDeclarationParser*>(this, ks::sel<"initWithString:">(), text);
  }
  VLDeclarationParser* initWithGrammar_fromString(KSDictionary* grammar, KSString* text) {
    return ks::send<VLDeclarationParser*>(this, ks::sel<"initWithGrammar:fromString:">(), grammar, text);
  }
  // Reads the whole text given to the initialiser.
  KSDictionary* declarationsWithString(KSString* text) {
    return ks::send<KSDictionary*>(this, ks::sel<"declarationsWithString:">(), text);
  }
  // The message of the error being reported; empties the context lines.
  KSString* logError() { return ks::send<KSString*>(this, ks::sel<"logError">()); }
  // The pending token's characters as a new string the caller releases.
  KSString* makeNewString() { return ks::send<KSString*>(this, ks::sel<"makeNewString">()); }
  // Debugging text of an element tree, children indented below it.
  KSString* descriptionForElement(id element) {
    return ks::send<KSString*>(this, ks::sel<"descriptionForElement:">(), element);
  }

  // ---- Tokens.
  BOOL isNumber(KSString* text) { return ks::send<BOOL>(this, ks::sel<"isNumber:">(), text); }
  BOOL parseMonochar(char c) { return ks::send<BOOL>(this, ks::sel<"parseMonochar:">(), c); }
  void expectMonochar(char c) { ks::send<void>(this, ks::sel<"expectMonochar:">(), c); }
  // The pending token when it is an unquoted string or a number.
  KSString* parseToken() { return ks::send<KSString*>(this, ks::sel<"parseToken">()); }
  KSString* peekToken() { return ks::send<KSString*>(this, ks::sel<"peekToken">()); }
  KSString* parseKeyword(KSString* word) { return ks::send<KSString*>(this, ks::sel<"parseKeyword:">(), word); }
  // open, the units separated by separator (the last one optional), close;
  // nil when open or close is missing.
  KSArray* parseArrayOf___(KSString* unit, char open, char separator, char close) {
    return ks::send<KSArray*>(this, ks::sel<"parseArrayOf::::">(), unit, open, separator, close);
  }
  KSArray* parseArrayOf(KSString* unit) { return ks::send<KSArray*>(this, ks::sel<"parseArrayOf:">(), unit); }

  // ---- The grammar's parse methods.
  KSDictionary* parseDeclarations() { return ks::send<KSDictionary*>(this, ks::sel<"parseDeclarations">()); }
  id parseDeclaration() { return ks::send<id>(this, ks::sel<"parseDeclaration">()); }
  KSDictionary* parseDictionary() { return ks::send<KSDictionary*>(this, ks::sel<"parseDictionary">()); }
  KSDictionary* parseKeyValuePair() { return ks::send<KSDictionary*>(this, ks::sel<"parseKeyValuePair">()); }
  KSString* parseAttributeName() { return ks::send<KSString*>(this, ks::sel<"parseAttributeName">()); }
  id parseKey() { return ks::send<id>(this, ks::sel<"parseKey">()); }
  id parseBoolean() { return ks::send<id>(this, ks::sel<"parseBoolean">()); }
  id parseKSString() { return ks::send<id>(this, ks::sel<"parseKSString">()); }
  KSArray* parseArray() { return ks::send<KSArray*>(this, ks::sel<"parseArray">()); }
};
