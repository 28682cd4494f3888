// The protocol of every native method of a binding library: the guard
// around its body and one template per shape (instance, static,
// constructor). The stub generator (trestle/tools/gen_native_stubs.py)
// writes one call of a template per row of a class's table; natives
// written by hand run their body in the same guard.
//
//   extern "C" jint Java_..._count_stub(JNIEnv* ee, jobject self) {
//     return trestle::stub::instance<trestle::stub::Int>(ee, self, "a.B", "count", ks::sel<"count">());
//   }
//
// The guard: _KSJavaStubEnter, an autorelease level, a handler frame whose
// exception goes to Java (_KSRaiseExceptionInJava), the level popped, then
// _KSJavaStubExit. Nothing unwinds into the machine: a C++ exception that
// is no raise becomes a Java exception as well.
#pragma once

#include <jni.h>

#include <cstdint>
#include <type_traits>

#include "keelson/objects/KSAPData.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSPerThread.h"
#include "platform/javavm/JavaNativeGuard.h"
#include "runtime/obrt.h"
#include "runtime/obrt_send.h"
#include "runtime/obrt_types.h"
#include "trestle/TrestleAssociations.h"
#include "trestle/TrestleExceptions.h"
#include "trestle/TrestleMemory.h"

struct KSNumber;
struct KSString;

extern "C" {
// Raises KSInternalInconsistencyException: the Java object of the class
// (dotted name) on which method was called stands for no runtime object.
[[noreturn]] void _BRIDGERaiseEmptySlot(const char* javaClassName, const char* method);
// Raises KSInternalInconsistencyException: no runtime class of the name
// for the static method.
[[noreturn]] void _BRIDGERaiseNoStaticClass(const char* obrtClassName, const char* javaClassName, const char* method);
// Posts java/lang/NullPointerException "alloc or init returned nil".
void _BRIDGESignalNilInit(JNIEnv* ee);
// Gives a constructor's half-made object up after its init raised: the
// association ends, the slot is cleared and the stub's reference is
// released, and the Java side's too unless the init released its receiver
// before raising (its count is below countBeforeInit, the count the stub
// saw before the send).
void _BRIDGEAbandonConstructedObject(jobject handle, id object, uint32_t countBeforeInit);
}

