// The rules that rewrite a construct inside a statement: refusals, owner
// names, MATCHES, LIKE's escape, DATETIME and TO_DATE literals, sequences'
// next values and the lock clause.
#include <sqlite3.h>

#include <cctype>

#include "platform/sqlstandin/RewriteRules.h"

namespace sqlstandin {

namespace {

bool isName(const Token& token) { return token.kind == TokenKind::Name || token.kind == TokenKind::QuotedName; }

bool isAnyOf(const Token& token, std::initializer_list<std::string_view> words) {
  for (std::string_view word : words) {
    if (token.is(word)) return true;
  }
  return false;
}

Token word(std::string text, uint32_t anchor) { return syntheticToken(TokenKind::Name, std::move(text), anchor); }
Token op(std::string text, uint32_t anchor) { return syntheticToken(TokenKind::Operator, std::move(text), anchor); }

// "digits-digits-digits digits:digits:digits", each field of the width a
// timestamp gives it, as both servers' literals write it.
bool isTimestampText(std::string_view text) {
  static const char shape[] = "dddd-dd-dd dd:dd:dd";
  if (text.size() != sizeof(shape) - 1) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    bool digit = std::isdigit(static_cast<unsigned char>(text[i]));
    if ((shape[i] == 'd') != digit || (!digit && shape[i] != text[i])) return false;
  }
  return true;
}

}  // namespace

void refuseForeignConstructs(const Tokens& tokens, Dialect dialect) {
  // SQLite's own statements and clauses: a server would not take them.
  static const std::initializer_list<std::string_view> sqliteStatements = {
      "PRAGMA", "ATTACH", "DETACH", "VACUUM", "REINDEX", "ANALYZE", "SAVEPOINT", "RELEASE", "REPLACE", "END", "EXPLAIN"};
  static const std::initializer_list<std::string_view> sqliteWords = {
      "LIMIT", "OFFSET", "RETURNING", "CONFLICT", "GLOB", "REGEXP", "INDEXED", "WITHOUT", "STRICT",
      "ISNULL", "NOTNULL", "VIRTUAL", "AUTOINCREMENT", "COLLATE"};
  static const std::initializer_list<std::string_view> informixWords = {
      "FIRST", "SKIP", "UNITS", "TODAY", "EXTEND", "MDY", "CURRENT", "UNLOAD", "LOAD", "SYNONYM", "STATISTICS"};
  static const std::initializer_list<std::string_view> oracleWords = {
      "PRIOR", "ROWNUM", "SYSDATE", "MINUS", "DECODE", "NVL", "MERGE", "TRUNCATE", "PURGE"};
  if (isAnyOf(tokens.front(), sqliteStatements)) {
    refuse(tokens.front().offset, "syntax error: statement \"" + tokens.front().text + "\" not supported");
  }
  for (size_t at = 0; at < tokens.size(); ++at) {
    const Token& token = tokens[at];
    bool foreign = isAnyOf(token, sqliteWords) ||
                   isAnyOf(token, dialect == Dialect::Informix ? informixWords : oracleWords);
    // CONNECT BY is Oracle's; GRANT CONNECT is a privilege.
    if (token.is("CONNECT") && at + 1 < tokens.size() && tokens[at + 1].is("BY")) foreign = true;
    // INSERT OR ..., UPDATE OR ...: SQLite's conflict clauses.
    if (token.is("OR") && at > 0 && isAnyOf(tokens[at - 1], {"INSERT", "UPDATE"})) foreign = true;
    // SQLite's other parameter and quoting forms.
    if (token.kind == TokenKind::Operator &&
        (token.text == "$" || token.text == "@" || token.text == "`" || token.text == "[" || token.text == "==")) {
      foreign = true;
    }
    if (token.kind == TokenKind::Parameter && token.text == "?" && at + 1 < tokens.size() &&
        tokens[at + 1].kind == TokenKind::Number && tokens[at + 1].offset == token.offset + 1) {
      foreign = true;
    }
    if (foreign) refuse(token.offset, "syntax error: \"" + token.text + "\" not supported");
  }
}

