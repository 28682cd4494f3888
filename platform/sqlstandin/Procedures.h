// Stored procedures are natives: C++ functions registered by name (any
// letter case), each with the text it implements, its arguments and its
// return types. CREATE PROCEDURE stores the caller's text in the database
// and binds the native of that name only when the text is the native's own
// (white space aside); a procedure whose text no native implements is
// stored but refuses every call, so a wrongly generated text shows.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sqlstandin/SqlError.h"
#include "platform/sqlstandin/Value.h"

namespace sqlstandin {

class Session;

enum class ArgumentMode { In, Out, InOut };

struct ProcedureArgument {
  std::string name;
  std::string type;
  ArgumentMode mode = ArgumentMode::In;
};

// The body gets the arguments in declared order (nulls for those not
// given), may change the out ones, and fills `results` with its return
// values. It may run statements on the session.
using ProcedureBody = std::function<bool(Session& session, std::vector<Value>& arguments,
                                         std::vector<Value>& results, SqlError* error)>;

struct NativeProcedure {
  std::string name;
  std::string text;
  std::vector<ProcedureArgument> arguments;
  std::vector<std::string> returnTypes;
  ProcedureBody body;
  // For a native that implements a family of texts (one per name it
  // works on, say): the body for a text of the family, nothing for any
  // other text. When set, it decides in place of `text` and `body`.
  std::function<std::optional<ProcedureBody>(std::string_view text)> bodyForText = nullptr;
};

// Registers (or replaces) a native for every session of the process.
void registerNativeProcedure(NativeProcedure procedure);
std::optional<NativeProcedure> findNativeProcedure(std::string_view name);

// Whether two procedure texts are the same once runs of white space are one
// blank and the ends are trimmed.
bool sameProcedureText(std::string_view a, std::string_view b);

// The native with the body that runs `text` when the native implements it.
std::optional<NativeProcedure> nativeImplementing(const NativeProcedure& native, std::string_view text);

}  // namespace sqlstandin
