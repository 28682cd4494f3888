// Code that Java calls (a native method, a hook the machine runs) must not
// let a C++ exception unwind through the machine's frames: catchIntoJava
// runs the body and turns any C++ exception it throws into a pending Java
// exception, answering the result type's zero value instead.
#pragma once

#include <jni.h>

#include <type_traits>

namespace javavm {

// Posts the C++ exception being handled as a Java exception on env:
// std::bad_alloc as java/lang/OutOfMemoryError, any other as
// java/lang/RuntimeException with its what() (or "unknown C++ exception").
// A Java exception already pending is left in place: it came first. Call
// only inside a catch block.
void postCurrentException(JNIEnv* env) noexcept;

template <typename Body>
auto catchIntoJava(JNIEnv* env, Body&& body) noexcept -> decltype(body()) {
  using Result = decltype(body());
  try {
    return body();
  } catch (...) {
    postCurrentException(env);
    if constexpr (!std::is_void_v<Result>) return Result{};
  }
}

}  // namespace javavm