namespace trestle::stub {

// The kinds of arguments and results: the JNI type, the runtime type and
// the conversions each way.
struct Object {
  using J = jobject;
  using R = id;
  static R in(J value);
  static J out(R value);
  static J out(JNIEnv* ee, R value);  // the templates' form, with the native's environment
};
struct String {
  using J = jstring;
  using R = KSString*;
  static R in(J value);  // autoreleased, for natives written by hand
  static J out(R value);
  // The templates' form: a string the caller owns (own) and gives up once
  // the call is over (drop).
  static R own(JNIEnv* ee, J value);
  static void drop(R value);
};
struct Number {
  using J = jobject;
  using R = KSNumber*;
  static R in(J value);
  static J out(R value);
};
struct ClassKind {
  using J = jclass;
  using R = Class;
  static R in(J value);
  static J out(R value);
};
struct Selector {
  using J = jobject;
  using R = SEL;
  static R in(J value);
  static J out(R value);
};
struct Throwable {
  using J = jthrowable;
  using R = KSException*;
  static R in(J value);
  static J out(R value);
};
// A BOOL from the argument's low byte, sign-extended; a result is true for
// any non-zero BOOL (YES is 1), as JNI takes only 0 and 1.
struct Boolean {
  using J = jboolean;
  using R = BOOL;
  static R in(J value) { return static_cast<BOOL>(static_cast<signed char>(value & 0xff)); }
  static J out(R value) { return value ? JNI_TRUE : JNI_FALSE; }
};
struct Int {
  using J = jint;
  using R = int;
  static R in(J value) { return value; }
  static J out(R value) { return value; }
};
struct Char {
  using J = jchar;
  using R = uint16_t;
  static R in(J value) { return value; }
  static J out(R value) { return value; }
};
struct Double {
  using J = jdouble;
  using R = double;
  static R in(J value) { return value; }
  static J out(R value) { return value; }
};
struct Void {
  using J = void;
  using R = void;
};

// A Java error pending when the pool goes is set aside (the releases may
// call Java, which a pending error forbids) and posted again once the
// pool and the exit hook are done.
jthrowable setAsidePending(JNIEnv* ee);
void postAgain(JNIEnv* ee, jthrowable pending);

// Runs body (which answers nothing) in the guard. Every native opens its
// level, scalar ones too: the method may autorelease, and a Java thread
// has no level of its own to take the objects.
template <class Body>
void guardedVoid(JNIEnv* ee, Body&& body) noexcept {
  intptr_t word = _KSJavaStubEnter();
  jthrowable pending = nullptr;
  javavm::catchIntoJava(ee, [&] {
    // One look-up of the thread's record serves the level and the frame.
    KSThreadRecord* thread = _KSCurrentThreadRecord();
    // A C++ exception that is no raise leaves the level open, as a scope
    // pool would: the enclosing level's pop closes it.
    uint32_t level = KSPushAutoreleasePoolForThread(thread);
    KS_DURING_ON_THREAD(thread)
      body();
    KS_HANDLER
      _KSRaiseExceptionInJava(ee, localException);
    KS_ENDHANDLER
    // The usual call, which autoreleased nothing, has nothing to release
    // and so no release that could call Java: the pending check (a call
    // into the machine) is made only for a level that holds objects.
    if (!KSPopAutoreleasePoolIfEmpty(thread, level)) {
      pending = setAsidePending(ee);
      KSPopAutoreleasePool(level);
    }
  });
  javavm::catchIntoJava(ee, [&] { _KSJavaStubExit(word); });
  if (pending) postAgain(ee, pending);
}
// Runs body (which answers a T) in the guard; T's zero on the exception
// path.
template <class T, class Body>
T guarded(JNIEnv* ee, Body&& body) noexcept {
  T result{};
  guardedVoid(ee, [&] { result = body(); });
  return result;
}

namespace detail {
// An argument converted for a template's send. A kind that makes a new
// object for it (own) keeps that object only for the call's full
// expression and releases it then, so that a native which autoreleases
// nothing else leaves its level empty and closes it without a pop; every
// other kind converts with in.
template <class Kind>
class Argument {
 public:
  Argument(JNIEnv* ee, typename Kind::J value) {
    if constexpr (owns)
      value_ = Kind::own(ee, value);
    else
      value_ = Kind::in(value);
  }
  ~Argument() {
    if constexpr (owns) Kind::drop(value_);
  }
  Argument(const Argument&) = delete;
  Argument& operator=(const Argument&) = delete;
  typename Kind::R get() const { return value_; }

