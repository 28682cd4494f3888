// The stage's road: tokenize; refuse what no rule knows; statements the
// session carries out itself; then the rules that edit SQL, in the order in
// which one rule's output is the next one's input (names are qualified
// before the outer-join rule looks for aliases; literals are rewritten
// before the SQL is rendered).
#include "platform/sqlstandin/Rewrite.h"

#include "platform/sqlstandin/RewriteRules.h"

namespace sqlstandin {

namespace {

void renderInto(const Tokens& tokens, std::string_view text, Rewritten& out) {
  RenderedSql rendered = render(tokens, text);
  out.sql = std::move(rendered.text);
  out.map = std::move(rendered.map);
}

// One statement a call: a ";" ends it, and only white space may follow.
void dropFinalSemicolon(Tokens& tokens) {
  if (!tokens.empty() && tokens.back().isOperator(";")) tokens.pop_back();
  for (const Token& token : tokens) {
    if (token.isOperator(";")) refuse(token.offset, "syntax error: one statement at a time");
  }
}

bool startsWith(const Tokens& tokens, std::initializer_list<std::string_view> words) {
  size_t at = 0;
  for (std::string_view word : words) {
    if (at >= tokens.size() || !tokens[at].is(word)) return false;
    ++at;
  }
  return true;
}

// The statements that reach SQLite: queries, changes and the DDL the
// adaptors write. Anything else is refused rather than handed on.
void checkPlainStatement(const Tokens& tokens) {
  static const char* const kinds[] = {"SELECT", "INSERT", "UPDATE", "DELETE", "CREATE", "DROP", "ALTER", "WITH"};
  for (const char* kind : kinds) {
    if (tokens.front().is(kind)) return;
  }
  refuse(tokens.front().offset, "syntax error: statement \"" + tokens.front().text + "\" not supported");
}

Rewritten rewriteTokens(Tokens& tokens, std::string_view text, const RewriteContext& context) {
  Rewritten out;
  uint32_t end = static_cast<uint32_t>(text.size());
  if (tokens.empty()) refuse(end, "syntax error: empty statement");
  if (readProcedureDefinition(tokens, context.dialect, text, out)) return out;
  refuseForeignConstructs(tokens, context.dialect);
  if (readCallStatement(tokens, context.dialect, text, out)) return out;
  dropFinalSemicolon(tokens);
  if (tokens.empty()) refuse(end, "syntax error: empty statement");
  if (readTransactionStatement(tokens, context.dialect, end, out) || readSetStatement(tokens, context.dialect, end, out) ||
      readServerStatement(tokens, context.dialect, end, out) || readSequenceStatement(tokens, context.dialect, end, out)) {
    return out;
  }
  checkPlainStatement(tokens);
  qualifyNames(tokens, context);
  if (readConstraintStatement(tokens, end, out) || readDropTable(tokens, context.dialect, end, out)) {
    renderInto(tokens, text, out);
    return out;
  }
  removeForUpdate(tokens, out);
  if (startsWith(tokens, {"CREATE", "TABLE"}) || startsWith(tokens, {"CREATE", "TEMP", "TABLE"})) {
    rewriteColumnTypes(tokens, context.dialect);
  }
  if (context.dialect == Dialect::Informix) {
    rewriteIntoTemp(tokens);
    rewriteMatches(tokens, text);
    rewriteLike(tokens);
    rewriteDatetimeLiterals(tokens, text);
  } else {
    rewriteToDate(tokens);
    rewriteNextval(tokens, out);
  }
  rewriteOuterJoins(tokens, context.dialect);
  renderInto(tokens, text, out);
  return out;
}

}  // namespace

RewriteResult rewrite(std::string_view text, const RewriteContext& context) {
  Tokenized tokenized = tokenize(text);
  if (tokenized.error) return *tokenized.error;
  try {
    return rewriteTokens(tokenized.tokens, text, context);
  } catch (const RewriteRefusal& refusal) {
    return refusal.error;
  }
}

std::string maskedText(std::string_view text) {
  Tokenized tokenized = tokenize(text);
  std::string masked(text);
  const Tokens& tokens = tokenized.tokens;
  // From the back, so that earlier offsets stay good while the text changes.
  for (size_t at = tokens.size(); at-- > 2;) {
    if (tokens[at - 2].is("IDENTIFIED") && tokens[at - 1].is("BY")) {
      masked.replace(tokens[at].offset, tokens[at].length, "***");
    }
  }
  // A password that does not even tokenize is hidden with all that follows.
  if (tokenized.error && !tokens.empty() && tokens.back().is("BY")) {
    masked.replace(tokenized.error->offset, std::string::npos, "***");
  }
  return masked;
}

}  // namespace sqlstandin
