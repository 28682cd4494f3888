// Outer joins of both dialects become LEFT JOIN ... ON. Informix marks the
// optional table in the FROM list ("a t0, OUTER b t1"); Oracle marks the
// optional side of each condition ("t0.x = t1.y (+)"). Either way the WHERE
// clause is cut into its conjuncts (AND groups flattened), a conjunct that
// belongs to an optional table goes into that table's ON, and the rest stay
// in WHERE. A condition on the optional table must not stay in WHERE: there
// it would drop the rows the outer join keeps.
#include <algorithm>

#include "platform/sqlstandin/RewriteRules.h"

namespace sqlstandin {

namespace {

using Range = std::pair<size_t, size_t>;

bool isName(const Token& token) { return token.kind == TokenKind::Name || token.kind == TokenKind::QuotedName; }

bool endsClause(const Token& token) {
  for (std::string_view word : {"WHERE", "GROUP", "ORDER", "HAVING", "UNION", "INTERSECT", "EXCEPT", "INTO", "FOR"}) {
    if (token.is(word)) return true;
  }
  return token.isOperator(";");
}

bool isPlusMark(const Tokens& tokens, size_t at) {
  return at + 2 < tokens.size() && tokens[at].isOperator("(") && tokens[at + 1].isOperator("+") &&
         tokens[at + 2].isOperator(")");
}

struct Item {
  Range tokens;       // without OUTER
  uint32_t offset;    // where the item starts, OUTER included
  std::string alias;  // upper-cased; the table name when there is no alias
  bool optional = false;
  std::vector<Range> on;
};

// Where one SELECT's FROM list and WHERE clause are.
struct SelectShape {
  size_t from = npos, fromEnd = npos, where = npos, whereEnd = npos;
};

SelectShape shapeOf(const Tokens& tokens, size_t select) {
  SelectShape shape;
  int depth = 0;
  size_t at = select + 1;
  for (; at < tokens.size(); ++at) {
    const Token& token = tokens[at];
    if (token.isOperator("(")) ++depth;
    if (token.isOperator(")") && depth-- == 0) break;
    if (depth != 0) continue;
    if (shape.from == npos) {
      if (token.is("FROM")) shape.from = at;
    } else if (shape.fromEnd == npos) {
      if (!endsClause(token)) continue;
      shape.fromEnd = at;
      if (!token.is("WHERE")) return shape;
      shape.where = at;
    } else if (endsClause(token)) {
      shape.whereEnd = at;
      return shape;
    }
  }
  if (shape.from != npos && shape.fromEnd == npos) shape.fromEnd = at;
  if (shape.where != npos) shape.whereEnd = at;
  return shape;
}

// Cuts [begin, end) into conjuncts. A level holding OR stays whole (AND
// binds tighter, so cutting it would change the condition); a conjunct
// that is an AND group in parentheses is cut in turn.
void splitConjuncts(const Tokens& tokens, size_t begin, size_t end, std::vector<Range>& out) {
  std::vector<size_t> ands;
  int depth = 0;
  bool between = false;
  for (size_t at = begin; at < end; ++at) {
    if (tokens[at].isOperator("(")) ++depth;
    if (tokens[at].isOperator(")")) --depth;
    if (depth != 0) continue;
    if (tokens[at].is("OR")) {
      out.emplace_back(begin, end);
      return;
    }
    if (tokens[at].is("BETWEEN")) between = true;
    if (tokens[at].is("AND")) {
      if (between) {
        between = false;
      } else {
        ands.push_back(at);
      }
    }
  }
  ands.push_back(end);
  size_t start = begin;
  for (size_t cut : ands) {
    if (cut == start) refuse(tokens[std::min(cut, tokens.size() - 1)].offset, "syntax error: empty condition");
    if (tokens[start].isOperator("(") && matchingClose(tokens, start) == cut - 1) {
      std::vector<Range> inner;
      splitConjuncts(tokens, start + 1, cut - 1, inner);
      if (inner.size() > 1) {
        out.insert(out.end(), inner.begin(), inner.end());
        start = cut + 1;
        continue;
      }
    }
    out.emplace_back(start, cut);
    start = cut + 1;
  }
}

std::vector<Item> readItems(const Tokens& tokens, const SelectShape& shape, Dialect dialect, bool& anyOuter) {
  std::vector<Item> items;
  for (Range part : splitAtCommas(tokens, shape.from + 1, shape.fromEnd)) {
    if (part.first == part.second) refuse(tokens[std::min(part.first, tokens.size() - 1)].offset, "syntax error: empty FROM item");
    Item item;
    item.offset = tokens[part.first].offset;
    if (dialect == Dialect::Informix && tokens[part.first].is("OUTER")) {
      item.optional = true;
      anyOuter = true;
      ++part.first;
    }
    item.tokens = part;
    size_t length = part.second - part.first;
    bool plain = (length == 1 && isName(tokens[part.first])) ||
                 (length == 2 && isName(tokens[part.first]) && isName(tokens[part.first + 1])) ||
                 (length == 3 && isName(tokens[part.first]) && tokens[part.first + 1].is("AS") && isName(tokens[part.first + 2]));
    if (plain) item.alias = upper(unquotedName(tokens[part.second - 1]));
    items.push_back(item);
  }
  return items;
}

// The items a conjunct names as "alias.column".
std::vector<size_t> namedItems(const Tokens& tokens, Range conjunct, const std::vector<Item>& items) {
  std::vector<size_t> named;
  for (size_t at = conjunct.first; at + 1 < conjunct.second; ++at) {
    if (!isName(tokens[at]) || !tokens[at + 1].isOperator(".")) continue;
    if (at > conjunct.first && tokens[at - 1].isOperator(".")) continue;
    std::string alias = upper(unquotedName(tokens[at]));
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].alias == alias && std::find(named.begin(), named.end(), i) == named.end()) named.push_back(i);
    }
  }
  return named;
}

