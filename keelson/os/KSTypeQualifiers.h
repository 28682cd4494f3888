// Type qualifiers for messages between processes. A value wrapped in one
// is passed exactly as the value itself, and the method type string made
// from a signature that uses it carries the qualifier: Byref<KSString*>
// is "R@", Out<int*> is "o^i". Oneway as a result type is a void result
// the sender does not wait for ("Vv").
//
//   ks::Oneway log(Logger*, SEL, ks::Bycopy<KSString*> line);
//   ks::send<void>(proxy, ks::sel<"log:">(), ks::Bycopy<KSString*>{line});
#pragma once

#include "runtime/obrt_encoding.h"

namespace ks {

template <char Q, class T>
struct Qualified {
  T value;
  operator T() const { return value; }
};
template <class T>
using In = Qualified<'n', T>;
template <class T>
using Out = Qualified<'o', T>;
template <class T>
using Inout = Qualified<'N', T>;
template <class T>
using Bycopy = Qualified<'O', T>;
template <class T>
using Byref = Qualified<'R', T>;
struct Oneway {};

template <char Q, class T>
struct Encoding<Qualified<Q, T>> {
  static constexpr auto value = FixedString<2>{{Q, '\0'}} + Encoding<T>::value;
};
template <>
struct Encoding<Oneway> {
  static constexpr FixedString<3> value{"Vv"};
};

}  // namespace ks
