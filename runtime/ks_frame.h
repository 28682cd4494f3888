// C++ helpers over argument frames: a frame built from typed arguments with
// the same layout a typed send builds (ks::Frame), reading arguments out of
// a frame, frame sends with a typed result (ks::sendv), and the conversions
// between values and the obrt_retval image that frame calls answer and
// forward:: returns.
//
//   ks::Frame<double, double, Pair, id> f(receiver, sel, 1.5, pair, other);
//   double d = ks::sendv<double>(receiver, sel, f);
//
//   obrt_retval forward(Self*, SEL, SEL sel, void* frame) {
//     double x = ks::frameArgument<double>(frame, ks::frameOffsets<double, double, Pair, id>()[2]);
//     return ks::retval(x * 2);
//   }
#pragma once

#include <array>
#include <cstring>
#include <type_traits>

#include "runtime/obrt_encoding.h"
#include "runtime/obrt_forward.h"
#include "runtime/obrt_frame.h"
#include "runtime/obrt_send.h"

namespace ks {

// The offsets in the frame of a call R(id, SEL, A...): receiver, selector,
// then each argument.
template <class R, class... A>
constexpr std::array<size_t, sizeof...(A) + 2> frameOffsets() {
  constexpr size_t sizes[] = {sizeof(id), sizeof(SEL), sizeof(A)...};
  std::array<size_t, sizeof...(A) + 2> offsets{};
  size_t offset = detail::frameStart<R>();
  for (size_t i = 0; i < sizeof...(A) + 2; i++) {
    offsets[i] = offset;
    offset += frameSlotSize(sizes[i]);
  }
  return offsets;
}

// The argument frame of a call R(id, SEL, A...), laid out as a typed send
// lays out the frame it forwards; types is the matching method type string.
template <class R, class... A>
struct Frame {
  static constexpr size_t length = detail::frameLength<R, id, SEL, A...>();
  static constexpr auto types = MethodTypes<R (*)(id, SEL, A...)>::value;
  alignas(16) char bytes[length > 0 ? length : 8] = {};

  template <class T>
  Frame(T* receiver, SEL sel, A... args) {
    size_t offset = detail::frameStart<R>();
    detail::storeArgument(bytes, offset, reinterpret_cast<id>(receiver));  // an object or a class view
    detail::storeArgument(bytes, offset, sel);
    (detail::storeArgument(bytes, offset, args), ...);
  }
  void* data() { return bytes; }
  uint32_t size() const { return static_cast<uint32_t>(length); }
};

// The value of type T at offset in frame.
template <class T>
inline T frameArgument(const void* frame, size_t offset) {
  static_assert(std::is_trivially_copyable_v<T>);
  T value;
  std::memcpy(static_cast<void*>(&value), static_cast<const char*>(frame) + offset, sizeof(T));
  return value;
}

// Argument index (0 the receiver, 1 the selector) of frame laid out for signature.
template <class T>
inline T frameArgument(const void* frame, const obrt_signature* signature, uint32_t index) {
  return frameArgument<T>(frame, signature->arguments[index].offset);
}

// Stores value as argument index of a frame laid out for signature.
template <class T>
inline void setFrameArgument(void* frame, const obrt_signature* signature, uint32_t index, const T& value) {
  std::memcpy(static_cast<char*>(frame) + signature->arguments[index].offset, &value, sizeof(T));
}

// The image of a register result (what forward:: answers).
template <class T>
inline obrt_retval retval(const T& value) {
  static_assert(sizeof(T) <= sizeof(obrt_retval) && std::is_trivially_copyable_v<T>,
                "a result returned through memory is written through the frame's hidden pointer");
  obrt_retval r{};
  std::memcpy(&r, &value, sizeof(T));
  return r;
}

// The value of type T in a register result's image.
template <class T>
inline T resultAs(const obrt_retval& r) {
  if constexpr (std::is_void_v<T>) {
    return;
  } else {
    static_assert(sizeof(T) <= sizeof(obrt_retval) && std::is_trivially_copyable_v<T>);
    T value;
    std::memcpy(static_cast<void*>(&value), &r, sizeof(T));
    return value;
  }
}

// Stores a result where a run-time method handler's result pointer says.
template <class T>
inline void storeResult(void* result, const T& value) {
  std::memcpy(result, &value, sizeof(T));
}

// A frame send with the result typed: obrt_msgSendv, or obrt_msgSendv_stret
// for a structure that comes back through memory.
template <class R, class T>
inline R sendv(T* receiver, SEL sel, uint32_t frameLength, void* frame) {
  id self = reinterpret_cast<id>(receiver);  // an object or a class view, as for ks::send
  if constexpr (!std::is_void_v<R> && !returnsInRegisters<R>()) {
    R value{};
    obrt_msgSendv_stret(&value, self, sel, frameLength, frame);
    return value;
  } else {
    return resultAs<R>(obrt_msgSendv(self, sel, frameLength, frame));
  }
}

template <class R, class T, class... A>
inline R sendv(T* receiver, SEL sel, Frame<R, A...>& frame) {
  return sendv<R>(receiver, sel, frame.size(), frame.data());
}

}  // namespace ks
