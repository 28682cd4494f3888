// The rules for schema statements: column types SQLite cannot parse or
// would compare wrongly, "select ... into temp", "drop table ... cascade",
// and constraints added by ALTER TABLE, which are recorded for the catalogs
// (a primary key also becomes a unique index; a foreign key is recorded,
// not enforced).
#include "platform/sqlstandin/RewriteRules.h"

namespace sqlstandin {

namespace {

bool isName(const Token& token) { return token.kind == TokenKind::Name || token.kind == TokenKind::QuotedName; }

std::vector<std::string> columnList(TokenReader& reader) {
  std::vector<std::string> columns;
  reader.expectOperator("(");
  do {
    columns.push_back(unquotedName(reader.name()));
  } while (reader.peek().isOperator(",") && (reader.next(), true));
  reader.expectOperator(")");
  return columns;
}

std::string quotedIdentifier(std::string_view name) {
  std::string quoted = "\"";
  for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

}  // namespace

bool readConstraintStatement(Tokens& tokens, uint32_t end, Rewritten& out) {
  TokenReader reader(tokens, end);
  if (!reader.accept("ALTER")) return false;
  reader.expect("TABLE");
  const Token tableToken = reader.name();
  if (!reader.accept("ADD")) return false;  // other ALTER TABLE forms pass to SQLite
  ConstraintRecord record;
  record.table = unquotedName(tableToken);
  bool named = reader.accept("CONSTRAINT");
  bool wrapped = named && reader.peek().isOperator("(");
  if (wrapped) reader.next();
  if (named && isName(reader.peek()) && (reader.peek(1).is("PRIMARY") || reader.peek(1).is("FOREIGN"))) {
    record.name = unquotedName(reader.name());
  }
  uint32_t kindOffset = reader.peek().offset;
  if (reader.accept("PRIMARY")) {
    reader.expect("KEY");
    record.kind = 'P';
    record.columns = columnList(reader);
  } else if (reader.accept("FOREIGN")) {
    reader.expect("KEY");
    record.kind = 'R';
    record.columns = columnList(reader);
    reader.expect("REFERENCES");
    record.referencedTable = unquotedName(reader.name());
    if (reader.peek().isOperator("(")) record.referencedColumns = columnList(reader);
  } else {
    refuse(kindOffset, "syntax error: PRIMARY KEY or FOREIGN KEY expected");
  }
  if (wrapped) reader.expectOperator(")");
  if (reader.accept("CONSTRAINT")) record.name = unquotedName(reader.name());
  reader.expectEnd();
  // An unnamed foreign key is named by the session, which knows how many
  // the table has.
  if (record.name.empty() && record.kind == 'P') record.name = record.table + "_pk";
  out.nameOffset = tableToken.offset;
  out.constraints.push_back(record);
  if (record.kind == 'R') {
    tokens.clear();
    return true;
  }
  // The unique index answers duplicate keys as the server would.
  uint32_t anchor = tokens.front().offset;
  Tokens index = {syntheticToken(TokenKind::Name, "CREATE", anchor), syntheticToken(TokenKind::Name, "UNIQUE", anchor),
                  syntheticToken(TokenKind::Name, "INDEX", anchor),
                  syntheticToken(TokenKind::QuotedName, quotedIdentifier(record.name), anchor),
                  syntheticToken(TokenKind::Name, "ON", anchor), tableToken,
                  syntheticToken(TokenKind::Operator, "(", kindOffset)};
  for (size_t i = 0; i < record.columns.size(); ++i) {
    if (i > 0) index.push_back(syntheticToken(TokenKind::Operator, ",", kindOffset));
    index.push_back(syntheticToken(TokenKind::QuotedName, quotedIdentifier(record.columns[i]), kindOffset));
  }
  index.push_back(syntheticToken(TokenKind::Operator, ")", kindOffset));
  tokens = std::move(index);
  return true;
}

bool readDropTable(Tokens& tokens, Dialect dialect, uint32_t end, Rewritten& out) {
  if (tokens.size() < 3 || !tokens[0].is("DROP") || !tokens[1].is("TABLE")) return false;
  TokenReader reader(tokens, end, 2);
  const Token& table = reader.name();
  size_t kept = reader.position();
  if (reader.accept("CASCADE") && dialect == Dialect::Oracle) reader.expect("CONSTRAINTS");
  reader.expectEnd();
  out.droppedTable = unquotedName(table);
  out.nameOffset = table.offset;
  tokens.resize(kept);
  return true;
}

void rewriteColumnTypes(Tokens& tokens, Dialect dialect) {
  // Only the list of columns that follows the table's name: a table made
  // from a SELECT has no types to rewrite.
  size_t list = tokens[1].is("TEMP") ? 4 : 3;
  if (list >= tokens.size() || !tokens[list].isOperator("(")) return;
  int depth = 0;
  for (size_t at = list; at < tokens.size() && (at == list || depth > 0); ++at) {
    if (tokens[at].isOperator("(")) ++depth;
    if (tokens[at].isOperator(")")) --depth;
    // A column definition starts after "(" or "," of the table's own list.
    bool definition = depth == 1 && (tokens[at].isOperator("(") || tokens[at].isOperator(","));
    if (!definition || at + 2 >= tokens.size() || !isName(tokens[at + 1])) continue;
    size_t type = at + 2;
    if (tokens[type].is("DATETIME") || tokens[type].is("INTERVAL")) {
      // "DATETIME YEAR TO SECOND": TO is a keyword to SQLite, so the whole
      // type name goes in quotes.
      size_t last = type;
      if (type + 3 < tokens.size() && isName(tokens[type + 1]) && tokens[type + 2].is("TO") && isName(tokens[type + 3])) {
        last = type + 3;
      }
      if (last + 3 < tokens.size() && tokens[last + 1].isOperator("(") && tokens[last + 2].kind == TokenKind::Number &&
          tokens[last + 3].isOperator(")")) {
        last += 3;
      }
      std::string name;
      for (size_t i = type; i <= last; ++i) {
        bool joined = i == type || tokens[i].kind == TokenKind::Operator || tokens[i - 1].isOperator("(");
        if (!joined) name += ' ';
        name += upper(tokens[i].text);
      }
      Token quoted = syntheticToken(TokenKind::QuotedName, quotedIdentifier(name), tokens[type].offset);
      tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(type), tokens.begin() + static_cast<std::ptrdiff_t>(last) + 1);
      tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(type), quoted);
    } else if (dialect == Dialect::Informix && tokens[type].is("DATE")) {
      // Dates are kept as the month/day/year text the adaptor writes; the
      // collation orders them by date.
      uint32_t anchor = tokens[type].offset;
      Tokens collate = {syntheticToken(TokenKind::Name, "COLLATE", anchor), syntheticToken(TokenKind::Name, "standin_mdy", anchor)};
      tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(type) + 1, collate.begin(), collate.end());
    }
  }
}