// The item an Oracle conjunct marks optional with "(+)", or npos.
size_t markedItem(const Tokens& tokens, Range conjunct, const std::vector<Item>& items) {
  size_t marked = npos;
  for (size_t at = conjunct.first; at < conjunct.second; ++at) {
    if (!isPlusMark(tokens, at)) continue;
    if (marked != npos) refuse(tokens[at].offset, "syntax error: (+) on both sides of a condition");
    bool column = at >= conjunct.first + 3 && isName(tokens[at - 3]) && tokens[at - 2].isOperator(".");
    std::string alias = column ? upper(unquotedName(tokens[at - 3])) : std::string();
    for (size_t i = 0; i < items.size() && column; ++i) {
      if (items[i].alias == alias) marked = i;
    }
    if (marked == npos) refuse(tokens[at].offset, "syntax error: (+) follows a column of a table of the FROM list");
  }
  return marked;
}

void appendWithoutMarks(Tokens& out, const Tokens& tokens, Range range) {
  for (size_t at = range.first; at < range.second; ++at) {
    if (isPlusMark(tokens, at)) {
      at += 2;
      continue;
    }
    out.push_back(tokens[at]);
  }
}

void appendConjuncts(Tokens& out, const Tokens& tokens, const std::vector<Range>& conjuncts, uint32_t anchor) {
  for (size_t i = 0; i < conjuncts.size(); ++i) {
    uint32_t at = tokens[conjuncts[i].first].offset;
    if (i > 0) out.push_back(syntheticToken(TokenKind::Name, "AND", anchor));
    out.push_back(syntheticToken(TokenKind::Operator, "(", at));
    appendWithoutMarks(out, tokens, conjuncts[i]);
    out.push_back(syntheticToken(TokenKind::Operator, ")", at));
  }
}

