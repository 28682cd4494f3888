#include "platform/javavm/JavaNativeGuard.h"

#include <exception>
#include <new>
#include <string>

#include "platform/javavm/JavaCalls.h"

namespace javavm {

void postCurrentException(JNIEnv* env) noexcept {
  if (!env || env->ExceptionCheck()) return;
  try {
    throw;
  } catch (const std::bad_alloc&) {
    SignalError(env, "java/lang/OutOfMemoryError", "out of memory in native code");
  } catch (const std::exception& exception) {
    SignalError(env, "java/lang/RuntimeException", exception.what());
  } catch (...) {
    SignalError(env, "java/lang/RuntimeException", "unknown C++ exception");
  }
}

}  // namespace javavm
