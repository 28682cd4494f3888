// Message sends from C++. ks::send<R>(receiver, selector, args...) finds
// the implementation through the receiver's class cache and calls it with
// the exact types of the call; a nil receiver answers a zero R. A selector
// nobody implements goes, with an argument frame built from the same
// types, to the runtime's forwarding handler.
//
//   SEL s = ks::sel<"objectAtIndex:">();       // unique, cached per call site
//   id o = ks::send<id>(array, s, 3u);
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "runtime/obrt.h"
#include "runtime/obrt_cache_probe.h"
#include "runtime/obrt_encoding.h"

extern "C" IMP _obrt_lookupSlow(id receiver, Class cls, SEL sel);

// The cached implementation of sel for cls, or null. The read is a
// restartable sequence, so a cache replaced meanwhile can be freed after a
// grace period (obrt_reclaim.h).
inline IMP obrt_cacheLookup(Class cls, SEL sel) { return obrt_cacheProbe(cls, sel); }

// The implementation for receiver (non-nil) when its search starts at cls.
inline IMP obrt_lookup(id receiver, Class cls, SEL sel) {
  IMP imp = obrt_cacheLookup(cls, sel);
  if (__builtin_expect(imp != nullptr, 1)) return imp;
  return _obrt_lookupSlow(receiver, cls, sel);
}

