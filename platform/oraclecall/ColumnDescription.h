// What describing a select-list item or a procedure argument answers: the
// server type from the declared type ("VARCHAR2(20)", "NUMBER(8,2)",
// "LONG RAW", ...), or from the value itself when nothing is declared.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/sqlstandin/Value.h"

namespace oraclecall {

struct ColumnDescription {
  int16_t serverType = 1;
  int32_t size = 0;
  int32_t displaySize = 0;
  int16_t precision = 0;
  int16_t scale = 0;
};

// 1 VARCHAR2, 2 NUMBER, 8 LONG, 11 ROWID, 12 DATE, 23 RAW, 24 LONG RAW,
// 96 CHAR, 102 REFCURSOR, 106 MLSLABEL; false for a declared type none of
// them names.
bool describeDeclaredType(std::string_view declared, ColumnDescription* description);

// A column without a declared type, by the value it holds (NULL: VARCHAR2).
ColumnDescription describeValue(const sqlstandin::Value& value);

}  // namespace oraclecall
