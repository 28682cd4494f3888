#include "platform/oraclecall/ProcedureDescription.h"

#include <algorithm>
#include <cstring>

#include "platform/oraclecall/CallErrors.h"
#include "platform/oraclecall/ColumnDescription.h"

namespace oraclecall {

namespace {

void fill(const ProcedureSlots& arrays, uint32_t slot, uint16_t position, std::string_view name,
          std::string_view type, unsigned char mode) {
  ColumnDescription description;
  if (!describeDeclaredType(type, &description)) description = ColumnDescription();
  arrays.overload[slot] = 0;
  arrays.position[slot] = position;
  arrays.level[slot] = 0;
  size_t fits = std::min(name.size(), static_cast<size_t>(ORACLECALL_ARGUMENT_NAME_LENGTH));
  std::memset(arrays.names[slot], 0, ORACLECALL_ARGUMENT_NAME_LENGTH);
  std::memcpy(arrays.names[slot], name.data(), fits);
  arrays.nameLengths[slot] = static_cast<uint16_t>(fits);
  arrays.types[slot] = static_cast<uint16_t>(description.serverType);
  arrays.defaults[slot] = 0;
  arrays.modes[slot] = mode;
  arrays.sizes[slot] = static_cast<uint32_t>(std::max(description.size, 0));
  arrays.precisions[slot] = description.precision;
  arrays.scales[slot] = description.scale;
  arrays.radixes[slot] = description.serverType == 2 ? 10 : 0;
  arrays.spare[slot] = 0;
}

unsigned char modeCode(sqlstandin::ArgumentMode mode) {
  switch (mode) {
    case sqlstandin::ArgumentMode::In:
      return ORACLECALL_ARGUMENT_IN;
    case sqlstandin::ArgumentMode::Out:
      return ORACLECALL_ARGUMENT_OUT;
    case sqlstandin::ArgumentMode::InOut:
      break;
  }
  return ORACLECALL_ARGUMENT_IN_OUT;
}

}  // namespace

int describeProcedure(sqlstandin::Session& session, std::string_view name, const ProcedureSlots& arrays,
                      uint32_t* slots) {
  size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) name.remove_prefix(dot + 1);
  sqlstandin::SqlError error;
  std::optional<sqlstandin::NativeProcedure> procedure = session.describeProcedure(name, &error);
  if (!procedure) return codes::unknownObject;
  bool isFunction = !procedure->returnTypes.empty();
  size_t needed = procedure->arguments.size() + (isFunction ? 1 : 0);
  if (needed > *slots) return codes::blockFailed;
  uint32_t slot = 0;
  if (isFunction) fill(arrays, slot++, 0, "", procedure->returnTypes.front(), ORACLECALL_ARGUMENT_OUT);
  for (size_t i = 0; i < procedure->arguments.size(); ++i) {
    const sqlstandin::ProcedureArgument& argument = procedure->arguments[i];
    fill(arrays, slot++, static_cast<uint16_t>(i + 1), argument.name, argument.type, modeCode(argument.mode));
  }
  *slots = slot;
  return 0;
}

}  // namespace oraclecall
