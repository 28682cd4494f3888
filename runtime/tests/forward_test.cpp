// Forwarding: messages a class does not implement reach its forward:: with
// the selector and an argument frame, whether they are sent typed, through
// a frame, or by calling the implementation pointer that a look-up gives
// (the forwarding entry's assembly reads the registers); the value forward::
// answers comes back to the caller with its own type. Look-ups that ask
// whether a class responds never see forwarded selectors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "runtime/Object.h"
#include "runtime/ks_frame.h"
#include "runtime/ks_runtime.h"

struct FwdPoint {
  double x, y;
};
struct FwdMixed {
  double d;
  long l;
};
struct FwdBig {
  long a, b, c;
};
KS_ENCODE_STRUCT(FwdPoint, "{FwdPoint=dd}");
KS_ENCODE_STRUCT(FwdMixed, "{FwdMixed=dq}");
KS_ENCODE_STRUCT(FwdBig, "{FwdBig=qqq}");

// A root class whose forward:: answers a few selectors nobody implements.
struct Forwarder : Object {
  KS_CLASS_FACE(Forwarder)
  double value;
};

// A root class without forward:: (Object's sends what it is not answered
// to doesNotRecognize:).
struct NoForward : obrt_object {
  struct Meta : obrt_class {};
  KS_CLASS_FACE(NoForward)
};

// An Object subclass that answers nothing of its own.
struct PlainOlder : Object {
  KS_CLASS_FACE(PlainOlder)
};

namespace {

// What the last forward:: saw.
struct ForwardSeen {
  SEL sel = nullptr;
  id receiver = nullptr;
  double d = 0;
  FwdPoint point{};
  id object = nullptr;
  unsigned char frame[512] = {};
  size_t frameLength = 0;
} seen;

using CombineSig = double(id, SEL, double, FwdPoint, id);
using ManySig = double(id, SEL, int, int, int, int, int, int, double, double, double, double, double, double, double,
                       double, double, FwdPoint, FwdMixed, long double, char, float);

template <class Sig>
struct FrameOf;
template <class R, class... A>
struct FrameOf<R(id, SEL, A...)> {
  static constexpr auto offsets = ks::frameOffsets<R, A...>();
  static constexpr size_t length = ks::detail::frameLength<R, id, SEL, A...>();
};

bool is(SEL sel, const char* name) { return strcmp(sel_getName(sel), name) == 0; }

obrt_retval forwardImpl(Forwarder* self, SEL, SEL sel, void* frame) {
  seen.sel = sel;
  if (is(sel, "combine:with:and:")) {
    using F = FrameOf<CombineSig>;
    seen.receiver = ks::frameArgument<id>(frame, F::offsets[0]);
    seen.d = ks::frameArgument<double>(frame, F::offsets[2]);
    seen.point = ks::frameArgument<FwdPoint>(frame, F::offsets[3]);
    seen.object = ks::frameArgument<id>(frame, F::offsets[4]);
    double other = ks::as<Forwarder>(seen.object)->value;
    return ks::retval(seen.d + seen.point.x * seen.point.y + other);
  }
  if (is(sel, "many:::::::::::::::::::")) {
    seen.frameLength = FrameOf<ManySig>::length;
    memcpy(seen.frame, frame, seen.frameLength);
    return ks::retval(self->value);
  }
  if (is(sel, "twiceFloat:")) return ks::retval(ks::frameArgument<float>(frame, 16) * 2);
  if (is(sel, "sumMixed:plus:")) {
    auto m = ks::frameArgument<FwdMixed>(frame, 16);
    return ks::retval(m.l + static_cast<long>(m.d) + ks::frameArgument<short>(frame, 32));
  }
  if (is(sel, "intResult")) return ks::retval(-7);
  if (is(sel, "charResult")) return ks::retval(static_cast<signed char>(-3));
  if (is(sel, "floatResult")) return ks::retval(2.5f);
  if (is(sel, "objectResult")) return ks::retval(self);
  if (is(sel, "pointResult")) return ks::retval(FwdPoint{1.25, -3.5});
  if (is(sel, "mixedResult")) return ks::retval(FwdMixed{0.5, -(1L << 40)});
  if (is(sel, "longDoubleResult")) return ks::retval(1.0L / 3);
  if (is(sel, "bigResult:")) {
    // Through memory: written via the hidden pointer in the first slot.
    auto* out = ks::frameArgument<FwdBig*>(frame, 0);
    long base = ks::frameArgument<long>(frame, ks::frameOffsets<FwdBig, long>()[2]);
    *out = FwdBig{base, base + 1, base + 2};
    return obrt_retval{};
  }
  if (is(sel, "fail:")) throw std::runtime_error("forwarded " + std::to_string(ks::frameArgument<int>(frame, 16)));
  return obrt_retval{};
}

double forwarderValue(Forwarder* self, SEL) { return self->value; }

Forwarder* makeForwarder(double value) {
  auto* f = ks::as<Forwarder>(class_createInstanceFromZone(Forwarder::class_(), 0, nullptr));
  f->value = value;
  return f;
}

IMP lookup(Class cls, SEL sel) { return class_lookupMethod(cls, sel); }

template <class Sig>
void registerTypes(const char* name) {
  obrt_registerSelectorTypes(sel_registerName(name), ks::signatureTypes<Sig>.data);
}

// Every selector these tests call through an implementation pointer.
struct RegisterTypes {
  RegisterTypes() {
    registerTypes<CombineSig>("combine:with:and:");
    registerTypes<ManySig>("many:::::::::::::::::::");
    registerTypes<float(id, SEL, float)>("twiceFloat:");
    registerTypes<long(id, SEL, FwdMixed, short)>("sumMixed:plus:");
    registerTypes<int(id, SEL)>("intResult");
    registerTypes<signed char(id, SEL)>("charResult");
    registerTypes<float(id, SEL)>("floatResult");
    registerTypes<id(id, SEL)>("objectResult");
    registerTypes<FwdPoint(id, SEL)>("pointResult");
    registerTypes<FwdMixed(id, SEL)>("mixedResult");
    registerTypes<long double(id, SEL)>("longDoubleResult");
    registerTypes<FwdBig(id, SEL, long)>("bigResult:");
    registerTypes<void(id, SEL, int)>("fail:");
  }
} registerTypesOnce;

}  // namespace