void joinSelect(Tokens& tokens, size_t select, Dialect dialect) {
  SelectShape shape = shapeOf(tokens, select);
  if (shape.from == npos) return;
  bool anyOuter = false;
  std::vector<Item> items = readItems(tokens, shape, dialect, anyOuter);
  std::vector<Range> conjuncts;
  if (shape.where != npos) {
    if (shape.where + 1 == shape.whereEnd) refuse(tokens[shape.where].offset, "syntax error: empty WHERE clause");
    splitConjuncts(tokens, shape.where + 1, shape.whereEnd, conjuncts);
  }
  std::vector<size_t> owner(conjuncts.size(), npos);
  if (dialect == Dialect::Oracle) {
    for (size_t c = 0; c < conjuncts.size(); ++c) {
      owner[c] = markedItem(tokens, conjuncts[c], items);
      if (owner[c] != npos) {
        items[owner[c]].optional = true;
        anyOuter = true;
      }
    }
  }
  if (!anyOuter) return;
  for (const Item& item : items) {
    if (item.alias.empty()) refuse(item.offset, "syntax error: an outer join takes tables with optional aliases only");
  }
  if (std::all_of(items.begin(), items.end(), [](const Item& item) { return item.optional; })) {
    refuse(items.front().offset, "syntax error: every table of the outer join is optional");
  }
  std::vector<Range> kept;
  for (size_t c = 0; c < conjuncts.size(); ++c) {
    if (dialect == Dialect::Informix) {
      for (size_t i : namedItems(tokens, conjuncts[c], items)) {
        if (items[i].optional && (owner[c] == npos || i > owner[c])) owner[c] = i;
      }
    }
    if (owner[c] == npos) {
      kept.push_back(conjuncts[c]);
    } else {
      items[owner[c]].on.push_back(conjuncts[c]);
    }
  }

  Tokens out(tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(shape.from) + 1);
  bool first = true;
  for (const Item& item : items) {
    if (item.optional) continue;
    if (!first) out.push_back(syntheticToken(TokenKind::Operator, ",", item.offset));
    first = false;
    out.insert(out.end(), tokens.begin() + static_cast<std::ptrdiff_t>(item.tokens.first),
               tokens.begin() + static_cast<std::ptrdiff_t>(item.tokens.second));
  }
  for (const Item& item : items) {
    if (!item.optional) continue;
    out.push_back(syntheticToken(TokenKind::Name, "LEFT", item.offset));
    out.push_back(syntheticToken(TokenKind::Name, "JOIN", item.offset));
    out.insert(out.end(), tokens.begin() + static_cast<std::ptrdiff_t>(item.tokens.first),
               tokens.begin() + static_cast<std::ptrdiff_t>(item.tokens.second));
    out.push_back(syntheticToken(TokenKind::Name, "ON", item.offset));
    if (item.on.empty()) {
      out.push_back(syntheticToken(TokenKind::Number, "1", item.offset));
    } else {
      appendConjuncts(out, tokens, item.on, item.offset);
    }
  }
  size_t rest = shape.fromEnd;
  if (shape.where != npos) {
    if (!kept.empty()) {
      out.push_back(tokens[shape.where]);
      appendConjuncts(out, tokens, kept, tokens[shape.where].offset);
    }
    rest = shape.whereEnd;
  }
  out.insert(out.end(), tokens.begin() + static_cast<std::ptrdiff_t>(rest), tokens.end());
  tokens = std::move(out);
}

}  // namespace

void rewriteOuterJoins(Tokens& tokens, Dialect dialect) {
  // The innermost SELECT first: rewriting one changes only what follows it.
  for (size_t at = tokens.size(); at-- > 0;) {
    if (tokens[at].is("SELECT")) joinSelect(tokens, at, dialect);
  }
  for (size_t at = 0; at < tokens.size(); ++at) {
    if (tokens[at].is("OUTER") || isPlusMark(tokens, at)) {
      refuse(tokens[at].offset, "syntax error: an outer join outside the FROM list and WHERE clause of a SELECT");
    }
  }
}

}  // namespace sqlstandin
