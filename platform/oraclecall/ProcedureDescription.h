// Describing a stored procedure's arguments into the caller's parallel
// arrays: a function's result in the first slot (position 0), then each
// argument in declared order from position 1, all at level 0 of overload 0.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/oraclecall/OracleCall.h"
#include "platform/sqlstandin/Session.h"

namespace oraclecall {

struct ProcedureSlots {
  uint16_t* overload;
  uint16_t* position;
  uint16_t* level;
  char (*names)[ORACLECALL_ARGUMENT_NAME_LENGTH];
  uint16_t* nameLengths;
  uint16_t* types;
  unsigned char* defaults;
  unsigned char* modes;
  uint32_t* sizes;
  int16_t* precisions;
  int16_t* scales;
  unsigned char* radixes;
  uint32_t* spare;
};

// Answers 0, or 4043 for an unknown procedure ("OWNER.NAME" names NAME) and
// 6550 when the arrays have fewer slots than it needs; `*slots` gives the
// arrays' size and gets the slots filled.
int describeProcedure(sqlstandin::Session& session, std::string_view name, const ProcedureSlots& arrays,
                      uint32_t* slots);

}  // namespace oraclecall