KS_CLASS_DEFINITION(Forwarder, Object);
KS_REGISTER_CLASS(Forwarder, {ks::method<forwardImpl>("forward::"), ks::method<forwarderValue>("value")});
KS_ROOT_CLASS_DEFINITION(NoForward);
KS_REGISTER_CLASS(NoForward, {});
KS_CLASS_DEFINITION(PlainOlder, Object);
KS_REGISTER_CLASS(PlainOlder, {});

TEST(Forwarding, DoubleStructureObjectReachForwardAndDoubleComesBack) {
  Forwarder* f = makeForwarder(0);
  Forwarder* other = makeForwarder(0.125);
  SEL sel = ks::sel<"combine:with:and:">();
  const double d = 1.0 / 3;
  const FwdPoint p{1.5, -2.25};
  const double expected = d + p.x * p.y + 0.125;

  // A typed send.
  seen = ForwardSeen{};
  double typed = ks::send<double>(f, sel, d, p, other);
  EXPECT_EQ(seen.sel, sel);
  EXPECT_EQ(seen.receiver, f);
  EXPECT_EQ(seen.d, d);
  EXPECT_EQ(seen.point.x, p.x);
  EXPECT_EQ(seen.point.y, p.y);
  EXPECT_EQ(seen.object, other);
  EXPECT_EQ(typed, expected);

  // The implementation a look-up gives, called with the method's type.
  IMP imp = lookup(Forwarder::class_(), sel);
  ASSERT_EQ(imp, _obrt_msgForward);
  seen = ForwardSeen{};
  double direct = reinterpret_cast<CombineSig*>(imp)(f, sel, d, p, other);
  EXPECT_EQ(seen.d, d);
  EXPECT_EQ(seen.point.y, p.y);
  EXPECT_EQ(seen.object, other);
  EXPECT_EQ(memcmp(&direct, &expected, sizeof direct), 0);  // bit for bit

  // obrt_msgSend cast to the method's type.
  double viaSend =
      reinterpret_cast<CombineSig*>(obrt_msgSend)(f, sel, d, p, other);
  EXPECT_EQ(viaSend, expected);

  // A frame call.
  ks::Frame<double, double, FwdPoint, id> frame(f, sel, d, p, other);
  EXPECT_EQ(ks::sendv<double>(f, sel, frame), expected);
  free(f);
  free(other);
}

