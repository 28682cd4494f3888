// The tokenizer: one pass over the bytes, no look-back. Bytes above 0x7F
// are name characters, so that names in UTF-8 stay whole.
#include "platform/sqlstandin/SqlToken.h"

#include <cctype>

namespace sqlstandin {

namespace {

bool isNameStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool isNamePart(unsigned char c) { return isNameStart(c) || std::isdigit(c) || c == '$' || c == '#'; }

// The two-character operators; every other punctuation byte is a token alone.
bool isPair(char a, char b) {
  static const char* const pairs[] = {"<=", ">=", "<>", "!=", "||", ":=", "=>", "=="};
  for (const char* pair : pairs) {
    if (pair[0] == a && pair[1] == b) return true;
  }
  return false;
}

// Finds the end of a quoted run starting at `start` (the opening quote);
// a doubled quote stays inside. Answers npos when the quote is not closed.
size_t quotedEnd(std::string_view text, size_t start) {
  char quote = text[start];
  size_t at = start + 1;
  while (at < text.size()) {
    if (text[at] == quote) {
      if (at + 1 < text.size() && text[at + 1] == quote) {
        at += 2;
        continue;
      }
      return at + 1;
    }
    ++at;
  }
  return std::string_view::npos;
}

}  // namespace

bool Token::is(std::string_view word) const {
  if (kind != TokenKind::Name || text.size() != word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(text[i])) != std::toupper(static_cast<unsigned char>(word[i]))) {
      return false;
    }
  }
  return true;
}

Token syntheticToken(TokenKind kind, std::string text, uint32_t anchor) {
  Token token;
  token.kind = kind;
  token.text = std::move(text);
  token.offset = anchor;
  return token;
}

std::string upper(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

std::string unquotedName(const Token& token) {
  if (token.kind != TokenKind::QuotedName) return token.text;
  std::string result;
  for (size_t i = 1; i + 1 < token.text.size(); ++i) {
    result += token.text[i];
    if (token.text[i] == '"') ++i;
  }
  return result;
}

std::string stringValue(const Token& token) {
  std::string result;
  for (size_t i = 1; i + 1 < token.text.size(); ++i) {
    result += token.text[i];
    if (token.text[i] == '\'') ++i;
  }
  return result;
}

std::string quotedString(std::string_view value) {
  std::string result = "'";
  for (char c : value) {
    result += c;
    if (c == '\'') result += c;
  }
  return result + "'";
}

Tokenized tokenize(std::string_view text) {
  Tokenized result;
  size_t at = 0;
  auto add = [&](TokenKind kind, size_t start, size_t end) {
    Token token;
    token.kind = kind;
    token.text = std::string(text.substr(start, end - start));
    token.offset = static_cast<uint32_t>(start);
    token.length = static_cast<uint32_t>(end - start);
    token.sequence = static_cast<int32_t>(result.tokens.size());
    result.tokens.push_back(std::move(token));
    at = end;
  };
  auto fail = [&](const char* message, size_t offset) {
    result.error = SqlError{ErrorKind::Syntax, message, static_cast<uint32_t>(offset)};
  };
  while (at < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[at]);
    char next = at + 1 < text.size() ? text[at + 1] : '\0';
    if (std::isspace(c)) {
      ++at;
    } else if (c == '-' && next == '-') {
      size_t end = text.find('\n', at);
      at = end == std::string_view::npos ? text.size() : end + 1;
    } else if (c == '/' && next == '*') {
      size_t end = text.find("*/", at + 2);
      if (end == std::string_view::npos) return fail("unterminated comment", at), result;
      at = end + 2;
    } else if (c == '\'' || c == '"') {
      size_t end = quotedEnd(text, at);
      if (end == std::string_view::npos) {
        return fail(c == '\'' ? "unterminated string literal" : "unterminated quoted name", at), result;
      }
      add(c == '\'' ? TokenKind::String : TokenKind::QuotedName, at, end);
    } else if (std::isdigit(c) || (c == '.' && std::isdigit(static_cast<unsigned char>(next)))) {
      size_t end = at;
      while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.')) ++end;
      // An exponent belongs to the number only when digits follow it.
      if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        size_t digits = end + 1;
        if (digits < text.size() && (text[digits] == '+' || text[digits] == '-')) ++digits;
        if (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) {
          end = digits;
          while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        }
      }
      add(TokenKind::Number, at, end);
    } else if (isNameStart(c)) {
      size_t end = at + 1;
      while (end < text.size() && isNamePart(static_cast<unsigned char>(text[end]))) ++end;
      add(TokenKind::Name, at, end);
    } else if (c == '?') {
      add(TokenKind::Parameter, at, at + 1);
    } else if (c == ':' && isNameStart(static_cast<unsigned char>(next))) {
      size_t end = at + 2;
      while (end < text.size() && isNamePart(static_cast<unsigned char>(text[end]))) ++end;
      add(TokenKind::Parameter, at, end);
    } else if (isPair(static_cast<char>(c), next)) {
      add(TokenKind::Operator, at, at + 2);
    } else {
      add(TokenKind::Operator, at, at + 1);
    }
  }
  return result;
}

}  // namespace sqlstandin
