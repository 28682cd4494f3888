// The tokens both dialects' statements are made of. Every token keeps the
// byte offset where it starts in the caller's text, so that whatever the
// rewrite stage makes of a statement, an error still points into the text
// the caller wrote. Synthetic tokens, made by a rewrite rule, carry the
// offset of the original token they stand for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sqlstandin/SqlError.h"

namespace sqlstandin {

enum class TokenKind {
  Name,        // a word: keyword or unquoted name
  QuotedName,  // "a name", text kept with its quotes
  String,      // 'a literal', text kept with its quotes
  Number,
  Parameter,   // "?" or ":NAME"
  Operator,    // punctuation, one or two characters
};

struct Token {
  TokenKind kind = TokenKind::Operator;
  std::string text;
  uint32_t offset = 0;       // where it starts in the original text
  uint32_t length = 0;       // its length there; 0 for a synthetic token
  int32_t sequence = -1;     // its position among the original tokens; -1 when synthetic

  bool isSynthetic() const { return sequence < 0; }
  // Whether this is the keyword or name `word` (ASCII letters, any case).
  bool is(std::string_view word) const;
  bool isOperator(std::string_view op) const { return kind == TokenKind::Operator && text == op; }
};

Token syntheticToken(TokenKind kind, std::string text, uint32_t anchor);

struct Tokenized {
  std::vector<Token> tokens;
  std::optional<SqlError> error;  // an unterminated literal, quoted name or comment
};

// Splits `text` into tokens, dropping white space and comments ("--" to the
// end of the line, "/* */").
Tokenized tokenize(std::string_view text);

// Upper-cases the ASCII letters of a name.
std::string upper(std::string_view text);

// The text of a name without its quotes: `"a""b"` gives `a"b`, a plain
// name gives itself.
std::string unquotedName(const Token& token);

// A string literal's value without its quotes, doubled quotes made single.
std::string stringValue(const Token& token);

// A string literal for `value`, quotes doubled.
std::string quotedString(std::string_view value);

}  // namespace sqlstandin