TEST(Forwarding, EveryResultKindComesBackTyped) {
  Forwarder* f = makeForwarder(0);
  id self = f;
  auto fromLookup = [&](const char* name) { return lookup(Forwarder::class_(), sel_registerName(name)); };

  EXPECT_EQ(ks::send<int>(f, ks::sel<"intResult">()), -7);
  EXPECT_EQ(reinterpret_cast<int (*)(id, SEL)>(fromLookup("intResult"))(self, ks::sel<"intResult">()), -7);
  // A char answer is widened with its sign, as a compiled callee leaves it.
  auto charAsLong = reinterpret_cast<long (*)(id, SEL)>(fromLookup("charResult"));
  EXPECT_EQ(charAsLong(self, ks::sel<"charResult">()), -3);
  EXPECT_EQ(ks::send<signed char>(f, ks::sel<"charResult">()), -3);

  EXPECT_EQ(ks::send<float>(f, ks::sel<"floatResult">()), 2.5f);
  EXPECT_EQ(reinterpret_cast<float (*)(id, SEL)>(fromLookup("floatResult"))(self, ks::sel<"floatResult">()), 2.5f);

  EXPECT_EQ(ks::send<id>(f, ks::sel<"objectResult">()), self);
  EXPECT_EQ(reinterpret_cast<id (*)(id, SEL)>(fromLookup("objectResult"))(self, ks::sel<"objectResult">()), self);

  FwdPoint p = reinterpret_cast<FwdPoint (*)(id, SEL)>(fromLookup("pointResult"))(self, ks::sel<"pointResult">());
  EXPECT_EQ(p.x, 1.25);
  EXPECT_EQ(p.y, -3.5);
  EXPECT_EQ(ks::send<FwdPoint>(f, ks::sel<"pointResult">()).y, -3.5);

  FwdMixed m = reinterpret_cast<FwdMixed (*)(id, SEL)>(fromLookup("mixedResult"))(self, ks::sel<"mixedResult">());
  EXPECT_EQ(m.d, 0.5);
  EXPECT_EQ(m.l, -(1L << 40));
  EXPECT_EQ(ks::send<FwdMixed>(f, ks::sel<"mixedResult">()).l, -(1L << 40));

  long double ld =
      reinterpret_cast<long double (*)(id, SEL)>(fromLookup("longDoubleResult"))(self, ks::sel<"longDoubleResult">());
  EXPECT_EQ(ld, 1.0L / 3);
  EXPECT_EQ(ks::send<long double>(f, ks::sel<"longDoubleResult">()), 1.0L / 3);

  // A structure returned through memory: typed, through the implementation
  // pointer (hidden pointer first), through obrt_msgSend_stret, and through
  // a frame call.
  SEL bigSel = ks::sel<"bigResult:">();
  FwdBig b1 = ks::send<FwdBig>(f, bigSel, 10L);
  EXPECT_EQ(b1.a, 10);
  EXPECT_EQ(b1.c, 12);
  FwdBig b2 = reinterpret_cast<FwdBig (*)(id, SEL, long)>(fromLookup("bigResult:"))(self, bigSel, 20L);
  EXPECT_EQ(b2.a, 20);
  EXPECT_EQ(b2.c, 22);
  FwdBig b3 = reinterpret_cast<FwdBig (*)(id, SEL, long)>(obrt_msgSend_stret)(self, bigSel, 30L);
  EXPECT_EQ(b3.b, 31);
  ks::Frame<FwdBig, long> frame(f, bigSel, 40L);
  FwdBig b4 = ks::sendv<FwdBig>(f, bigSel, frame);
  EXPECT_EQ(b4.c, 42);
  free(f);
}

TEST(Forwarding, ArgumentsInRegistersOfEachClass) {
  Forwarder* f = makeForwarder(0);
  id self = f;
  SEL twice = ks::sel<"twiceFloat:">();
  EXPECT_EQ(reinterpret_cast<float (*)(id, SEL, float)>(lookup(Forwarder::class_(), twice))(self, twice, 1.25f), 2.5f);
  EXPECT_EQ(ks::send<float>(f, twice, 1.25f), 2.5f);
  // A structure of one SSE and one integer eightbyte, then a short.
  SEL mixed = ks::sel<"sumMixed:plus:">();
  FwdMixed m{3.0, 1L << 45};
  auto imp = reinterpret_cast<long (*)(id, SEL, FwdMixed, short)>(lookup(Forwarder::class_(), mixed));
  EXPECT_EQ(imp(self, mixed, m, static_cast<short>(-9)), (1L << 45) + 3 - 9);
  EXPECT_EQ(ks::send<long>(f, mixed, m, static_cast<short>(-9)), (1L << 45) + 3 - 9);
  free(f);
}

