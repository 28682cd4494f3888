// Declared types are read as words and numbers: a name of one or two words
// ("DOUBLE PRECISION"), its numbers in parentheses, and for DATETIME and
// INTERVAL the units "FIRST[(n)] TO LAST[(n)]".
#include "platform/informixclient/TypeCodes.h"

#include <cctype>
#include <vector>

#include "platform/informixclient/DateTimeRecord.h"
#include "platform/informixclient/InformixClient.h"
#include "platform/sqlstandin/SqlToken.h"

namespace informixclient {

namespace {

struct TypeWords {
  std::vector<std::string> words;         // upper-cased
  std::vector<std::vector<int>> numbers;  // the numbers in parentheses after each word
};

std::optional<TypeWords> readType(const std::string& declared) {
  TypeWords type;
  size_t at = 0;
  while (at < declared.size()) {
    char c = declared[at];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++at;
    } else if (std::isalpha(static_cast<unsigned char>(c))) {
      size_t end = at;
      while (end < declared.size() && (std::isalnum(static_cast<unsigned char>(declared[end])) || declared[end] == '_'))
        ++end;
      type.words.push_back(sqlstandin::upper(declared.substr(at, end - at)));
      type.numbers.emplace_back();
      at = end;
    } else if (c == '(' && !type.words.empty()) {
      size_t close = declared.find(')', at);
      if (close == std::string::npos) return std::nullopt;
      std::string inside = declared.substr(at + 1, close - at - 1);
      size_t from = 0;
      while (from <= inside.size()) {
        size_t comma = inside.find(',', from);
        std::string part = inside.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        size_t first = part.find_first_not_of(' '), last = part.find_last_not_of(' ');
        if (first == std::string::npos) return std::nullopt;
        part = part.substr(first, last - first + 1);
        for (char d : part) {
          if (!std::isdigit(static_cast<unsigned char>(d))) return std::nullopt;
        }
        if (part.size() > 5) return std::nullopt;
        type.numbers.back().push_back(std::stoi(part));
        if (comma == std::string::npos) break;
        from = comma + 1;
      }
      at = close + 1;
    } else {
      return std::nullopt;
    }
  }
  if (type.words.empty()) return std::nullopt;
  return type;
}

std::optional<int> unitCode(const std::string& word, const std::vector<int>& numbers) {
  static const char* const names[] = {"YEAR", "", "MONTH", "", "DAY", "", "HOUR", "", "MINUTE", "", "SECOND"};
  for (int unit = 0; unit <= IFX_UNIT_SECOND; unit += 2) {
    if (word == names[unit]) return unit;
  }
  if (word != "FRACTION") return std::nullopt;
  int digits = numbers.empty() ? 3 : numbers[0];
  if (digits < 1 || digits > 5) return std::nullopt;
  return IFX_UNIT_SECOND + digits;
}

// DATETIME or INTERVAL units: digits * 256 + first * 16 + last. An
// interval's first unit has the precision given (default 2, 4 for YEAR).
std::optional<int> qualifierOf(const TypeWords& type, bool interval) {
  if (type.words.size() != 4 || type.words[2] != "TO") return std::nullopt;
  std::optional<int> first = unitCode(type.words[1], type.numbers[1]);
  std::optional<int> last = unitCode(type.words[3], type.numbers[3]);
  if (!first || !last || *first > *last || *first > IFX_UNIT_SECOND) return std::nullopt;
  int qualifier = datetimeQualifier(*first, *last);
  if (interval && !type.numbers[1].empty() && *first <= IFX_UNIT_SECOND) {
    int defaultDigits = *first == IFX_UNIT_YEAR ? 4 : 2;
    qualifier += (type.numbers[1][0] - defaultDigits) * 256;
  }
  return qualifier;
}

int precisionAndScale(const std::vector<int>& numbers, int defaultPrecision, int defaultScale) {
  int precision = numbers.empty() ? defaultPrecision : numbers[0];
  int scale = numbers.size() > 1 ? numbers[1] : defaultScale;
  return precision * 256 + scale;
}

}  // namespace

