// The form in which a variadic method receives its variable arguments: one
// KSArgList argument after its named ones, a counted array of typed slots.
// Each slot names its value's type encoding and holds the value (up to 16
// bytes in place, a larger structure by address), so a C++ caller builds it
// from a parameter pack (ks::ArgPack) and a frame-based caller (the
// interpreter, an invocation) builds it from values it holds
// (ks::ArgListBuilder, runtime/ks_arglist_builder.h); both reach the same method through any kind of send.
// A va_list cannot be made from a frame, so it is never the form.
// docs/variadic.md gives the rules.
//
//   // arrayWithObjects: (first object, then the rest, nil-terminated)
//   id arrayWithObjects(Class self, SEL, id first, KSArgList rest);   // the method
//   template <class... T>                                              // the face
//   KSArray* arrayWithObjects(id first, T... rest) {
//     return ks::send<KSArray*>(this, ks::sel<"arrayWithObjects:">(), first,
//                               ks::ArgPack<T..., id>(rest..., id(nil)).list());
//   }
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "runtime/obrt_encoding.h"
#include "runtime/obrt_types.h"

extern "C" {

enum : uint32_t {
  KSArgIndirect = 1,  // value holds the address of the bytes (a structure over 16 bytes)
};

// One variable argument. type is a type encoding that lives at least as long
// as the call (ks::encodingOf strings are static).
typedef struct KSArg {
  const char* type;
  uint32_t size;
  uint32_t flags;
  alignas(16) unsigned char value[16];
} KSArg;

// The variable arguments of one call: count slots, in order.
typedef struct KSArgList {
  const KSArg* args;
  uint32_t count;
} KSArgList;

}  // extern "C"

// A method's KSArgList parameter encodes as this structure, which is how a
// frame-based caller recognises a variadic method from its type string.
KS_ENCODE_STRUCT(KSArgList, "{KSArgList=^vI}");

namespace ks {

// Reading one slot.
struct ArgReader {
  const KSArg& arg;

  char code() const { return typeCode(arg.type); }
  const void* data() const {
    if (arg.flags & KSArgIndirect) {
      const void* p;
      std::memcpy(&p, arg.value, sizeof p);
      return p;
    }
    return arg.value;
  }
  bool isObject() const { return code() == '@' || code() == '#'; }
  bool isInteger() const { return std::strchr("cCBsSiIlLqQ", code()) && code() != 0; }
  bool isReal() const { return code() == 'f' || code() == 'd' || code() == 'D'; }

  // The value as exactly T (its encoding must be T's).
  template <class T>
  T as() const {
    static_assert(std::is_trivially_copyable_v<T>);
    T v;
    std::memcpy(static_cast<void*>(&v), data(), sizeof(T));
    return v;
  }
  id object() const { return isObject() ? as<id>() : nil; }
  // Any integer type, widened with its sign; reals truncated; else 0.
  int64_t integer() const {
    switch (code()) {
      case 'c':
        return as<signed char>();
      case 'C':
      case 'B':
        return as<unsigned char>();
      case 's':
        return as<short>();
      case 'S':
        return as<unsigned short>();
      case 'i':
      case 'l':
        return as<int32_t>();
      case 'I':
      case 'L':
        return as<uint32_t>();
      case 'q':
      case 'Q':
        return as<int64_t>();
      case 'f':
        return static_cast<int64_t>(as<float>());
      case 'd':
        return static_cast<int64_t>(as<double>());
      case 'D':
        return static_cast<int64_t>(as<long double>());
      default:
        return 0;
    }
  }
  // Any number as a double; else 0.
  double real() const {
    switch (code()) {
      case 'f':
        return as<float>();
      case 'd':
        return as<double>();
      case 'D':
        return static_cast<double>(as<long double>());
      case 'Q':
        return static_cast<double>(as<uint64_t>());
      default:
        return static_cast<double>(integer());
    }
  }
};

inline ArgReader argAt(const KSArgList& list, uint32_t index) { return ArgReader{list.args[index]}; }

// A literal nil among variable arguments is a nil object.
inline KSArg makeArg(const std::nullptr_t&) {
  KSArg a{};
  a.type = encodingOf<id>.data;
  a.size = static_cast<uint32_t>(sizeof(id));
  return a;
}

// A slot holding value with T's encoding.
template <class T>
inline KSArg makeArg(const T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  KSArg a{};
  a.type = encodingOf<T>.data;
  a.size = static_cast<uint32_t>(sizeof(T));
  if constexpr (sizeof(T) <= sizeof(a.value)) {
    std::memcpy(a.value, &value, sizeof(T));
  } else {
    const void* p = &value;
    std::memcpy(a.value, &p, sizeof p);
    a.flags = KSArgIndirect;
  }
  return a;
}

// The variable arguments of a C++ call, kept in place for the call's
// duration: ks::ArgPack(a, b, c).list() inside the send's full expression.
// Structures over 16 bytes are held by the address of the pack's argument.
template <class... T>
struct ArgPack {
  KSArg slots[sizeof...(T) > 0 ? sizeof...(T) : 1];
  explicit ArgPack(const T&... values) : slots{makeArg(values)...} {}
  KSArgList list() const { return KSArgList{slots, static_cast<uint32_t>(sizeof...(T))}; }
};
template <>
struct ArgPack<> {
  KSArgList list() const { return KSArgList{nullptr, 0}; }
};

}  // namespace ks