 private:
  static constexpr bool owns = requires(JNIEnv* ee, typename Kind::J j) { Kind::own(ee, j); };
  typename Kind::R value_;
};

// A template's result converted for Java: with the native's environment
// when the kind takes it.
template <class Kind>
typename Kind::J result(JNIEnv* ee, typename Kind::R value) {
  if constexpr (requires { Kind::out(ee, value); })
    return Kind::out(ee, value);
  else
    return Kind::out(value);
}

// Sends sel to receiver with the search starting at start itself (not at
// its superclass): the real class, so a Java subclass's call of super
// reaches the framework's method.
template <class R, class... A>
R sendFrom(Class start, id receiver, SEL sel, A... args) {
  IMP imp = obrt_lookup(receiver, start, sel);
  return ks::callIMP<R>(imp, receiver, sel, args...);
}
}  // namespace detail

// The receiver of an instance native: the object in the slot, which must
// not be empty (a raise naming the class and the method, before anything
// is converted or sent).
id receiverOf(JNIEnv* ee, jobject self, const char* javaClassName, const char* method);
Class realClassOf(id object);
// Both for an instance native, in one call out of the native's library.
struct Receiver {
  id object;
  Class start;
};
Receiver receiverAndRealClassOf(JNIEnv* ee, jobject self, const char* javaClassName, const char* method);

template <class Result, class... Args>
typename Result::J instance(JNIEnv* ee, jobject self, const char* javaClassName, const char* method, SEL sel,
                            typename Args::J... args) noexcept {
  using J = typename Result::J;
  auto body = [&]() -> J {
    Receiver receiver = receiverAndRealClassOf(ee, self, javaClassName, method);
    if constexpr (std::is_void_v<J>) {
      detail::sendFrom<void>(receiver.start, receiver.object, sel, detail::Argument<Args>(ee, args).get()...);
    } else {
      return detail::result<Result>(ee, detail::sendFrom<typename Result::R>(receiver.start, receiver.object, sel,
                                                                             detail::Argument<Args>(ee, args).get()...));
    }
  };
  if constexpr (std::is_void_v<J>) {
    guardedVoid(ee, body);
  } else {
    return guarded<J>(ee, body);
  }
}

Class staticClassNamed(const char* obrtClassName, const char* javaClassName, const char* method);

template <class Result, class... Args>
typename Result::J statik(JNIEnv* ee, const char* obrtClassName, const char* javaClassName, const char* method,
                          SEL sel, typename Args::J... args) noexcept {
  using J = typename Result::J;
  auto body = [&]() -> J {
    id receiver = ks::classAsObject(staticClassNamed(obrtClassName, javaClassName, method));
    if constexpr (std::is_void_v<J>) {
      ks::send<void>(receiver, sel, detail::Argument<Args>(ee, args).get()...);
    } else {
      return detail::result<Result>(ee,
                                    ks::send<typename Result::R>(receiver, sel, detail::Argument<Args>(ee, args).get()...));
    }
  };
  if constexpr (std::is_void_v<J>) {
    guardedVoid(ee, body);
  } else {
    return guarded<J>(ee, body);
  }
}

// A setter row marked "keeps" (one object argument, answering nothing):
// the send, as instance or statik make it, after which the receiver's
// setter keeps its argument unretained. A plain Java object's proxy
// (KSJavaObject) is then held for the receiver until the same row sets
// another object or nil or the receiver is freed; any other object stays
// unretained (trestle/TrestleKeptArguments.cpp). A setter that raises
// changes nothing kept.
void instanceKeeping(JNIEnv* ee, jobject self, const char* javaClassName, const char* method, SEL sel,
                     jobject argument) noexcept;
void staticKeeping(JNIEnv* ee, const char* obrtClassName, const char* javaClassName, const char* method, SEL sel,
                   jobject argument) noexcept;
// The keeping of those rows without their send, for a native written by
// hand whose argument is kept for an object's life but set by no setter
// row (an observer proxy's target, given to its initializer): argument is
// kept for receiver under key exactly as a keeps row would keep it.
void keepForReceiver(id receiver, SEL key, id argument);

// The steps of a constructor around its init's send. beginInit associates
// the object without a retain (the Java side's reference) and holds one
// more reference of the stub's for the send: an init that fails releases
// its receiver and answers nil, which must not free an object the tables
// still name; it answers the count the object then has. initAnswered ends the association on nil, moves it to a
// replacement, and gives the stub's reference up.
id allocateFor(jobject self);
uint32_t beginInit(jobject self, id object);
void initAnswered(JNIEnv* ee, jobject self, id object, id result);

template <class... Args>
void constructor(JNIEnv* ee, jobject self, SEL sel, typename Args::J... args) noexcept {
  guardedVoid(ee, [&] {
    id object = allocateFor(self);
    Class start = realClassOf(object);
    uint32_t countBeforeInit = beginInit(self, object);
    id result = nil;
    KS_DURING
      result = detail::sendFrom<id>(start, object, sel, detail::Argument<Args>(ee, args).get()...);
    KS_HANDLER
      _BRIDGEAbandonConstructedObject(self, object, countBeforeInit);
      localException->raise();
    KS_ENDHANDLER
    initAnswered(ee, self, object, result);
  });
}

// Binds the natives to the Java class (slashed name); a class that is not
// found or a refused binding raises its Java error as a KSJavaException.
void registerNatives(JNIEnv* ee, const char* javaClassName, const JNINativeMethod* natives, int count);

}  // namespace trestle::stub