// Registers run out: the rest of the arguments come from the stack. The
// frame built from registers equals the one a typed send builds.
TEST(Forwarding, RegisterEntryBuildsTheSameFrameAsTypedSends) {
  Forwarder* f = makeForwarder(99.5);
  id self = f;
  SEL sel = ks::sel<"many:::::::::::::::::::">();
  FwdPoint p{0.5, 0.25};
  FwdMixed m{-1.5, 1L << 50};
  long double ld = 2.0L / 7;

  seen = ForwardSeen{};
  double typed = ks::send<double>(f, sel, 1, 2, 3, 4, 5, 6, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, p, m, ld,
                                  char(-4), 1.25f);
  ASSERT_EQ(seen.frameLength, FrameOf<ManySig>::length);
  unsigned char typedFrame[512];
  memcpy(typedFrame, seen.frame, seen.frameLength);

  seen = ForwardSeen{};
  IMP imp = lookup(Forwarder::class_(), sel);
  double direct = reinterpret_cast<ManySig*>(imp)(self, sel, 1, 2, 3, 4, 5, 6, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0,
                                                  9.0, p, m, ld, char(-4), 1.25f);
  ASSERT_EQ(seen.frameLength, FrameOf<ManySig>::length);
  // long double's slot holds 10 significant bytes; compare the rest whole.
  size_t ldOffset = FrameOf<ManySig>::offsets[19];
  EXPECT_EQ(memcmp(typedFrame, seen.frame, ldOffset + 10), 0);
  size_t after = FrameOf<ManySig>::offsets[20];
  EXPECT_EQ(memcmp(typedFrame + after, seen.frame + after, seen.frameLength - after), 0);
  EXPECT_EQ(ks::frameArgument<long double>(seen.frame, ldOffset), ld);
  EXPECT_EQ(ks::frameArgument<float>(seen.frame, FrameOf<ManySig>::offsets[21]), 1.25f);
  EXPECT_EQ(ks::frameArgument<FwdMixed>(seen.frame, FrameOf<ManySig>::offsets[18]).l, 1L << 50);
  EXPECT_EQ(typed, 99.5);
  EXPECT_EQ(direct, 99.5);
  free(f);
}

// What a typed send handed the forwarding handler.
struct HandedOver {
  const char* types = nullptr;
  uint32_t frameLength = 0;
} handedOver;

void recordingHandler(id, SEL, const char* types, void*, uint32_t frameLength, void*) {
  handedOver = {types, frameLength};
}

// Sends a selector nobody implements with R and the types of args, and
// checks what the handler got against a method of that signature.
template <class R, class... A>
void expectSignatureHandedOver(id receiver, A... args) {
  handedOver = {};
  ks::send<R>(receiver, ks::sel<"handedOverProbe">(), args...);
  ASSERT_NE(handedOver.types, nullptr);
  EXPECT_STREQ(handedOver.types, ks::signatureTypes<R(id, SEL, A...)>.data);
  EXPECT_EQ(handedOver.frameLength, (ks::detail::frameLength<R, id, SEL, A...>()));
  // Built once per signature: the next send hands over the same string.
  const char* first = handedOver.types;
  ks::send<R>(receiver, ks::sel<"handedOverProbe">(), args...);
  EXPECT_EQ(handedOver.types, first);
}

TEST(Forwarding, TypedSendsHandOverTheTypesAndFrameOfTheirSignature) {
  Forwarder* f = makeForwarder(1);
  obrt_forward_handler saved = _obrt_forwardHandler;
  _obrt_forwardHandler = recordingHandler;
  expectSignatureHandedOver<void>(f);
  expectSignatureHandedOver<int>(f, 1);
  expectSignatureHandedOver<double>(f, 2.0, FwdPoint{1, 2}, static_cast<id>(f));
  // A result through memory moves every offset past the hidden pointer.
  expectSignatureHandedOver<FwdBig>(f, 3L);
  expectSignatureHandedOver<FwdMixed>(f, short(4), FwdMixed{}, static_cast<const char*>("x"));
  expectSignatureHandedOver<long double>(f, 1.0L, char(5), 1.5f, static_cast<SEL>(nullptr), f->isa);
  expectSignatureHandedOver<id>(f, 1, 2, 3, 4, 5, 6, 7, 8, 9.0, 10.0, 11.0, 12.0, 13.0, 14.0, 15.0, 16.0, 17.0,
                                static_cast<unsigned long long>(18), static_cast<void*>(nullptr));
  _obrt_forwardHandler = saved;
  free(f);
}

