// A small formatter for exception reasons and log lines while the full
// format engine is not there: it knows %@ (an object's description), %s,
// %d, %i, %u, %x, %X, %c, %p and %%, with the length modifiers l, ll, h and
// z read at the argument's real width. The C++ templates capture every
// argument with its type, so nothing is read as the wrong size.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "runtime/obrt_encoding.h"
#include "runtime/obrt_types.h"

struct KSString;

namespace ks {

// One argument with its kind, captured by the variadic templates below.
struct LogArg {
  enum Kind : uint8_t { Signed, Unsigned, Double, CString, Object, Pointer } kind;
  union {
    long long i;
    unsigned long long u;
    double d;
    const char* s;
    id o;
    const void* p;
  };
};

inline LogArg logArg(const char* s) { LogArg a{LogArg::CString, {}}; a.s = s; return a; }
inline LogArg logArg(char* s) { return logArg(static_cast<const char*>(s)); }
inline LogArg logArg(double d) { LogArg a{LogArg::Double, {}}; a.d = d; return a; }
template <class T>
inline LogArg logArg(T value) {
  LogArg a{LogArg::Pointer, {}};
  if constexpr (std::is_pointer_v<T> && detail::isObjectType<std::remove_pointer_t<T>>()) {
    a.kind = LogArg::Object;
    a.o = reinterpret_cast<id>(const_cast<std::remove_cv_t<std::remove_pointer_t<T>>*>(value));
  } else if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>) {
    a.p = reinterpret_cast<const void*>(value);
  } else if constexpr (std::is_enum_v<T>) {
    return logArg(static_cast<std::underlying_type_t<T>>(value));
  } else if constexpr (std::is_signed_v<T>) {
    a.kind = LogArg::Signed;
    a.i = value;
  } else {
    a.kind = LogArg::Unsigned;
    a.u = value;
  }
  return a;
}

// Formats format with args into text; a directive without an argument prints nothing.
std::string formatArgs(const char* format, const LogArg* args, size_t count);

template <class... A>
std::string formatText(const char* format, A... args) {
  LogArg list[sizeof...(A) + 1] = {logArg(args)...};
  return formatArgs(format, list, sizeof...(A));
}

// A new autoreleased string of the formatted text.
KSString* stringFromText(const std::string& text);

template <class... A>
KSString* format(const char* format, A... args) {
  return stringFromText(formatText(format, args...));
}

// Writes one log line through the current line writer.
void logText(const std::string& text);

template <class... A>
void log(const char* format, A... args) {
  logText(formatText(format, args...));
}

}  // namespace ks
