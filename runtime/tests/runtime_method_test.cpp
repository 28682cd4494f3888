// Methods made at run time from a type string and a generic handler
// (obrt_makeIMP, libffi closures): typed sends, obrt_msgSend cast to the
// method's type and frame calls reach them alike and agree; exceptions the
// handler throws reach the caller through the closure's frames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/Object.h"
#include "runtime/ks_frame.h"
#include "runtime/ks_runtime.h"

struct RtPair {
  double a, b;
};
struct RtBig {
  long a, b, c;
};
KS_ENCODE_STRUCT(RtPair, "{RtPair=dd}");
KS_ENCODE_STRUCT(RtBig, "{RtBig=qqq}");

struct RtHost : Object {
  KS_CLASS_FACE(RtHost)
  double value;
};

namespace {

RtHost* makeHost(double value) {
  auto* h = ks::as<RtHost>(class_createInstanceFromZone(RtHost::class_(), 0, nullptr));
  h->value = value;
  return h;
}

// "{?=dd}@:d@": {d * scale, other's value + receiver's value}; scale is the context.
void pairHandler(void* context, id receiver, SEL, const obrt_signature* sig, void* frame, void* result) {
  double d = ks::frameArgument<double>(frame, sig, 2);
  auto* other = ks::as<RtHost>(ks::frameArgument<id>(frame, sig, 3));
  double scale = *static_cast<double*>(context);
  ks::storeResult(result, RtPair{d * scale, other->value + ks::as<RtHost>(receiver)->value});
}

void negateHandler(void*, id, SEL, const obrt_signature* sig, void* frame, void* result) {
  ks::storeResult(result, static_cast<signed char>(-ks::frameArgument<signed char>(frame, sig, 2)));
}

void thirdHandler(void*, id, SEL, const obrt_signature* sig, void* frame, void* result) {
  ks::storeResult(result, ks::frameArgument<long double>(frame, sig, 2) / 3);
}

void bigHandler(void*, id, SEL, const obrt_signature* sig, void* frame, void* result) {
  EXPECT_TRUE(sig->returnsInMemory);
  EXPECT_EQ(ks::frameArgument<void*>(frame, 0), result);  // the hidden slot
  long base = ks::frameArgument<long>(frame, sig, 2);
  ks::storeResult(result, RtBig{base, base * 2, base * 3});
}

using RuntimeManySig = double(id, SEL, int, int, int, int, int, int, double, double, double, double, double, double, double,
                       double, double, RtPair, char, float, long);

// Sums every argument after the selector, reading each by its type code.
void sumHandler(void*, id, SEL, const obrt_signature* sig, void* frame, void* result) {
  double sum = 0;
  for (uint32_t i = 2; i < sig->argumentCount; i++) {
    switch (sig->arguments[i].type[0]) {
      case 'i':
        sum += ks::frameArgument<int>(frame, sig, i);
        break;
      case 'd':
        sum += ks::frameArgument<double>(frame, sig, i);
        break;
      case 'c':
        sum += ks::frameArgument<char>(frame, sig, i);
        break;
      case 'f':
        sum += ks::frameArgument<float>(frame, sig, i);
        break;
      case 'q':
        sum += static_cast<double>(ks::frameArgument<long>(frame, sig, i));
        break;
      case '{': {
        RtPair p = ks::frameArgument<RtPair>(frame, sig, i);
        sum += p.a + p.b;
        break;
      }
      default:
        ADD_FAILURE() << "unexpected type " << sig->arguments[i].type;
    }
  }
  ks::storeResult(result, sum);
}

void throwHandler(void*, id, SEL, const obrt_signature* sig, void*, void*) {
  throw std::runtime_error(std::string("run-time method ") + sig->types);
}

void classHandler(void*, id receiver, SEL, const obrt_signature* sig, void* frame, void* result) {
  EXPECT_EQ(receiver, ks::classAsObject(RtHost::class_()));
  ks::storeResult(result, ks::frameArgument<int>(frame, sig, 2) + 1);
}

double pairScale = 2.0;

// Adds one method made at run time to cls.
IMP addRuntimeMethod(Class cls, const char* name, const char* types, obrt_imp_handler handler,
                     void* context = nullptr) {
  IMP imp = obrt_makeIMP(types, handler, context);
  EXPECT_NE(imp, nullptr) << types;
  class_addMethods(cls, ks::makeMethodList({obrt_method{reinterpret_cast<SEL>(name), types, imp}}));
  return imp;
}

struct RuntimeMethods {
  IMP pair, negate, third, big, many, thrower, throwerAgain, classSide;
  RuntimeMethods() {
    Class c = RtHost::class_();
    pair = addRuntimeMethod(c, "pairFrom:with:", "{?=dd}@:d@", pairHandler, &pairScale);
    negate = addRuntimeMethod(c, "negate:", "c@:c", negateHandler);
    third = addRuntimeMethod(c, "third:", "D@:D", thirdHandler);
    big = addRuntimeMethod(c, "big:", "{?=qqq}@:q", bigHandler);
    many = addRuntimeMethod(c, "many:::::::::::::::::::", ks::signatureTypes<RuntimeManySig>.data, sumHandler);
    thrower = addRuntimeMethod(c, "throw:", "v@:i", throwHandler);
    // The same kind of method under another spelling of its type string:
    // frame calls then go through ffi_call into the closure.
    throwerAgain = addRuntimeMethod(c, "throwAgain:", "v24@0:8i16", throwHandler);
    classSide = addRuntimeMethod(c->isa, "plusOne:", "i@:i", classHandler);
  }
};

RuntimeMethods& methods() {
  static RuntimeMethods m;
  return m;
}

}  // namespace