std::optional<ServerType> serverTypeOf(const std::string& declared) {
  std::optional<TypeWords> type = readType(declared);
  if (!type) return std::nullopt;
  const std::string& name = type->words[0];
  const std::vector<int>& numbers = type->numbers[0];
  size_t words = type->words.size();
  auto simple = [&](int code, int length) -> std::optional<ServerType> {
    if (words != 1) return std::nullopt;
    return ServerType{code, length};
  };
  if (name == "CHAR" || name == "CHARACTER" || name == "NCHAR") {
    int length = numbers.empty() ? 1 : numbers[0];
    return simple(name == "NCHAR" ? IFX_NCHAR : IFX_CHAR, length);
  }
  if (name == "VARCHAR" || name == "NVARCHAR") {
    if (numbers.empty() || numbers.size() > 2 || numbers[0] > 255) return std::nullopt;
    int minimum = numbers.size() > 1 ? numbers[1] : 0;
    return simple(name == "VARCHAR" ? IFX_VARCHAR : IFX_NVARCHAR, minimum * 256 + numbers[0]);
  }
  if (name == "SMALLINT") return simple(IFX_SMALLINT, 2);
  if (name == "INTEGER" || name == "INT") return simple(IFX_INTEGER, 4);
  if (name == "SERIAL") return simple(IFX_SERIAL, 4);
  if (name == "FLOAT") return simple(IFX_FLOAT, 8);
  if (name == "DOUBLE" && words == 2 && type->words[1] == "PRECISION") return ServerType{IFX_FLOAT, 8};
  if (name == "SMALLFLOAT" || name == "REAL") return simple(IFX_SMALLFLOAT, 4);
  if (name == "DECIMAL" || name == "DEC" || name == "NUMERIC")
    return simple(IFX_DECIMAL, precisionAndScale(numbers, 16, 0));
  if (name == "MONEY") return simple(IFX_MONEY, precisionAndScale(numbers, 16, 2));
  if (name == "DATE") return simple(IFX_DATE, 4);
  if (name == "BYTE") return simple(IFX_BYTE, 64);
  if (name == "TEXT") return simple(IFX_TEXT, 64);
  if (name == "DATETIME" || name == "INTERVAL") {
    std::optional<int> qualifier = qualifierOf(*type, name == "INTERVAL");
    if (!qualifier) return std::nullopt;
    return ServerType{name == "DATETIME" ? IFX_DATETIME : IFX_INTERVAL, *qualifier};
  }
  return std::nullopt;
}

StatementType statementTypeOf(const std::string& text, const sqlstandin::Rewritten& rewritten) {
  using sqlstandin::Operation;
  switch (rewritten.operation) {
    case Operation::Begin:
      return StatementBeginWork;
    case Operation::Commit:
      return StatementCommitWork;
    case Operation::Rollback:
      return StatementRollbackWork;
    case Operation::Set:
      return StatementSet;
    case Operation::CreateDatabase:
      return StatementCreateDatabase;
    case Operation::DropDatabase:
      return StatementDropDatabase;
    case Operation::CreateProcedure:
      return StatementCreateProcedure;
    case Operation::DropProcedure:
      return StatementDropProcedure;
    case Operation::CallProcedure:
      return StatementExecuteProcedure;
    case Operation::Sql:
      break;
    default:
      return StatementOther;
  }
  sqlstandin::Tokenized tokens = sqlstandin::tokenize(text);
  std::vector<std::string> words;
  for (const sqlstandin::Token& token : tokens.tokens) {
    if (words.size() == 3) break;
    words.push_back(token.kind == sqlstandin::TokenKind::Name ? sqlstandin::upper(token.text) : std::string());
  }
  words.resize(3);
  const std::string& first = words[0];
  if (first == "SELECT") {
    // "select ... into temp T" makes a table; it is not read through a cursor.
    return sqlstandin::upper(rewritten.sql).rfind("CREATE", 0) == 0 ? StatementSelectIntoTemp : StatementSelect;
  }
  if (first == "INSERT") return StatementInsert;
  if (first == "UPDATE") return StatementUpdate;
  if (first == "DELETE") return StatementDelete;
  if (first == "CREATE" || first == "DROP") {
    bool create = first == "CREATE";
    const std::string& object =
        words[1] == "TEMP" || words[1] == "UNIQUE" || words[1] == "DISTINCT" ? words[2] : words[1];
    if (object == "TABLE") return create ? StatementCreateTable : StatementDropTable;
    if (object == "INDEX") return create ? StatementCreateIndex : StatementDropIndex;
    if (object == "VIEW") return create ? StatementCreateView : StatementDropView;
  }
  if (first == "ALTER") return StatementAlterTable;
  return StatementOther;
}

}  // namespace informixclient
