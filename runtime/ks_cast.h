// Conversions between faces. ks::as<T>(object) answers the object as a T*
// when it is an instance of T's class or of a class below it, nil for nil,
// and otherwise refuses the conversion through _obrt_refusalHook (the base
// library raises KSInvalidArgumentException naming both classes; when the
// hook returns, the answer is nil). It reads the class chain and sends
// nothing, except for an object standing in for another (a fault): it
// converts when the class it stands for does, and it is first made real
// when T's face has fields to read. ks::asClass<T> does the same for a class object, answering T's
// class-side view. ks::asIfInstance<T> answers nil where ks::as would
// refuse, and makes nothing real. ks::asUnchecked<T> is the bare
// conversion, for hot paths where a measurement shows the check costs.
#pragma once

#include <type_traits>

#include "runtime/ks_runtime.h"

namespace ks {

namespace detail {

inline bool descendsFrom(Class cls, Class ancestor) {
  for (; cls; cls = cls->super_class)
    if (cls == ancestor) return true;
  return false;
}
// Whether a stand-in may convert; realize: T reads fields past the class word.
inline bool standsInFor(id o, Class ancestor, bool realize) {
  if (!_obrt_standInHook) return false;
  Class target = _obrt_standInHook(o, realize);
  return target && descendsFrom(target, ancestor);
}

}  // namespace detail

// The face describes the layout of its own class record and of every class
// below it, a class posing as it included, so the checks name the record
// (&T::_obrt_class) rather than the slot that posing rewrites.
template <class T, class U>
inline T* as(U* object) {
  static_assert(std::is_base_of_v<obrt_object, U>, "ks::as converts an object (id or a face)");
  if constexpr (std::is_base_of_v<T, U>) {
    return object;
  } else {
    id o = object;
    if (!o) return nullptr;
    if (__builtin_expect(!detail::descendsFrom(o->isa, &T::_obrt_class), 0) &&
        !detail::standsInFor(o, &T::_obrt_class, sizeof(T) > sizeof(obrt_object))) {
      _obrt_refuseConversion(o->isa, &T::_obrt_class);
      return nullptr;
    }
    return static_cast<T*>(o);
  }
}

// The class-side view of T for cls, which must be T's class or one below it.
template <class T>
inline MetaOf<T>* asClass(Class cls) {
  if (!cls) return nullptr;
  if (__builtin_expect(!detail::descendsFrom(cls, &T::_obrt_class), 0)) {
    _obrt_refuseConversion(cls, &T::_obrt_class);
    return nullptr;
  }
  return static_cast<MetaOf<T>*>(cls);
}

// The object as a T* when its own class is T's or one below it, else nil:
// nothing is refused, and a stand-in is not asked about or made real. For
// code that only reads ahead and must change nothing.
template <class T>
inline T* asIfInstance(id object) {
  return object && detail::descendsFrom(object->isa, &T::_obrt_class) ? static_cast<T*>(object) : nullptr;
}

// The same conversion unchecked: the caller knows the class. Use it only
// where a benchmark shows the check matters, and say so beside the call.
template <class T, class U>
inline T* asUnchecked(U* object) {
  static_assert(std::is_base_of_v<obrt_object, U>, "ks::asUnchecked converts an object (id or a face)");
  return static_cast<T*>(static_cast<id>(object));
}

}  // namespace ks
