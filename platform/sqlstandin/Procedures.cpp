#include "platform/sqlstandin/Procedures.h"

#include <cctype>
#include <mutex>

#include "platform/sqlstandin/SqlToken.h"

namespace sqlstandin {

namespace {

std::mutex registryMutex;

std::vector<NativeProcedure>& registry() {
  static std::vector<NativeProcedure> natives;
  return natives;
}

std::string normalised(std::string_view text) {
  std::string result;
  bool blank = false;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      blank = !result.empty();
      continue;
    }
    if (blank) result += ' ';
    blank = false;
    result += c;
  }
  return result;
}

}  // namespace

void registerNativeProcedure(NativeProcedure procedure) {
  std::lock_guard lock(registryMutex);
  for (NativeProcedure& existing : registry()) {
    if (upper(existing.name) == upper(procedure.name)) {
      existing = std::move(procedure);
      return;
    }
  }
  registry().push_back(std::move(procedure));
}

std::optional<NativeProcedure> findNativeProcedure(std::string_view name) {
  std::lock_guard lock(registryMutex);
  for (const NativeProcedure& existing : registry()) {
    if (upper(existing.name) == upper(name)) return existing;
  }
  return std::nullopt;
}

bool sameProcedureText(std::string_view a, std::string_view b) { return normalised(a) == normalised(b); }

std::optional<NativeProcedure> nativeImplementing(const NativeProcedure& native, std::string_view text) {
  if (!native.bodyForText) {
    if (!sameProcedureText(native.text, text)) return std::nullopt;
    return native;
  }
  std::optional<ProcedureBody> body = native.bodyForText(text);
  if (!body) return std::nullopt;
  NativeProcedure bound = native;
  bound.text = std::string(text);
  bound.body = std::move(*body);
  return bound;
}

}  // namespace sqlstandin
