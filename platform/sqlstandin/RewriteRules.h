// What the rules of the rewrite stage share: the token list they edit, the
// refusal they raise, and the rules themselves, grouped by what they touch.
// A rule edits the list in place; the stage renders it once at the end.
// Inside the stage a refusal is an exception (RewriteRefusal), caught where
// the stage answers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sqlstandin/Rewrite.h"
#include "platform/sqlstandin/SqlToken.h"

namespace sqlstandin {

using Tokens = std::vector<Token>;
constexpr size_t npos = static_cast<size_t>(-1);

struct RewriteRefusal {
  SqlError error;
};

[[noreturn]] void refuse(uint32_t offset, std::string message);

// Reads a statement from the front, for the statements whose whole shape a
// rule knows. Past the end it answers an empty token at the text's end.
class TokenReader {
 public:
  TokenReader(const Tokens& tokens, uint32_t endOffset, size_t at = 0)
      : tokens_(tokens), end_(endOffset), at_(at) {}

  bool atEnd() const { return at_ >= tokens_.size(); }
  size_t position() const { return at_; }
  void seek(size_t at) { at_ = at; }
  const Token& peek(size_t ahead = 0) const;
  const Token& next();
  bool accept(std::string_view word);
  void expect(std::string_view word);
  void expectOperator(std::string_view op);
  // A name, plain or quoted; an owner before a dot is skipped.
  const Token& name();
  std::string number();
  void expectEnd();
  uint32_t endOffset() const { return end_; }

 private:
  const Tokens& tokens_;
  mutable Token endToken_;  // what peek answers past the end
  uint32_t end_;
  size_t at_;
};

// Index of the ")" that closes the "(" at `open`, or npos.
size_t matchingClose(const Tokens& tokens, size_t open);

// Splits [begin, end) at the commas of its own level.
std::vector<std::pair<size_t, size_t>> splitAtCommas(const Tokens& tokens, size_t begin, size_t end);

// The rules. Each one applies everywhere in the statement.
void refuseForeignConstructs(const Tokens& tokens, Dialect dialect);
void qualifyNames(Tokens& tokens, const RewriteContext& context);
void rewriteOuterJoins(Tokens& tokens, Dialect dialect);
void rewriteMatches(Tokens& tokens, std::string_view text);
void rewriteLike(Tokens& tokens);
void rewriteDatetimeLiterals(Tokens& tokens, std::string_view text);
void rewriteToDate(Tokens& tokens);
void rewriteNextval(Tokens& tokens, Rewritten& out);
void removeForUpdate(Tokens& tokens, Rewritten& out);
void rewriteColumnTypes(Tokens& tokens, Dialect dialect);
void rewriteIntoTemp(Tokens& tokens);

// Statements the session carries out itself, or whose whole shape changes.
// Each answers false when the statement is not of its kind.
bool readTransactionStatement(const Tokens& tokens, Dialect dialect, uint32_t end, Rewritten& out);
bool readSetStatement(const Tokens& tokens, Dialect dialect, uint32_t end, Rewritten& out);
bool readServerStatement(const Tokens& tokens, Dialect dialect, uint32_t end, Rewritten& out);
// A procedure's text is stored, not run: its definition is read before the
// refusals look at the statement.
bool readProcedureDefinition(const Tokens& tokens, Dialect dialect, std::string_view text, Rewritten& out);
// "EXECUTE PROCEDURE name (args)" (Informix) or "begin [:r :=] name [(args)]; end;"
// (Oracle); the arguments become one SELECT the session evaluates.
bool readCallStatement(const Tokens& tokens, Dialect dialect, std::string_view text, Rewritten& out);
bool readSequenceStatement(const Tokens& tokens, Dialect dialect, uint32_t end, Rewritten& out);
bool readConstraintStatement(Tokens& tokens, uint32_t end, Rewritten& out);
bool readDropTable(Tokens& tokens, Dialect dialect, uint32_t end, Rewritten& out);

}  // namespace sqlstandin