void qualifyNames(Tokens& tokens, const RewriteContext& context) {
  // Where a name stands for a table: after these words, and at the start of
  // each item of a FROM list. There its owner goes: tables live in one
  // schema here.
  static const std::initializer_list<std::string_view> tableWords = {"FROM", "JOIN", "INTO", "UPDATE", "TABLE",
                                                                     "REFERENCES", "OUTER", "VIEW"};
  std::vector<bool> tablePosition(tokens.size(), false);
  int depth = 0;
  std::vector<int> fromDepths;  // the depths of the FROM lists being read
  for (size_t at = 0; at < tokens.size(); ++at) {
    const Token& token = tokens[at];
    if (token.isOperator("(")) ++depth;
    if (token.isOperator(")")) {
      while (!fromDepths.empty() && fromDepths.back() >= depth) fromDepths.pop_back();
      --depth;
    }
    bool inFrom = !fromDepths.empty() && fromDepths.back() == depth;
    if (inFrom && isAnyOf(token, {"WHERE", "GROUP", "ORDER", "HAVING", "UNION", "INTERSECT", "EXCEPT", "INTO", "FOR"})) {
      fromDepths.pop_back();
      inFrom = false;
    }
    if (token.is("FROM")) fromDepths.push_back(depth);
    if (at + 1 < tokens.size() && (isAnyOf(token, tableWords) || (inFrom && token.isOperator(",")))) {
      tablePosition[at + 1] = true;
    }
  }
  for (size_t at = tokens.size(); at-- > 0;) {
    if (at + 2 >= tokens.size() || !isName(tokens[at]) || !tokens[at + 1].isOperator(".") || !isName(tokens[at + 2])) continue;
    if (at > 0 && tokens[at - 1].isOperator(".")) continue;
    std::string qualified = unquotedName(tokens[at]) + "." + unquotedName(tokens[at + 2]);
    auto first = tokens.begin() + static_cast<std::ptrdiff_t>(at);
    if (context.isCatalogView && context.isCatalogView(qualified)) {
      std::string quoted = "\"";
      for (char c : qualified) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
      Token view = syntheticToken(TokenKind::QuotedName, quoted + "\"", tokens[at].offset);
      tokens.erase(first, first + 3);
      tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(at), view);
    } else if (tablePosition[at]) {
      tokens.erase(first, first + 2);
    }
  }
  // A catalog column may be named by one of SQLite's keywords ("r.primary"),
  // which SQLite reads as a name only in quotes.
  for (size_t at = 2; at < tokens.size(); ++at) {
    Token& name = tokens[at];
    if (name.kind != TokenKind::Name || !tokens[at - 1].isOperator(".") || !isName(tokens[at - 2])) continue;
    if (sqlite3_keyword_check(name.text.data(), static_cast<int>(name.text.size()))) {
      name.kind = TokenKind::QuotedName;
      name.text = "\"" + name.text + "\"";
    }
  }
}

void rewriteMatches(Tokens& tokens, std::string_view text) {
  for (size_t at = 0; at < tokens.size(); ++at) {
    if (!tokens[at].is("MATCHES")) continue;
    if (at + 1 >= tokens.size() ||
        (tokens[at + 1].kind != TokenKind::String && tokens[at + 1].kind != TokenKind::Parameter)) {
      refuse(at + 1 < tokens.size() ? tokens[at + 1].offset : static_cast<uint32_t>(text.size()),
             "syntax error: MATCHES takes a literal or a parameter");
    }
    uint32_t anchor = tokens[at].offset;
    Token pattern = tokens[at + 1];
    Tokens replacement = {word("GLOB", anchor), word("standin_glob", anchor), op("(", anchor), pattern,
                          op(")", pattern.offset)};
    tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(at), tokens.begin() + static_cast<std::ptrdiff_t>(at) + 2);
    tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(at), replacement.begin(), replacement.end());
    at += replacement.size() - 1;
  }
}

void rewriteLike(Tokens& tokens) {
  // The backslash is the escape character of LIKE patterns without an
  // ESCAPE clause, as the adaptor's patterns rely on.
  for (size_t at = 0; at + 1 < tokens.size(); ++at) {
    if (!tokens[at].is("LIKE")) continue;
    const Token& pattern = tokens[at + 1];
    if (pattern.kind != TokenKind::String && pattern.kind != TokenKind::Parameter) continue;
    if (at + 2 < tokens.size() && tokens[at + 2].is("ESCAPE")) continue;
    uint32_t anchor = pattern.offset;
    Tokens escape = {word("ESCAPE", anchor), syntheticToken(TokenKind::String, "'\\'", anchor)};
    tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(at) + 2, escape.begin(), escape.end());
    at += 3;
  }
}

