#include "platform/oraclecall/ClientTypes.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/oraclecall/CallErrors.h"
#include "platform/oraclecall/OracleCall.h"
#include "platform/oraclecall/ServerDate.h"
#include "platform/oraclecall/VariableNumber.h"

namespace oraclecall {

using sqlstandin::Blob;
using sqlstandin::Value;

namespace {

std::string textOf(const Value& value) {
  if (const auto* integer = std::get_if<int64_t>(&value)) return std::to_string(*integer);
  if (const auto* real = std::get_if<double>(&value)) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.15g", *real);
    return buffer;
  }
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  std::string hex;
  static const char digits[] = "0123456789ABCDEF";
  for (uint8_t byte : std::get<Blob>(value).bytes) {
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  return hex;
}

// A value as a number: an integer when it is one, else a double.
int numberOf(const Value& value, Value* number) {
  if (std::holds_alternative<int64_t>(value) || std::holds_alternative<double>(value)) {
    *number = value;
    return 0;
  }
  if (std::holds_alternative<Blob>(value)) return codes::inconsistentTypes;
  std::vector<uint8_t> bytes;
  int code = encodeVariableNumber(value, &bytes);
  if (code != 0) return code;
  std::string text;
  decodeVariableNumber(bytes.data(), bytes.size(), &text);
  *number = numberValue(text);
  return 0;
}

bool isIntegerWidth(int32_t width) { return width == 1 || width == 2 || width == 4 || width == 8; }

// The slot holds the integer's low bytes: this platform is little-endian.
int writeInteger(const Value& value, bool isSigned, void* slot, int32_t capacity) {
  if (!isIntegerWidth(capacity)) return codes::inconsistentTypes;
  Value number;
  if (int code = numberOf(value, &number)) return code;
  // Fractions round half away from zero, as the server converts them.
  long double n = std::holds_alternative<double>(number) ? std::round(static_cast<long double>(std::get<double>(number)))
                                                          : static_cast<long double>(std::get<int64_t>(number));
  int bits = capacity * 8;
  long double low = isSigned ? -std::ldexp(1.0L, bits - 1) : 0.0L;
  long double high = std::ldexp(1.0L, isSigned ? bits - 1 : bits);
  if (!(n >= low && n < high)) return codes::integerOverflow;
  uint64_t raw = isSigned ? static_cast<uint64_t>(static_cast<int64_t>(n)) : static_cast<uint64_t>(n);
  std::memcpy(slot, &raw, static_cast<size_t>(capacity));
  return 0;
}

int readInteger(const void* slot, int32_t capacity, bool isSigned, Value* value) {
  if (!isIntegerWidth(capacity)) return codes::inconsistentTypes;
  uint64_t raw = 0;
  std::memcpy(&raw, slot, static_cast<size_t>(capacity));
  int unused = 64 - capacity * 8;
  if (isSigned) {
    // Sign-extends the slot's top bit.
    *value = static_cast<int64_t>(raw << unused) >> unused;
    return 0;
  }
  if (raw > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return codes::integerOverflow;
  *value = static_cast<int64_t>(raw);
  return 0;
}

}  // namespace

bool isDefineType(int clientType) {
  switch (clientType) {
    case ORACLECALL_INTEGER:
    case ORACLECALL_DOUBLE:
    case ORACLECALL_CSTRING:
    case ORACLECALL_NUMBER:
    case ORACLECALL_LONG:
    case ORACLECALL_DATE:
    case ORACLECALL_LONG_RAW:
    case ORACLECALL_UNSIGNED:
    case ORACLECALL_CHAR:
      return true;
    default:
      return false;
  }
}

bool isBindType(int clientType) {
  return isDefineType(clientType) || clientType == ORACLECALL_LONG_VARCHAR || clientType == ORACLECALL_LONG_VARRAW ||
         clientType == ORACLECALL_CURSOR;
}

int writeSlot(const Value& value, int clientType, void* slot, int32_t capacity, uint32_t* length, uint32_t* whole) {
  auto* bytes = static_cast<uint8_t*>(slot);
  *length = *whole = static_cast<uint32_t>(capacity > 0 ? capacity : 0);
  switch (clientType) {
    case ORACLECALL_INTEGER:
    case ORACLECALL_UNSIGNED:
      return writeInteger(value, clientType == ORACLECALL_INTEGER, slot, capacity);
    case ORACLECALL_DOUBLE: {
      Value number;
      if (int code = numberOf(value, &number)) return code;
      double real = std::holds_alternative<double>(number) ? std::get<double>(number)
                                                            : static_cast<double>(std::get<int64_t>(number));
      if (capacity == 8) {
        std::memcpy(slot, &real, 8);
      } else if (capacity == 4) {
        float single = static_cast<float>(real);
        std::memcpy(slot, &single, 4);
      } else {
        return codes::inconsistentTypes;
      }
      return 0;
    }
    case ORACLECALL_NUMBER: {
      std::vector<uint8_t> number;
      if (int code = encodeVariableNumber(value, &number)) return code;
      if (number.size() > static_cast<size_t>(capacity)) return codes::inconsistentTypes;
      std::memcpy(slot, number.data(), number.size());
      *length = *whole = static_cast<uint32_t>(number.size());
      return 0;
    }
    case ORACLECALL_DATE: {
      const auto* text = std::get_if<std::string>(&value);
      if (!text) return codes::inconsistentTypes;
      if (capacity < static_cast<int32_t>(serverDateSize)) return codes::inconsistentTypes;
      if (!encodeServerDate(*text, bytes)) return codes::invalidDate;
      *length = *whole = serverDateSize;
      return 0;
    }
    case ORACLECALL_CSTRING: {
      if (capacity < 1) return codes::inconsistentTypes;
      std::string text = textOf(value);
      size_t fits = std::min(text.size(), static_cast<size_t>(capacity - 1));
      std::memcpy(slot, text.data(), fits);
      bytes[fits] = 0;
      *length = static_cast<uint32_t>(fits);
      *whole = static_cast<uint32_t>(text.size());
      return 0;
    }
    case ORACLECALL_LONG:
    case ORACLECALL_LONG_RAW:
    case ORACLECALL_CHAR: {
      if (capacity < 0) return codes::inconsistentTypes;
      if (clientType == ORACLECALL_LONG_RAW && !std::holds_alternative<std::string>(value) &&
          !std::holds_alternative<Blob>(value)) {
        return codes::inconsistentTypes;
      }
      const auto* blob = std::get_if<Blob>(&value);
      std::string text = clientType == ORACLECALL_LONG_RAW && blob ? std::string() : textOf(value);
      const uint8_t* from = blob && clientType == ORACLECALL_LONG_RAW ? blob->bytes.data()
                                                                       : reinterpret_cast<const uint8_t*>(text.data());
      size_t size = blob && clientType == ORACLECALL_LONG_RAW ? blob->bytes.size() : text.size();
      size_t fits = std::min(size, static_cast<size_t>(capacity));
      if (fits > 0) std::memcpy(slot, from, fits);
      *whole = static_cast<uint32_t>(size);
      *length = static_cast<uint32_t>(fits);
      if (clientType == ORACLECALL_CHAR && fits < static_cast<size_t>(capacity)) {
        // CHAR is blank-padded to its length.
        std::memset(bytes + fits, ' ', static_cast<size_t>(capacity) - fits);
        *length = *whole = static_cast<uint32_t>(capacity);
      }
      return 0;
    }
    default:
      return codes::inconsistentTypes;
  }
}

int readSlot(const void* slot, int32_t capacity, const uint16_t* given, int clientType, Value* value) {
  const auto* bytes = static_cast<const uint8_t*>(slot);
  size_t used = capacity > 0 ? static_cast<size_t>(capacity) : 0;
  if (given && *given < used) used = *given;
  switch (clientType) {
    case ORACLECALL_INTEGER:
    case ORACLECALL_UNSIGNED:
      return readInteger(slot, capacity, clientType == ORACLECALL_INTEGER, value);
    case ORACLECALL_DOUBLE:
      if (capacity == 8) {
        double real;
        std::memcpy(&real, slot, 8);
        *value = real;
      } else if (capacity == 4) {
        float single;
        std::memcpy(&single, slot, 4);
        *value = static_cast<double>(single);
      } else {
        return codes::inconsistentTypes;
      }
      return 0;
    case ORACLECALL_NUMBER: {
      std::string text;
      if (int code = decodeVariableNumber(bytes, static_cast<size_t>(capacity > 0 ? capacity : 0), &text)) return code;
      *value = numberValue(text);
      return 0;
    }
    case ORACLECALL_DATE: {
      std::string text;
      if (capacity < static_cast<int32_t>(serverDateSize)) return codes::inconsistentTypes;
      if (!decodeServerDate(bytes, &text)) return codes::invalidDate;
      *value = text;
      return 0;
    }
    case ORACLECALL_CSTRING: {
      const void* end = std::memchr(slot, 0, used);
      size_t size = end ? static_cast<size_t>(static_cast<const uint8_t*>(end) - bytes) : used;
      *value = std::string(reinterpret_cast<const char*>(bytes), size);
      return 0;
    }
    case ORACLECALL_LONG:
    case ORACLECALL_CHAR:
      *value = std::string(reinterpret_cast<const char*>(bytes), used);
      return 0;
    case ORACLECALL_LONG_RAW:
      *value = Blob{std::vector<uint8_t>(bytes, bytes + used)};
      return 0;
    case ORACLECALL_LONG_VARCHAR:
    case ORACLECALL_LONG_VARRAW: {
      if (capacity != -1 && capacity < 4) return codes::inconsistentTypes;
      uint32_t size;
      std::memcpy(&size, slot, 4);
      if (capacity != -1 && size > static_cast<uint32_t>(capacity) - 4) return codes::inconsistentTypes;
      const uint8_t* from = bytes + 4;
      if (clientType == ORACLECALL_LONG_VARCHAR) {
        *value = std::string(reinterpret_cast<const char*>(from), size);
      } else {
        *value = Blob{std::vector<uint8_t>(from, from + size)};
      }
      return 0;
    }
    case ORACLECALL_CURSOR:
      *value = std::monostate{};
      return 0;
    default:
      return codes::inconsistentTypes;
  }
}

}  // namespace oraclecall