KS_CLASS_DEFINITION(RtHost, Object);
KS_REGISTER_CLASS(RtHost, {});

TEST(RuntimeMethod, TypedSendAndFrameCallAgree) {
  methods();
  RtHost* host = makeHost(1.0);
  RtHost* other = makeHost(6.0);
  SEL sel = ks::sel<"pairFrom:with:">();
  EXPECT_TRUE(class_respondsToMethod(RtHost::class_(), sel));

  RtPair typed = ks::send<RtPair>(host, sel, 2.5, other);
  EXPECT_EQ(typed.a, 5.0);
  EXPECT_EQ(typed.b, 7.0);

  // A frame laid out by the method's own type string.
  const obrt_signature* sig = obrt_signatureForTypes("{?=dd}@:d@");
  ASSERT_NE(sig, nullptr);
  std::vector<char> frame(sig->frameLength);
  ks::setFrameArgument(frame.data(), sig, 0, host);
  ks::setFrameArgument(frame.data(), sig, 1, sel);
  ks::setFrameArgument(frame.data(), sig, 2, 2.5);
  ks::setFrameArgument(frame.data(), sig, 3, other);
  RtPair framed = ks::resultAs<RtPair>(obrt_msgSendv(host, sel, sig->frameLength, frame.data()));
  EXPECT_EQ(memcmp(&typed, &framed, sizeof typed), 0);

  // And a frame built from C++ types, and the generic send entry.
  ks::Frame<RtPair, double, id> f(host, sel, 2.5, other);
  EXPECT_EQ(ks::sendv<RtPair>(host, sel, f).b, 7.0);
  RtPair viaSend = reinterpret_cast<RtPair (*)(id, SEL, double, id)>(obrt_msgSend)(host, sel, 2.5,
                                                                                   other);
  EXPECT_EQ(viaSend.a, 5.0);
  obrt_retval r{};
  obrt_callWithFrame(methods().pair, "{?=dd}@:d@", f.data(), f.size(), &r);
  EXPECT_EQ(ks::resultAs<RtPair>(r).b, 7.0);
  free(host);
  free(other);
}