void rewriteDatetimeLiterals(Tokens& tokens, std::string_view text) {
  for (size_t at = 0; at + 1 < tokens.size(); ++at) {
    if (!tokens[at].is("DATETIME") || !tokens[at + 1].isOperator("(")) continue;
    size_t close = matchingClose(tokens, at + 1);
    if (close == npos) refuse(tokens[at + 1].offset, "syntax error: unbalanced parenthesis");
    if (close + 3 >= tokens.size() || !tokens[close + 1].is("YEAR") || !tokens[close + 2].is("TO") ||
        !tokens[close + 3].is("SECOND")) {
      refuse(close + 1 < tokens.size() ? tokens[close + 1].offset : static_cast<uint32_t>(text.size()),
             "syntax error: a DATETIME literal is YEAR TO SECOND");
    }
    uint32_t from = tokens[at + 1].offset + 1;
    std::string_view inside = text.substr(from, tokens[close].offset - from);
    size_t first = inside.find_first_not_of(" \t\r\n");
    size_t last = inside.find_last_not_of(" \t\r\n");
    std::string_view value = first == std::string_view::npos ? std::string_view() : inside.substr(first, last - first + 1);
    if (!isTimestampText(value)) refuse(from, "syntax error: a DATETIME literal is written YYYY-MM-DD HH:MM:SS");
    Token literal = syntheticToken(TokenKind::String, quotedString(value), tokens[at].offset);
    tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(at), tokens.begin() + static_cast<std::ptrdiff_t>(close) + 4);
    tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(at), literal);
  }
}

void rewriteToDate(Tokens& tokens) {
  for (size_t at = 0; at < tokens.size(); ++at) {
    if (!tokens[at].is("TO_DATE")) continue;
    bool shaped = at + 5 < tokens.size() && tokens[at + 1].isOperator("(") && tokens[at + 2].kind == TokenKind::String &&
                  tokens[at + 3].isOperator(",") && tokens[at + 4].kind == TokenKind::String &&
                  tokens[at + 5].isOperator(")");
    if (!shaped || upper(stringValue(tokens[at + 4])) != "YYYY-MM-DD HH24:MI:SS") {
      refuse(tokens[at].offset, "syntax error: TO_DATE takes a literal and the format 'YYYY-MM-DD HH24:MI:SS'");
    }
    std::string value = stringValue(tokens[at + 2]);
    if (!isTimestampText(value)) refuse(tokens[at + 2].offset, "syntax error: the date does not match its format");
    Token literal = syntheticToken(TokenKind::String, quotedString(value), tokens[at].offset);
    tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(at), tokens.begin() + static_cast<std::ptrdiff_t>(at) + 6);
    tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(at), literal);
  }
}

void rewriteNextval(Tokens& tokens, Rewritten& out) {
  for (size_t at = 0; at + 2 < tokens.size(); ++at) {
    if (!isName(tokens[at]) || !tokens[at + 1].isOperator(".") || !tokens[at + 2].is("NEXTVAL")) continue;
    std::string name = unquotedName(tokens[at]);
    uint32_t anchor = tokens[at].offset;
    out.sequences.push_back({name, anchor});
    Tokens call = {word("standin_nextval", anchor), op("(", anchor),
                   syntheticToken(TokenKind::String, quotedString(name), anchor), op(")", anchor)};
    tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(at), tokens.begin() + static_cast<std::ptrdiff_t>(at) + 3);
    tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(at), call.begin(), call.end());
  }
}

void removeForUpdate(Tokens& tokens, Rewritten& out) {
  int depth = 0;
  for (size_t at = 0; at + 1 < tokens.size(); ++at) {
    if (tokens[at].isOperator("(")) ++depth;
    if (tokens[at].isOperator(")")) --depth;
    if (depth != 0 || !tokens[at].is("FOR") || !tokens[at + 1].is("UPDATE")) continue;
    // Only OF and its columns, and NOWAIT, may follow: the clause ends the
    // statement.
    size_t after = at + 2;
    if (after < tokens.size() && tokens[after].is("OF")) {
      ++after;
      while (after < tokens.size() && (isName(tokens[after]) || tokens[after].isOperator(",") || tokens[after].isOperator("."))) {
        ++after;
      }
    }
    if (after < tokens.size() && tokens[after].is("NOWAIT")) {
      out.noWait = true;
      ++after;
    }
    if (after != tokens.size()) refuse(tokens[after].offset, "syntax error: FOR UPDATE ends the statement");
    out.forUpdate = true;
    tokens.resize(at);
    return;
  }
}

}  // namespace sqlstandin