namespace ks {

namespace detail {
// One slot per name, constant-initialised, so that a send reads it without
// the guard a local static would test first; registering is idempotent,
// so threads that race to fill a slot store the same selector. Hidden, so
// that each library reads its own slot directly rather than through its
// global offset table: every copy holds the same unique selector.
template <FixedString Name>
[[gnu::visibility("hidden")]] inline SEL selectorSlot = nullptr;

[[gnu::noinline, gnu::cold]] inline SEL fillSelectorSlot(SEL* slot, const char* name) {
  SEL s = sel_registerName(name);
  __atomic_store_n(slot, s, __ATOMIC_RELEASE);
  return s;
}
}  // namespace detail

// The unique selector for a name known at compile time.
template <FixedString Name>
inline SEL sel() {
  SEL s = __atomic_load_n(&detail::selectorSlot<Name>, __ATOMIC_ACQUIRE);
  if (__builtin_expect(s != nullptr, 1)) return s;
  return detail::fillSelectorSlot(&detail::selectorSlot<Name>, Name.data);
}

// A class object as an object, and an object known to be a class object as
// its class record: a class record begins with isa like every object, and
// messages to a class go through its metaclass, so both views are sound.
inline id classAsObject(Class cls) { return reinterpret_cast<id>(cls); }
inline Class objectAsClass(id object) { return reinterpret_cast<Class>(object); }

template <class T>
inline id toId(T* object) {
  return reinterpret_cast<id>(object);  // an object or a class view, as for send
}

namespace detail {

template <class R>
inline R zero() {
  if constexpr (!std::is_void_v<R>) return R{};
}

// Room for any result, and at least the two registers a small one comes in.
template <class R>
constexpr size_t resultBufferSize() {
  if constexpr (std::is_void_v<R>)
    return 16;
  else
    return sizeof(R) > 16 ? sizeof(R) : 16;
}

template <class A>
inline void storeArgument(char* frame, size_t& offset, const A& value) {
  std::memcpy(frame + offset, &value, sizeof(A));
  offset += frameSlotSize(sizeof(A));
}

// What the forwarding path knows of one value of a call: its encoding and
// its size. A call's frame layout and type string are put together from
// these at run time, once per signature, in the cold path, rather than
// computed at compile time for every signature every file sends.
struct ForwardPiece {
  const char* encoding;
  uint32_t size;
};

// One table per argument list (receiver and selector first), whatever the
// result type.
template <class... A>
inline constexpr ForwardPiece forwardPieces[] = {{encodingOf<id>.data, sizeof(id)},
                                                  {encodingOf<SEL>.data, sizeof(SEL)},
                                                  {encodingOf<A>.data, sizeof(A)}...};

// The type string of a signature once the cold path has built it. Hidden,
// as for selectorSlot: each library builds its own copy.
template <class R, class... A>
[[gnu::visibility("hidden")]] inline const char* forwardTypesSlot = nullptr;

// Lays the values out in an argument frame (a hidden result slot when the
// result does not come back in registers, then each value in an 8-byte
// padded slot), builds the call's type string the first time (kept in
// *typesSlot) and hands both to the forwarding handler, which leaves the
// result in result (at least 16 bytes).
[[gnu::cold]] void forwardValues(const char* resultEncoding, bool resultInMemory, const char** typesSlot,
                                 const ForwardPiece* pieces, const void* const* values, uint32_t count,
                                 void* result);

// Builds the argument frame of a call and hands it to the forwarding handler.
template <class R, class... A>
R forward(id receiver, SEL sel, A... args) {
  alignas(16) char result[resultBufferSize<R>()] = {};
  const void* values[] = {&receiver, &sel, &args...};
  forwardValues(encodingOf<R>.data, !returnsInRegisters<R>(), &forwardTypesSlot<R, A...>, forwardPieces<A...>, values,
                sizeof...(A) + 2, result);
  if constexpr (!std::is_void_v<R>) {
    R value;
    std::memcpy(static_cast<void*>(&value), result, sizeof(R));
    return value;
  }
}

template <class R, class... A>
inline R invoke(IMP imp, id receiver, SEL sel, A... args) {
  if (__builtin_expect(imp == _obrt_msgForward, 0))
    return forward<R, A...>(receiver, sel, args...);
  // An IMP is called with the types of the method it implements.
  return reinterpret_cast<R (*)(id, SEL, A...)>(imp)(receiver, sel, args...);
}

// A send whose method the cache did not give: looked up in full (filling
// the cache), forwarded when nobody implements it.
template <class R, class... A>
[[gnu::noinline]] R sendUncached(id receiver, SEL sel, A... args) {
  IMP imp = obrt_lookup(receiver, receiver->isa, sel);
  // As invoke does, written out: one function less for every signature sent.
  if (__builtin_expect(imp == _obrt_msgForward, 0)) return forward<R, A...>(receiver, sel, args...);
  return reinterpret_cast<R (*)(id, SEL, A...)>(imp)(receiver, sel, args...);
}

}  // namespace detail

// Sends sel to receiver (an object or a class) with args of exactly the
// types the method takes.
template <class R = void, class T, class... A>
inline R send(T* receiver, SEL sel, A... args) {
  // receiver may be a class view (Meta), whose record also begins with isa.
  id self = reinterpret_cast<id>(receiver);
  if (__builtin_expect(!self, 0)) return detail::zero<R>();
  IMP imp = obrt_cacheProbeMethod(self->isa, sel);
  // A cached method is never the forwarding entry (obrt_cache_probe.h).
  if (__builtin_expect(imp != nullptr, 1)) return reinterpret_cast<R (*)(id, SEL, A...)>(imp)(self, sel, args...);
  return detail::sendUncached<R, A...>(self, sel, args...);
}

// Sends sel to receiver, searching from cls's superclass: what a method of
// cls uses to reach the implementation it overrides. cls is the record of
// the class whose method makes the send (the class being written), never
// the class that defines the implementation to be reached: a root class
// has no superclass to search, and the send is refused (_obrt_refusalHook).
template <class R = void, class T, class... A>
inline R sendSuper(Class cls, T* receiver, SEL sel, A... args) {
  id self = reinterpret_cast<id>(receiver);  // an object or a class view, as for send
  if (!self) return detail::zero<R>();
  // A class method's cls is a class record; its super search is on metaclasses.
  bool classSide = (obrt_classInfo(self->isa) & CLS_META) && !(obrt_classInfo(cls) & CLS_META);
  Class start = classSide ? cls->isa->super_class : cls->super_class;
  if (__builtin_expect(!start, 0)) {
    _obrt_refuseRootSuperSend(cls, sel);
    return detail::zero<R>();
  }
  IMP imp = obrt_lookup(self, start, sel);
  return detail::invoke<R, A...>(imp, self, sel, args...);
}

// Calls an implementation obtained earlier with the exact types of the method.
template <class R = void, class T, class... A>
inline R callIMP(IMP imp, T* receiver, SEL sel, A... args) {
  return detail::invoke<R, A...>(imp, reinterpret_cast<id>(receiver), sel, args...);  // as for send
}

}  // namespace ks
