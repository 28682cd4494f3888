// The reader and token-list helpers the rewrite rules share.
#include "platform/sqlstandin/RewriteRules.h"

namespace sqlstandin {

void refuse(uint32_t offset, std::string message) {
  throw RewriteRefusal{SqlError{ErrorKind::Syntax, std::move(message), offset}};
}

const Token& TokenReader::peek(size_t ahead) const {
  if (at_ + ahead < tokens_.size()) return tokens_[at_ + ahead];
  endToken_ = syntheticToken(TokenKind::Operator, "", end_);
  return endToken_;
}

const Token& TokenReader::next() {
  const Token& token = peek();
  if (!atEnd()) ++at_;
  return token;
}

bool TokenReader::accept(std::string_view word) {
  if (!peek().is(word)) return false;
  ++at_;
  return true;
}

void TokenReader::expect(std::string_view word) {
  if (!accept(word)) refuse(peek().offset, "syntax error: " + std::string(word) + " expected");
}

void TokenReader::expectOperator(std::string_view op) {
  if (!peek().isOperator(op)) refuse(peek().offset, "syntax error: \"" + std::string(op) + "\" expected");
  ++at_;
}

const Token& TokenReader::name() {
  if (peek().kind != TokenKind::Name && peek().kind != TokenKind::QuotedName) {
    refuse(peek().offset, "syntax error: a name expected");
  }
  if (peek(1).isOperator(".") && (peek(2).kind == TokenKind::Name || peek(2).kind == TokenKind::QuotedName)) {
    at_ += 2;
  }
  return next();
}

std::string TokenReader::number() {
  std::string sign;
  if (peek().isOperator("-")) sign = next().text;
  if (peek().kind != TokenKind::Number) refuse(peek().offset, "syntax error: a number expected");
  return sign + next().text;
}

void TokenReader::expectEnd() {
  if (!atEnd()) refuse(peek().offset, "syntax error: unexpected \"" + peek().text + "\"");
}

size_t matchingClose(const Tokens& tokens, size_t open) {
  int depth = 0;
  for (size_t at = open; at < tokens.size(); ++at) {
    if (tokens[at].isOperator("(")) ++depth;
    if (tokens[at].isOperator(")") && --depth == 0) return at;
  }
  return npos;
}

std::vector<std::pair<size_t, size_t>> splitAtCommas(const Tokens& tokens, size_t begin, size_t end) {
  std::vector<std::pair<size_t, size_t>> parts;
  int depth = 0;
  size_t start = begin;
  for (size_t at = begin; at < end; ++at) {
    if (tokens[at].isOperator("(")) ++depth;
    if (tokens[at].isOperator(")")) --depth;
    if (depth == 0 && tokens[at].isOperator(",")) {
      parts.emplace_back(start, at);
      start = at + 1;
    }
  }
  if (start < end || !parts.empty()) parts.emplace_back(start, end);
  return parts;
}

}  // namespace sqlstandin
