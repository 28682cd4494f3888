#include "platform/oraclecall/SequenceSeeding.h"

#include <cctype>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/sqlstandin/Procedures.h"
#include "platform/sqlstandin/Session.h"
#include "platform/sqlstandin/Statement.h"

namespace oraclecall {

namespace {

using sqlstandin::ProcedureBody;
using sqlstandin::Session;
using sqlstandin::SqlError;
using sqlstandin::Statement;
using sqlstandin::Value;

constexpr char kBefore[] =
    "create procedure ov_set_sequence is\n    xxx number;\n    yyy number;\nbegin\n    select max(counter) into xxx "
    "from ov_temp_table;\n    if xxx is not NULL then\n        yyy := 0;\n        while (yyy < xxx) loop\n          "
    "  select ";
constexpr char kAfter[] = ".nextval into yyy from dual;\n        end loop;\n    end if;\nend;\n";

// The sequence a text of the family names: the one word between the fixed
// parts, a plain name.
std::optional<std::string> sequenceOf(std::string_view text) {
  std::string_view before = kBefore, after = kAfter;
  size_t at = text.find(".nextval into yyy");
  if (at == std::string_view::npos) return std::nullopt;
  size_t start = at;
  while (start > 0 && (std::isalnum(static_cast<unsigned char>(text[start - 1])) || text[start - 1] == '_' ||
                       text[start - 1] == '$' || text[start - 1] == '#'))
    start--;
  std::string name(text.substr(start, at - start));
  if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) return std::nullopt;
  std::string expected = std::string(before) + name + std::string(after);
  if (!sqlstandin::sameProcedureText(expected, text)) return std::nullopt;
  return name;
}

std::optional<double> number(const Value& value) {
  if (auto* i = std::get_if<int64_t>(&value)) return static_cast<double>(*i);
  if (auto* d = std::get_if<double>(&value)) return *d;
  if (auto* s = std::get_if<std::string>(&value)) return std::stod(*s);
  return std::nullopt;
}

// The first column of the one row the query answers.
std::optional<Value> single(Session& session, const std::string& sql, SqlError* error) {
  std::unique_ptr<Statement> statement = session.prepare(sql, error);
  if (!statement || statement->step(error) != Statement::Step::Row) return std::nullopt;
  return statement->column(0);
}

ProcedureBody seeding(std::string sequence) {
  return [sequence](Session& session, std::vector<Value>&, std::vector<Value>&, SqlError* error) {
    std::optional<Value> largest = single(session, "select max(counter) from ov_temp_table", error);
    if (!largest) return false;
    std::optional<double> xxx = number(*largest);
    if (!xxx) return true;
    double yyy = 0;
    while (yyy < *xxx) {
      std::optional<Value> next = single(session, "select " + sequence + ".nextval from dual", error);
      if (!next) return false;
      yyy = number(*next).value_or(*xxx);
    }
    return true;
  };
}

}  // namespace

void registerSequenceSeeding() {
  static std::once_flag once;
  std::call_once(once, [] {
    sqlstandin::NativeProcedure native;
    native.name = "ov_set_sequence";
    native.bodyForText = [](std::string_view text) -> std::optional<ProcedureBody> {
      std::optional<std::string> sequence = sequenceOf(text);
      if (!sequence) return std::nullopt;
      return seeding(*sequence);
    };
    sqlstandin::registerNativeProcedure(std::move(native));
  });
}

}  // namespace oraclecall