void rewriteIntoTemp(Tokens& tokens) {
  if (tokens.empty() || !tokens.front().is("SELECT")) return;
  int depth = 0;
  for (size_t at = 0; at + 2 < tokens.size(); ++at) {
    if (tokens[at].isOperator("(")) ++depth;
    if (tokens[at].isOperator(")")) --depth;
    if (depth != 0 || !tokens[at].is("INTO") || !tokens[at + 1].is("TEMP")) continue;
    Token table = tokens[at + 2];
    if (!isName(table)) refuse(table.offset, "syntax error: a table name expected");
    size_t after = at + 3;
    if (after + 2 < tokens.size() && tokens[after].is("WITH") && tokens[after + 1].is("NO") && tokens[after + 2].is("LOG")) {
      after += 3;
    }
    if (after != tokens.size()) refuse(tokens[after].offset, "syntax error: INTO TEMP ends the statement");
    uint32_t anchor = tokens[at].offset;
    tokens.resize(at);
    Tokens head = {syntheticToken(TokenKind::Name, "CREATE", anchor), syntheticToken(TokenKind::Name, "TEMP", anchor),
                   syntheticToken(TokenKind::Name, "TABLE", anchor), table, syntheticToken(TokenKind::Name, "AS", anchor)};
    tokens.insert(tokens.begin(), head.begin(), head.end());
    return;
  }
}

}  // namespace sqlstandin