TEST(RuntimeMethod, ResultKinds) {
  methods();
  RtHost* host = makeHost(0);
  id self = host;

  EXPECT_EQ(ks::send<signed char>(host, ks::sel<"negate:">(), static_cast<signed char>(5)), -5);
  // libffi widens a char result to 32 bits, as compiled callees commonly do.
  EXPECT_EQ(reinterpret_cast<int (*)(id, SEL, signed char)>(methods().negate)(self, ks::sel<"negate:">(), 5), -5);
  ks::Frame<signed char, signed char> nf(host, ks::sel<"negate:">(), static_cast<signed char>(9));
  EXPECT_EQ(ks::sendv<signed char>(host, ks::sel<"negate:">(), nf), -9);

  EXPECT_EQ(ks::send<long double>(host, ks::sel<"third:">(), 1.0L), 1.0L / 3);
  ks::Frame<long double, long double> tf(host, ks::sel<"third:">(), 2.0L);
  EXPECT_EQ(ks::sendv<long double>(host, ks::sel<"third:">(), tf), 2.0L / 3);

  RtBig big = ks::send<RtBig>(host, ks::sel<"big:">(), 7L);
  EXPECT_EQ(big.c, 21);
  RtBig viaStret = reinterpret_cast<RtBig (*)(id, SEL, long)>(obrt_msgSend_stret)(self, ks::sel<"big:">(), 8L);
  EXPECT_EQ(viaStret.b, 16);
  ks::Frame<RtBig, long> bf(host, ks::sel<"big:">(), 9L);
  EXPECT_EQ(ks::sendv<RtBig>(host, ks::sel<"big:">(), bf).c, 27);

  EXPECT_EQ(ks::send<int>(RtHost::class_(), ks::sel<"plusOne:">(), 41), 42);
  ks::Frame<int, int> cf(RtHost::class_(), ks::sel<"plusOne:">(), 1);
  EXPECT_EQ(ks::sendv<int>(RtHost::class_(), ks::sel<"plusOne:">(), cf), 2);
  free(host);
}

TEST(RuntimeMethod, StackArguments) {
  methods();
  RtHost* host = makeHost(0);
  SEL sel = ks::sel<"many:::::::::::::::::::">();
  RtPair p{0.5, 0.25};
  double expected = 21 + 45 + 0.75 - 3 + 1.5 + 1000;
  EXPECT_EQ(ks::send<double>(host, sel, 1, 2, 3, 4, 5, 6, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, p, char(-3),
                             1.5f, 1000L),
            expected);
  ks::Frame<double, int, int, int, int, int, int, double, double, double, double, double, double, double, double,
            double, RtPair, char, float, long>
      f(host, sel, 1, 2, 3, 4, 5, 6, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, p, char(-3), 1.5f, 1000L);
  EXPECT_EQ(ks::sendv<double>(host, sel, f), expected);
  free(host);
}

TEST(RuntimeMethod, ExceptionsPassThroughTheClosure) {
  methods();
  RtHost* host = makeHost(0);
  // A typed send calls the closure: libffi's frames lie between.
  try {
    ks::send<void>(host, ks::sel<"throw:">(), 1);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "run-time method v@:i");
  }
  // A frame call of the same types calls the handler straight.
  ks::Frame<void, int> f(host, ks::sel<"throw:">(), 2);
  EXPECT_THROW(ks::sendv<void>(host, ks::sel<"throw:">(), f), std::runtime_error);
  // Another spelling: ffi_call into the closure, then the handler throws.
  ks::Frame<void, int> g(host, ks::sel<"throwAgain:">(), 3);
  try {
    ks::sendv<void>(host, ks::sel<"throwAgain:">(), g);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "run-time method v24@0:8i16");
  }
  free(host);
}

TEST(RuntimeMethod, MadeFreedAndAskedAbout) {
  int context = 0;
  IMP imp = obrt_makeIMP("i@:", classHandler, &context);
  ASSERT_NE(imp, nullptr);
  obrt_imp_handler handler = nullptr;
  void* ctx = nullptr;
  const obrt_signature* sig = nullptr;
  EXPECT_TRUE(obrt_getIMPHandler(imp, &handler, &ctx, &sig));
  EXPECT_EQ(handler, classHandler);
  EXPECT_EQ(ctx, &context);
  EXPECT_STREQ(sig->types, "i@:");
  obrt_freeIMP(imp);
  EXPECT_FALSE(obrt_getIMPHandler(imp, nullptr, nullptr, nullptr));
  EXPECT_FALSE(obrt_getIMPHandler(obrt_msgSend, nullptr, nullptr, nullptr));
  obrt_freeIMP(obrt_msgSend);  // not made here: ignored
  EXPECT_EQ(obrt_makeIMP("i@:Z", classHandler, nullptr), nullptr);
  EXPECT_EQ(obrt_makeIMP("i@:", nullptr, nullptr), nullptr);
}
