// Formatting from C++ with C formats: ks::format makes a string, ks::log
// writes a log line (ks::formatText, UTF-8 text, is in KSLogText.h), all
// through the format engine (keelson/text/KSFormatEngine.h). The argument
// pack keeps each argument's real type: a long stays 64 bits, a short 16;
// object pointers are objects and any other pointer an address. The
// format's bytes are taken in the internal 8-bit encoding (C++ formats are
// ASCII).
//
//   ks::log("*** %@: %ld entries", object, count);
//   KSString* s = ks::format("{%u, %u}", range.location, range.length);
#pragma once

#include <cstddef>
#include <cstdint>
// Only declared: nearly every file reads this header, and <string> would
// be most of their parse (the UTF-8 text functions are in KSLogText.h).
#include <iosfwd>
#include <type_traits>

#include "runtime/ks_arglist.h"
#include "runtime/obrt_encoding.h"
#include "runtime/obrt_types.h"

struct KSString;

namespace ks {

// One argument of a C++ call as a typed slot.
template <class T>
inline KSArg formatArg(const T& value) {
  using U = std::remove_cv_t<T>;
  if constexpr (std::is_array_v<U>) {
    return formatArg(static_cast<const std::remove_extent_t<U>*>(value));
  } else if constexpr (std::is_same_v<U, SEL>) {
    return makeArg<SEL>(value);
  } else if constexpr (std::is_pointer_v<U>) {
    using P = std::remove_cv_t<std::remove_pointer_t<U>>;
    if constexpr (std::is_same_v<P, char>)
      return makeArg<const char*>(value);
    else if constexpr (std::is_function_v<P>)
      return makeArg<const void*>(reinterpret_cast<const void*>(value));  // a function's address, shown as one
    else if constexpr (std::is_same_v<P, obrt_class> || detail::isClassView<P>())
      return makeArg<Class>(static_cast<Class>(const_cast<P*>(value)));
    else if constexpr (detail::isObjectType<P>())
      // A face only declared here is taken for an object, as a send takes
      // it; being incomplete, it converts only by address.
      return makeArg<id>(reinterpret_cast<id>(const_cast<P*>(value)));
    else
      return makeArg<const void*>(reinterpret_cast<const void*>(value));  // any other pointer, shown as an address
  } else if constexpr (std::is_null_pointer_v<U>) {
    return makeArg<const void*>(nullptr);
  } else if constexpr (std::is_enum_v<U>) {
    return formatArg(static_cast<std::underlying_type_t<U>>(value));
  } else if constexpr (std::is_same_v<U, bool>) {
    return makeArg<bool>(value);
  } else if constexpr (std::is_integral_v<U>) {
    // Every integer type travels as the standard type of its size and sign.
    if constexpr (std::is_signed_v<U>) {
      if constexpr (sizeof(U) == 1) return makeArg<signed char>(static_cast<signed char>(value));
      else if constexpr (sizeof(U) == 2) return makeArg<short>(static_cast<short>(value));
      else if constexpr (sizeof(U) == 4) return makeArg<int>(static_cast<int>(value));
      else return makeArg<long long>(static_cast<long long>(value));
    } else {
      if constexpr (sizeof(U) == 1) return makeArg<unsigned char>(static_cast<unsigned char>(value));
      else if constexpr (sizeof(U) == 2) return makeArg<unsigned short>(static_cast<unsigned short>(value));
      else if constexpr (sizeof(U) == 4) return makeArg<unsigned>(static_cast<unsigned>(value));
      else return makeArg<unsigned long long>(static_cast<unsigned long long>(value));
    }
  } else {
    return makeArg<U>(value);  // floating point, and structures that declare an encoding
  }
}

// The arguments of a C++ call as a KSArgList, kept for the full expression:
// ks::FormatArgs<A...>(args...).list().
template <class... A>
struct FormatArgs {
  KSArg slots[sizeof...(A) > 0 ? sizeof...(A) : 1];
  explicit FormatArgs(const A&... values) : slots{formatArg(values)...} {}
  KSArgList list() const { return KSArgList{slots, static_cast<uint32_t>(sizeof...(A))}; }
};

// A new autoreleased string of the C format filled with arguments.
KSString* formatWithCString(const char* format, KSArgList arguments);
// Writes the formatted text as one log line (KSLogv's line).
void logWithCString(const char* format, KSArgList arguments);

template <class... A>
KSString* format(const char* format, A... args) {
  return formatWithCString(format, FormatArgs<A...>(args...).list());
}

template <class... A>
void log(const char* format, A... args) {
  logWithCString(format, FormatArgs<A...>(args...).list());
}

// Arguments captured as a handful of kinds, for code that gathers them by
// hand; formatArgs runs them through the engine. Integers that fit 32 bits
// print as 32-bit values.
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

inline LogArg logArg(const char* s) {
  LogArg a{LogArg::CString, {}};
  a.s = s;
  return a;
}
inline LogArg logArg(char* s) { return logArg(static_cast<const char*>(s)); }
inline LogArg logArg(double d) {
  LogArg a{LogArg::Double, {}};
  a.d = d;
  return a;
}
template <class T>
inline LogArg logArg(T value) {
  LogArg a{LogArg::Pointer, {}};
  if constexpr (std::is_pointer_v<T> && detail::isObjectType<std::remove_pointer_t<T>>()) {
    a.kind = LogArg::Object;
    // By address: the face may be only declared here (as for formatArg).
    a.o = reinterpret_cast<id>(const_cast<std::remove_cv_t<std::remove_pointer_t<T>>*>(value));
  } else if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>) {
    a.p = reinterpret_cast<const void*>(value);  // any other pointer, shown as an address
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

// The UTF-8 text of format filled with count captured arguments.
std::string formatArgs(const char* format, const LogArg* args, size_t count);

}  // namespace ks