TEST(Forwarding, RespondsToLookupsDoNotSeeForwardedSelectors) {
  Forwarder* f = makeForwarder(0);
  SEL sel = ks::sel<"intResult">();
  // Before and after the send fills the cache with the forwarding entry.
  EXPECT_FALSE(class_respondsToMethod(Forwarder::class_(), sel));
  EXPECT_EQ(ks::send<int>(f, sel), -7);
  EXPECT_FALSE(class_respondsToMethod(Forwarder::class_(), sel));
  EXPECT_EQ(class_getInstanceMethod(Forwarder::class_(), sel), nullptr);
  EXPECT_EQ(obrt_msgLookup(f, sel), _obrt_msgForward);
  // What the class does implement, forward:: included, is seen.
  EXPECT_TRUE(class_respondsToMethod(Forwarder::class_(), ks::sel<"value">()));
  EXPECT_TRUE(class_respondsToMethod(Forwarder::class_(), ks::sel<"forward::">()));
  free(f);
}

int five(Forwarder*, SEL) { return 5; }

TEST(Forwarding, AMethodAddedAfterForwardingIsSentAtOnce) {
  // The forwarding entry is cached apart from methods; a list added or
  // removed later changes the next send either way.
  Forwarder* f = makeForwarder(0);
  SEL sel = ks::sel<"intResult">();
  EXPECT_EQ(ks::send<int>(f, sel), -7);
  EXPECT_EQ(ks::send<int>(f, sel), -7);  // from the cache
  obrt_method_list* list = ks::makeMethodList({ks::method<five>("intResult")});
  class_addMethods(Forwarder::class_(), list);
  EXPECT_EQ(ks::send<int>(f, sel), 5);
  EXPECT_EQ(ks::send<int>(f, sel), 5);
  class_removeMethods(Forwarder::class_(), list);
  EXPECT_EQ(ks::send<int>(f, sel), -7);
  EXPECT_EQ(obrt_msgLookup(f, sel), _obrt_msgForward);
  free(list);
  free(f);
}

TEST(Forwarding, ClassReceiversForwardThroughTheRootMetaclass) {
  // A class message nobody implements reaches the class side's forward::
  // (the root class's instance forward:: too, through the root metaclass;
  // here Forwarder's class side gets one of its own).
  static obrt_method classForward = ks::method<forwardImpl>("forward::");
  obrt_method_list* list = ks::makeMethodList({classForward});
  class_addMethods(Forwarder::class_()->isa, list);
  EXPECT_EQ(ks::send<int>(Forwarder::class_(), ks::sel<"intResult">()), -7);
  IMP imp = lookup(Forwarder::class_()->isa, ks::sel<"intResult">());
  EXPECT_EQ(reinterpret_cast<int (*)(Class, SEL)>(imp)(Forwarder::class_(), ks::sel<"intResult">()), -7);
  class_removeMethods(Forwarder::class_()->isa, list);
  free(list);
}

TEST(Forwarding, ExceptionsFromForwardReachTheCaller) {
  Forwarder* f = makeForwarder(0);
  SEL sel = ks::sel<"fail:">();
  // A typed send.
  try {
    ks::send<void>(f, sel, 5);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "forwarded 5");
  }
  // Through the assembly entry, which the unwinder must step through.
  try {
    reinterpret_cast<void (*)(id, SEL, int)>(lookup(Forwarder::class_(), sel))(f, sel, 6);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "forwarded 6");
  }
  // Through a frame call.
  ks::Frame<void, int> frame(f, sel, 7);
  EXPECT_THROW(ks::sendv<void>(f, sel, frame), std::runtime_error);
  free(f);
}

