// A value crossing the stand-in's interface: a bound parameter, a fetched
// column, a procedure argument or result. It holds what SQLite stores.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace sqlstandin {

struct Blob {
  std::vector<uint8_t> bytes;
  bool operator==(const Blob&) const = default;
};

using Value = std::variant<std::monostate, int64_t, double, std::string, Blob>;

inline bool isNull(const Value& value) { return std::holds_alternative<std::monostate>(value); }

}  // namespace sqlstandin
