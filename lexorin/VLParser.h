// VLParser, the parser of Tindle scripts: a script parser run by a grammar
// whose units call the parse operations here. It makes the tree of
// VLStatement.h and its neighbours: a module with its declarations,
// classic methods, modern functions and categories. A flavour makes a new
// parser for every parse; a parser is not reused after a parse error.
//
//   VLParser* parser = VLParser::class_()->alloc()->init()->autorelease();
//   parser->setString(text);
//   id module = parser->parse(ks::str<"Module">());
#pragma once

#include "lexorin/LXSParser.h"

struct KSException;

struct VLParser : LXSParser {
  template <class Self>
  struct Meta : LXSParser::Meta<Self> {
    // When set, a name that is neither a variable in force nor a class is
    // taken for a class, in terms and message receivers.
    void setAssumeThatUnknownVariablesAreClasses(char flag) {
      ks::send<void>(this, ks::sel<"setAssumeThatUnknownVariablesAreClasses:">(), flag);
    }
    BOOL assumeThatUnknownVariablesAreClasses() {
      return ks::send<BOOL>(this, ks::sel<"assumeThatUnknownVariablesAreClasses">());
    }
  };
  KS_CLASS_FACE(VLParser)

  char modern;  // function definitions and dotted calls; YES from init on

  BOOL isModern() { return ks::send<BOOL>(this, ks::sel<"modern">()); }
  void setModern(char flag) { ks::send<void>(this, ks::sel<"setModern:">(), flag); }

  // The parse operations the grammar's units call; each answers nil when
  // its construct does not start at the next token.
  id parseModule() { return ks::send<id>(this, ks::sel<"parseModule">()); }
  id parseStatement() { return ks::send<id>(this, ks::sel<"parseStatement">()); }
  id parseExpression() { return ks::send<id>(this, ks::sel<"parseExpression">()); }
  id parseType() { return ks::send<id>(this, ks::sel<"parseType">()); }
};

// Raise a new exception with the receiver's name and user information and
// the text before (prelude) or after (postlude) the old reason.
namespace lx {
[[noreturn]] void reraiseWithPrelude(KSException* exception, KSString* text);
[[noreturn]] void reraiseWithPostlude(KSException* exception, KSString* text);
}  // namespace lx
