// Type encodings computed at compile time from C++ types, so that a method's
// type string is derived from the signature of the function that implements
// it and cannot drift from it. The frame offsets written into a method type
// string follow the argument-frame rule of this platform: a hidden result
// slot when a structure result does not come back in registers, then each
// argument at the running offset, every slot padded to 8 bytes.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "runtime/obrt_types.h"

namespace ks {

// A string usable as a template argument and built by constexpr code.
template <size_t N>
struct FixedString {
  char data[N] = {};
  constexpr FixedString() = default;
  constexpr FixedString(const char (&s)[N]) {
    for (size_t i = 0; i < N; i++) data[i] = s[i];
  }
  static constexpr size_t length = N - 1;
  constexpr const char* c_str() const { return data; }
};

template <size_t A, size_t B>
constexpr FixedString<A + B - 1> operator+(const FixedString<A>& a, const FixedString<B>& b) {
  FixedString<A + B - 1> r;
  for (size_t i = 0; i < A - 1; i++) r.data[i] = a.data[i];
  for (size_t i = 0; i < B; i++) r.data[A - 1 + i] = b.data[i];
  return r;
}

namespace detail {

constexpr size_t digitCount(size_t v) {
  size_t n = 1;
  while (v >= 10) {
    v /= 10;
    n++;
  }
  return n;
}

template <size_t V>
constexpr FixedString<digitCount(V) + 1> decimal() {
  FixedString<digitCount(V) + 1> r;
  size_t v = V;
  for (size_t i = digitCount(V); i > 0; i--) {
    r.data[i - 1] = char('0' + v % 10);
    v /= 10;
  }
  return r;
}

template <class T>
struct AlwaysFalse : std::false_type {};

}  // namespace detail

// Encoding<T>::value is T's encoding. Structures get theirs through
// KS_ENCODE_STRUCT next to their definition.
template <class T, class Enable = void>
struct Encoding {
  static_assert(detail::AlwaysFalse<T>::value,
                "no type encoding for this type: declare one with KS_ENCODE_STRUCT");
};

#define KS_ENCODE_SCALAR(Type, Code)                          \
  template <>                                                 \
  struct Encoding<Type> {                                     \
    static constexpr FixedString<sizeof(Code)> value{Code};  \
  }

KS_ENCODE_SCALAR(void, "v");
KS_ENCODE_SCALAR(char, "c");
KS_ENCODE_SCALAR(signed char, "c");  // also BOOL
KS_ENCODE_SCALAR(unsigned char, "C");
KS_ENCODE_SCALAR(bool, "B");
KS_ENCODE_SCALAR(short, "s");
KS_ENCODE_SCALAR(unsigned short, "S");
KS_ENCODE_SCALAR(int, "i");
KS_ENCODE_SCALAR(unsigned int, "I");
// "l" and "L" keep meaning 32 bits in stored archives; a C++ long is 64.
KS_ENCODE_SCALAR(long, "q");
KS_ENCODE_SCALAR(unsigned long, "Q");
KS_ENCODE_SCALAR(long long, "q");
KS_ENCODE_SCALAR(unsigned long long, "Q");
KS_ENCODE_SCALAR(float, "f");
KS_ENCODE_SCALAR(double, "d");
KS_ENCODE_SCALAR(long double, "D");
KS_ENCODE_SCALAR(SEL, ":");
KS_ENCODE_SCALAR(char*, "*");
KS_ENCODE_SCALAR(const char*, "*");
KS_ENCODE_SCALAR(void*, "^v");
KS_ENCODE_SCALAR(const void*, "^v");
KS_ENCODE_SCALAR(Class, "#");
KS_ENCODE_SCALAR(obrt_protocol*, "@");

// Enumerations travel as their underlying integer.
template <class T>
struct Encoding<T, std::enable_if_t<std::is_enum_v<T>>> {
  static constexpr auto value = Encoding<std::underlying_type_t<T>>::value;
};

namespace detail {
template <class T>
concept Complete = requires { sizeof(T); };

// Objects: pointers to types that start with an isa. A class only declared
// so far is taken for an object class: faces declare the object classes
// they mention without defining them, and nothing else is declared that way.
template <class T>
constexpr bool isObjectType() {
  using U = std::remove_cv_t<T>;
  if constexpr (!std::is_class_v<U>)
    return false;
  else if constexpr (Complete<U>)
    return std::is_base_of_v<obrt_object, U>;
  else
    return true;
}

template <class T>
constexpr bool isClassView() {
  using U = std::remove_cv_t<T>;
  if constexpr (!std::is_class_v<U> || std::is_same_v<U, obrt_class>)
    return false;
  else if constexpr (Complete<U>)
    return std::is_base_of_v<obrt_class, U>;
  else
    return false;
}
}  // namespace detail

template <class T>
struct Encoding<T*, std::enable_if_t<detail::isObjectType<T>()>> {
  static constexpr FixedString<2> value{"@"};
};

// Typed views of class objects (a face's Meta) are classes.
template <class T>
struct Encoding<T*, std::enable_if_t<detail::isClassView<T>()>> {
  static constexpr FixedString<2> value{"#"};
};

// Function pointers.
template <class R, class... A>
struct Encoding<R (*)(A...)> {
  static constexpr FixedString<3> value{"^?"};
};

// Other pointers: "^" and what they point at.
template <class T>
struct Encoding<T*, std::enable_if_t<!detail::isObjectType<T>() && !detail::isClassView<T>() && !std::is_void_v<T> &&
                                     !std::is_function_v<T> &&
                                     !std::is_same_v<std::remove_cv_t<T>, char> && !std::is_const_v<T>>> {
  static constexpr auto value = FixedString<2>{"^"} + Encoding<T>::value;
};
template <class T>
struct Encoding<const T*, std::enable_if_t<!detail::isObjectType<T>() && !detail::isClassView<T>() && !std::is_void_v<T> &&
                                           !std::is_same_v<T, char> && !std::is_const_v<T>>> {
  static constexpr auto value = FixedString<2>{"^"} + Encoding<T>::value;
};

// Declares the encoding of a structure, e.g.
//   KS_ENCODE_STRUCT(KSRange, "{_KSRange=II}");
#define KS_ENCODE_STRUCT(Type, Code)                          \
  template <>                                                 \
  struct ks::Encoding<Type> {                                 \
    static constexpr ::ks::FixedString<sizeof(Code)> value{Code}; \
  }

template <class T>
inline constexpr auto encodingOf = Encoding<std::remove_cv_t<T>>::value;

// The size of one argument slot in an argument frame.
constexpr size_t frameSlotSize(size_t size) { return (size + 7) / 8 * 8; }

// Whether a result of type R comes back in registers; otherwise the caller
// passes a hidden pointer to the result, which takes the first frame slot.
template <class R>
constexpr bool returnsInRegisters() {
  if constexpr (std::is_class_v<R> || std::is_union_v<R>)
    return sizeof(R) <= 16 && std::is_trivially_copyable_v<R>;
  else
    return true;
}

namespace detail {

template <class R>
constexpr size_t frameStart() {
  return returnsInRegisters<R>() ? 0 : 8;
}

template <class R, class... A>
constexpr size_t frameLength() {
  if constexpr (sizeof...(A) == 0)
    return frameStart<R>();
  else
    return (frameStart<R>() + ... + frameSlotSize(sizeof(A)));
}

template <size_t Offset, class... A>
struct ArgumentTypes;
template <size_t Offset>
struct ArgumentTypes<Offset> {
  static constexpr FixedString<1> value{""};
};
template <size_t Offset, class First, class... Rest>
struct ArgumentTypes<Offset, First, Rest...> {
  static constexpr auto value = encodingOf<First> + decimal<Offset>() +
                                ArgumentTypes<Offset + frameSlotSize(sizeof(First)), Rest...>::value;
};

}  // namespace detail

// The method type string for an implementation R(Self, SEL, A...): the
// receiver is written "@" whether it is an instance or a class.
template <class F>
struct MethodTypes;
template <class R, class Self, class... A>
struct MethodTypes<R (*)(Self, SEL, A...)> {
  static constexpr auto value =
      encodingOf<R> + detail::decimal<detail::frameLength<R, id, SEL, A...>()>() +
      detail::ArgumentTypes<detail::frameStart<R>(), id, SEL, A...>::value;
};

template <auto F>
inline constexpr auto methodTypesOf = MethodTypes<decltype(F)>::value;

// The type string of a method of this signature, e.g. for a protocol:
//   ks::signatureTypes<id(id, SEL, unsigned)>
template <class Sig>
struct SignatureTypes;
template <class R, class Self, class... A>
struct SignatureTypes<R(Self, SEL, A...)> : MethodTypes<R (*)(Self, SEL, A...)> {};

template <class Sig>
inline constexpr auto signatureTypes = SignatureTypes<Sig>::value;

// A type string past its qualifiers (const, in, out, by copy, atomic, ...),
// which say how a value travels, not what it is; nullptr stays nullptr.
inline const char* unqualifiedType(const char* type) {
  while (type && *type && std::strchr("rnNoORVA", *type)) type++;
  return type;
}

// The code that says what a type string's value is, '\0' for an empty or
// absent string.
inline char typeCode(const char* type) {
  type = unqualifiedType(type);
  return type ? *type : '\0';
}

}  // namespace ks

KS_ENCODE_STRUCT(obrt_method_description, "{obrt_method_description=:*}");
