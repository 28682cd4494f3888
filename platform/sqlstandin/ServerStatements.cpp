// The statements the session carries out itself rather than handing them to
// SQLite: transactions, SET, databases, users and grants, sequences, and
// the creation, removal and calls of procedures.
#include <algorithm>
#include <cctype>

#include "platform/sqlstandin/RewriteRules.h"

namespace sqlstandin {

namespace {

bool isName(const Token& token) { return token.kind == TokenKind::Name || token.kind == TokenKind::QuotedName; }

std::string lowerName(const Token& token) {
  std::string name = unquotedName(token);
  if (token.kind == TokenKind::Name) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return name;
}

void foldArguments(const Tokens& tokens, size_t begin, size_t end, std::string_view assign, Rewritten& out, Tokens& select) {
  // The arguments become one SELECT: a ";" among them would end it early.
  for (size_t at = begin; at < end; ++at) {
    if (tokens[at].isOperator(";")) refuse(tokens[at].offset, "syntax error: unexpected \";\"");
  }
  for (auto [first, last] : splitAtCommas(tokens, begin, end)) {
    if (first == last) refuse(tokens[first].offset, "syntax error: empty argument");
    CallArgument argument;
    if (last - first > 2 && isName(tokens[first]) && tokens[first + 1].isOperator(assign)) {
      argument.name = lowerName(tokens[first]);
      first += 2;
    }
    if (last - first == 1 && tokens[first].kind == TokenKind::Parameter && tokens[first].text != "?") {
      argument.bindVariable = tokens[first].text.substr(1);
    }
    if (!select.empty()) select.push_back(syntheticToken(TokenKind::Operator, ",", tokens[first].offset));
    select.insert(select.end(), tokens.begin() + static_cast<std::ptrdiff_t>(first), tokens.begin() + static_cast<std::ptrdiff_t>(last));
    out.callArguments.push_back(argument);
  }
}

}  // namespace

bool readCallStatement(const Tokens& tokens, Dialect dialect, std::string_view text, Rewritten& out) {
  uint32_t end = static_cast<uint32_t>(text.size());
  TokenReader reader(tokens, end);
  std::string_view assign;
  if (dialect == Dialect::Informix) {
    if (!reader.peek().is("EXECUTE") || !reader.peek(1).is("PROCEDURE")) return false;
    reader.next();
    reader.next();
    assign = "=";
  } else {
    if (!reader.accept("BEGIN")) return false;
    if (reader.peek().kind == TokenKind::Parameter && reader.peek(1).isOperator(":=")) {
      out.resultVariable = reader.next().text.substr(1);
      reader.next();
    }
    assign = "=>";
  }
  out.operation = Operation::CallProcedure;
  out.nameOffset = reader.peek().offset;
  out.words.push_back(lowerName(reader.name()));
  Tokens select;
  if (reader.peek().isOperator("(")) {
    size_t open = reader.position();
    size_t close = matchingClose(tokens, open);
    if (close == npos) refuse(reader.peek().offset, "syntax error: unbalanced parenthesis");
    if (close > open + 1) foldArguments(tokens, open + 1, close, assign, out, select);
    reader.seek(close + 1);
  }
  if (dialect == Dialect::Oracle) {
    reader.expectOperator(";");
    reader.expect("END");
    reader.expectOperator(";");
  } else if (reader.peek().isOperator(";")) {
    reader.next();
  }
  reader.expectEnd();
  if (!select.empty()) {
    select.insert(select.begin(), syntheticToken(TokenKind::Name, "SELECT", tokens.front().offset));
    RenderedSql rendered = render(select, text);
    out.sql = std::move(rendered.text);
    out.map = std::move(rendered.map);
  }
  return true;
}

bool readTransactionStatement(const Tokens& tokens, Dialect dialect, uint32_t end, Rewritten& out) {
  TokenReader reader(tokens, end);
  if (dialect == Dialect::Informix && reader.accept("BEGIN")) {
    out.operation = Operation::Begin;
  } else if (reader.accept("COMMIT")) {
    out.operation = Operation::Commit;
  } else if (reader.accept("ROLLBACK")) {
    out.operation = Operation::Rollback;
  } else {
    return false;
  }
  reader.accept("WORK");
  reader.expectEnd();
  return true;
}

bool readSetStatement(const Tokens& tokens, Dialect dialect, uint32_t end, Rewritten& out) {
  if (!tokens.front().is("SET")) return false;
  // The SET statements the Informix adaptor sends; any other is refused, as
  // is every SET in the Oracle dialect.
  static const std::initializer_list<std::string_view> known = {"ISOLATION", "LOCK", "PDQPRIORITY", "DATASKIP",
                                                                 "OPTIMIZATION", "EXPLAIN"};
  TokenReader reader(tokens, end, 1);
  bool accepted = false;
  for (std::string_view word : known) accepted = accepted || (dialect == Dialect::Informix && reader.peek().is(word));
  if (!accepted) refuse(reader.peek().offset, "syntax error: SET " + reader.peek().text + " not supported");
  if (reader.accept("ISOLATION")) {
    reader.expect("TO");
    out.words = {"ISOLATION"};
    std::string level;
    while (!reader.atEnd()) {
      if (!level.empty()) level += ' ';
      level += upper(reader.next().text);
    }
    static const std::initializer_list<std::string_view> levels = {"DIRTY READ", "COMMITTED READ", "CURSOR STABILITY",
                                                                   "REPEATABLE READ"};
    if (std::find(levels.begin(), levels.end(), level) == levels.end()) {
      refuse(tokens[3 < tokens.size() ? 3 : tokens.size() - 1].offset, "syntax error: unknown isolation level");
    }
    out.words.push_back(level);
  } else if (reader.accept("LOCK")) {
    reader.expect("MODE");
    reader.expect("TO");
    out.words = {"LOCK"};
    if (reader.accept("NOT")) {
      reader.expect("WAIT");
      out.words.push_back("0");
    } else {
      reader.expect("WAIT");
      out.words.push_back(reader.atEnd() ? "-1" : reader.number());
    }
    reader.expectEnd();
  } else {
    while (!reader.atEnd()) out.words.push_back(upper(reader.next().text));
  }
  out.operation = Operation::Set;
  return true;
}

bool readServerStatement(const Tokens& tokens, Dialect dialect, uint32_t end, Rewritten& out) {
  TokenReader reader(tokens, end);
  bool create = tokens.front().is("CREATE");
  bool drop = tokens.front().is("DROP");
  if ((create || drop) && dialect == Dialect::Informix && reader.peek(1).is("DATABASE")) {
    reader.next();
    reader.next();
    out.operation = create ? Operation::CreateDatabase : Operation::DropDatabase;
    out.nameOffset = reader.peek().offset;
    out.words.push_back(lowerName(reader.name()));
    if (create && reader.accept("IN")) reader.name();
    if (create && reader.accept("WITH")) {
      reader.accept("BUFFERED");
      reader.expect("LOG");
      out.words.push_back("LOG");
      if (reader.accept("MODE")) {
        reader.expect("ANSI");
        out.words.push_back("ANSI");
      }
    }
    reader.expectEnd();
    return true;
  }
  if ((create || drop) && dialect == Dialect::Oracle && reader.peek(1).is("USER")) {
    reader.next();
    reader.next();
    out.operation = create ? Operation::CreateUser : Operation::DropUser;
    out.nameOffset = reader.peek().offset;
    out.words.push_back(lowerName(reader.name()));
    if (create) {
      reader.expect("IDENTIFIED");
      reader.expect("BY");
      const Token& password = reader.next();
      if (!isName(password) && password.kind != TokenKind::String) refuse(password.offset, "syntax error: a password expected");
      out.words.push_back(password.kind == TokenKind::String ? stringValue(password) : unquotedName(password));
      if (reader.accept("DEFAULT")) {
        reader.expect("TABLESPACE");
        reader.name();
      }
    } else {
      reader.accept("CASCADE");
    }
    reader.expectEnd();
    return true;
  }
  if (reader.accept("GRANT")) {
    out.operation = Operation::Grant;
    bool to = false;
    while (!reader.atEnd()) {
      const Token& token = reader.next();
      if (token.isOperator(",")) continue;
      if (!isName(token)) refuse(token.offset, "syntax error: unexpected \"" + token.text + "\"");
      to = to || token.is("TO");
      out.words.push_back(to ? lowerName(token) : upper(token.text));
    }
    if (!to || out.words.back() == "to") refuse(end, "syntax error: GRANT ... TO names expected");
    return true;
  }
  return false;
}

bool readSequenceStatement(const Tokens& tokens, Dialect dialect, uint32_t end, Rewritten& out) {
  if (dialect != Dialect::Oracle || tokens.size() < 2 || !tokens[1].is("SEQUENCE")) return false;
  bool create = tokens.front().is("CREATE");
  if (!create && !tokens.front().is("DROP")) return false;
  TokenReader reader(tokens, end, 2);
  out.operation = create ? Operation::CreateSequence : Operation::DropSequence;
  out.nameOffset = reader.peek().offset;
  out.words.push_back(unquotedName(reader.name()));
  if (create) {
    std::string start = "1", increment = "1";
    while (!reader.atEnd()) {
      if (reader.accept("START")) {
        reader.expect("WITH");
        start = reader.number();
      } else if (reader.accept("INCREMENT")) {
        reader.expect("BY");
        increment = reader.number();
      } else {
        refuse(reader.peek().offset, "syntax error: sequence option \"" + reader.peek().text + "\" not supported");
      }
    }
    out.words.push_back(start);
    out.words.push_back(increment);
  }
  reader.expectEnd();
  return true;
}

bool readProcedureDefinition(const Tokens& tokens, Dialect dialect, std::string_view text, Rewritten& out) {
  TokenReader reader(tokens, static_cast<uint32_t>(text.size()));
  bool create = reader.accept("CREATE");
  if (create && reader.accept("OR")) reader.expect("REPLACE");
  bool drop = !create && reader.accept("DROP");
  bool isProcedure = reader.peek().is("PROCEDURE") || (dialect == Dialect::Oracle && reader.peek().is("FUNCTION"));
  if ((create || drop) && isProcedure) {
    reader.next();
    out.operation = create ? Operation::CreateProcedure : Operation::DropProcedure;
    out.nameOffset = reader.peek().offset;
    out.words.push_back(lowerName(reader.name()));
    if (create) {
      out.procedureText = std::string(text);
    } else {
      if (reader.peek().isOperator(";")) reader.next();
      reader.expectEnd();
    }
    return true;
  }
  return false;
}

}  // namespace sqlstandin