TEST(Forwarding, TypesFromAdoptedProtocolsAndFromTheHook) {
  // A protocol declaring the selector gives its types to the register entry.
  Protocol* proto = ks::defineProtocol("FwdDeclares", {}, {ks::describe<int(id, SEL, int)>("declared:")});
  class_addProtocols(Forwarder::class_(), ks::makeProtocolList({proto}));
  // An instance-method description does not answer for the class side.
  EXPECT_EQ(obrt_defaultForwardTypes(ks::classAsObject(Forwarder::class_()), ks::sel<"declared:">()), nullptr);
  Forwarder* f = makeForwarder(0);
  EXPECT_NE(obrt_defaultForwardTypes(f, ks::sel<"declared:">()), nullptr);
  SEL declared = ks::sel<"declared:">();
  seen = ForwardSeen{};
  reinterpret_cast<int (*)(id, SEL, int)>(lookup(Forwarder::class_(), declared))(f, declared, 3);
  EXPECT_EQ(seen.sel, declared);

  // A hook of one's own (what the base library installs).
  static int hookCalls = 0;
  obrt_forward_types_hook saved = _obrt_forwardTypesHook;
  _obrt_forwardTypesHook = [](id, SEL s) -> const char* {
    hookCalls++;
    return strcmp(sel_getName(s), "hooked") == 0 ? ks::signatureTypes<int(id, SEL)>.data : nullptr;
  };
  SEL hooked = ks::sel<"hooked">();
  seen = ForwardSeen{};
  reinterpret_cast<int (*)(id, SEL)>(lookup(Forwarder::class_(), hooked))(f, hooked);
  _obrt_forwardTypesHook = saved;
  EXPECT_EQ(hookCalls, 1);
  EXPECT_EQ(seen.sel, hooked);
  free(f);
}

TEST(ForwardingDeathTest, UnansweredMessagesAreReported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto* plain = ks::as<NoForward>(class_createInstanceFromZone(NoForward::class_(), 0, nullptr));
  EXPECT_DEATH(ks::send<int>(plain, ks::sel<"intResult">()), "intResult\\]: selector not recognized .*no forward::");
  Forwarder* f = makeForwarder(0);
  SEL unknown = ks::sel<"noTypesAnywhere">();
  EXPECT_DEATH(
      reinterpret_cast<int (*)(id, SEL)>(lookup(Forwarder::class_(), unknown))(f, unknown),
      "noTypesAnywhere\\]: selector not recognized .*types unknown");
  free(plain);
  free(f);
}

// The older root refuses what its classes do not answer through
// doesNotRecognize: and the refusal hook, whose default reports and stops;
// nil selectors given to its performs are refused the same way.
TEST(ForwardingDeathTest, TheOlderRootRefusesThroughDoesNotRecognize) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto* older = ks::as<PlainOlder>(class_createInstanceFromZone(PlainOlder::class_(), 0, nullptr));
  EXPECT_DEATH(ks::send<int>(older, ks::sel<"intResult">()), "-\\[PlainOlder intResult\\]: selector not recognized");
  EXPECT_DEATH(ks::send<int>(PlainOlder::class_(), ks::sel<"intResult">()),
               "\\+\\[PlainOlder intResult\\]: selector not recognized");
  EXPECT_DEATH(older->perform_with(nullptr, nil), "-\\[PlainOlder \\(null\\)\\]: selector not recognized");
  older->free();
}

TEST(ForwardingDeathTest, MessagesToFreedObjectsAreReported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // What _dealloc leaves: the object's isa is the class of freed objects
  // (kept allocated here so the test reads no freed memory).
  Forwarder* f = makeForwarder(0);
  f->isa = obrt_freedObjectClass();
  SEL sel = ks::sel<"intResult">();
  EXPECT_DEATH(ks::send<int>(f, sel), "message sent to freed object: -\\[0x[0-9a-f]+ intResult\\]");
  EXPECT_DEATH(reinterpret_cast<int (*)(id, SEL)>(obrt_msgSend)(f, sel),
               "message sent to freed object");
  ks::Frame<int> frame(f, sel);
  EXPECT_DEATH(ks::sendv<int>(f, sel, frame), "message sent to freed object");

  // A hook that returns lets the message answer zero.
  static int reported = 0;
  obrt_freed_object_hook saved = _obrt_freedObjectHook;
  _obrt_freedObjectHook = [](id, SEL) { reported++; };
  EXPECT_EQ(ks::send<int>(f, sel), 0);
  EXPECT_EQ(reinterpret_cast<double (*)(id, SEL)>(obrt_msgSend)(f, sel), 0.0);
  _obrt_freedObjectHook = saved;
  EXPECT_EQ(reported, 2);
  free(f);
}
