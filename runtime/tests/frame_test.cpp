// Argument frames: signatures read from type strings agree with the frames
// typed sends build; obrt_msgSendv and obrt_msgSendv_stret call compiled
// methods of every result kind from a frame with the same results as typed
// sends; exceptions pass through the libffi frames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "runtime/Object.h"
#include "runtime/ks_frame.h"
#include "runtime/ks_runtime.h"

struct FramePair {
  double a, b;
};
struct FrameMixed {
  double d;
  long l;
};
struct FrameBig {
  double a, b, c;
};
struct FrameFloats {
  float x, y, z;
};
KS_ENCODE_STRUCT(FramePair, "{FramePair=dd}");
KS_ENCODE_STRUCT(FrameMixed, "{FrameMixed=dq}");
KS_ENCODE_STRUCT(FrameBig, "{FrameBig=ddd}");
KS_ENCODE_STRUCT(FrameFloats, "{FrameFloats=fff}");

struct FrameSubject : Object {
  KS_CLASS_FACE(FrameSubject)
  int value;
};

namespace {

int addTo(FrameSubject* self, SEL, int a, int b) { return a + b + self->value; }
double scaleBy(FrameSubject*, SEL, double d, float f) { return d * f; }
char negate(FrameSubject*, SEL, char c) { return static_cast<char>(-c); }
unsigned short half(FrameSubject*, SEL, unsigned short s) { return static_cast<unsigned short>(s / 2); }
float floatOf(FrameSubject*, SEL, float f) { return f + 0.25f; }
long double third(FrameSubject*, SEL, long double x) { return x / 3; }
FramePair pairOf(FrameSubject*, SEL, double a, double b) { return {a, b}; }
FrameMixed mixedOf(FrameSubject*, SEL, double d, long l) { return {d * 2, l * 2}; }
FrameFloats floatsOf(FrameSubject*, SEL, float x) { return {x, x * 2, x * 3}; }
FrameBig bigOf(FrameSubject* self, SEL, double a, FrameBig add) {
  return {a + add.a, a + add.b, a + add.c + self->value};
}
id selfOf(FrameSubject* self, SEL) { return self; }
// More arguments than registers: the rest travel on the stack.
double many(FrameSubject*, SEL, int i1, int i2, int i3, int i4, int i5, int i6, double d1, double d2, double d3,
            double d4, double d5, double d6, double d7, double d8, double d9, FramePair p, long l, char c) {
  return i1 + i2 * 10 + i3 * 100 + i4 * 1000 + i5 * 10000 + i6 * 100000 + d1 + d2 * 2 + d3 * 3 + d4 * 4 + d5 * 5 +
         d6 * 6 + d7 * 7 + d8 * 8 + d9 * 9 + p.a * 11 + p.b * 13 + static_cast<double>(l) * 17 + c * 19;
}
void thrower(FrameSubject*, SEL, int code) { throw std::runtime_error("thrown " + std::to_string(code)); }
int classTwice(Class, SEL, int x) { return 2 * x; }

FrameSubject* makeSubject(int value) {
  auto* s = ks::as<FrameSubject>(class_createInstanceFromZone(FrameSubject::class_(), 0, nullptr));
  s->value = value;
  return s;
}

}  // namespace

KS_CLASS_DEFINITION(FrameSubject, Object);
KS_REGISTER_CLASS(FrameSubject,
                  {
                      ks::method<addTo>("add:to:"),
                      ks::method<scaleBy>("scale:by:"),
                      ks::method<negate>("negate:"),
                      ks::method<half>("half:"),
                      ks::method<floatOf>("floatOf:"),
                      ks::method<third>("third:"),
                      ks::method<pairOf>("pairOf:and:"),
                      ks::method<mixedOf>("mixedOf:and:"),
                      ks::method<floatsOf>("floatsOf:"),
                      ks::method<bigOf>("bigOf:plus:"),
                      ks::method<selfOf>("selfOf"),
                      ks::method<many>("many:::::::::::::::::"),
                      ks::method<thrower>("throw:"),
                  },
                  {ks::method<classTwice>("twice:")});

TEST(Signature, LayoutFollowsTheFrameRule) {
  const obrt_signature* s = obrt_signatureForTypes("v24@0:8i16");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->argumentCount, 3u);
  EXPECT_EQ(s->frameLength, 24u);
  EXPECT_EQ(s->returnSize, 0u);
  EXPECT_FALSE(s->returnsInMemory);
  EXPECT_EQ(s->arguments[0].offset, 0u);
  EXPECT_EQ(s->arguments[1].offset, 8u);
  EXPECT_EQ(s->arguments[2].offset, 16u);
  EXPECT_EQ(s->arguments[2].size, 4u);
  EXPECT_EQ(s->arguments[2].type[0], 'i');
  // The same string answers the same signature.
  EXPECT_EQ(obrt_signatureForTypes("v24@0:8i16"), s);

  // A 16-byte structure comes back in registers: no hidden slot.
  const obrt_signature* pair = obrt_signatureForTypes("{?=dd}@:d@");
  ASSERT_NE(pair, nullptr);
  EXPECT_FALSE(pair->returnsInMemory);
  EXPECT_EQ(pair->returnSize, 16u);
  EXPECT_EQ(pair->arguments[0].offset, 0u);
  EXPECT_EQ(pair->arguments[3].offset, 24u);
  EXPECT_EQ(pair->frameLength, 32u);

  // A 24-byte one comes back through memory: the hidden slot comes first.
  const obrt_signature* big = obrt_signatureForTypes("{?=ddd}@:c");
  ASSERT_NE(big, nullptr);
  EXPECT_TRUE(big->returnsInMemory);
  EXPECT_EQ(big->arguments[0].offset, 8u);
  EXPECT_EQ(big->arguments[2].offset, 24u);
  EXPECT_EQ(big->frameLength, 32u);

  // Nested structures, field names, qualifiers, arrays inside structures,
  // and an array parameter, which is a pointer.
  const obrt_signature* nested = obrt_signatureForTypes("r{?={?=ff}{?=ff}}@:{n=\"a\"[3c]\"b\"i}[4i]^{Opaque}");
  ASSERT_NE(nested, nullptr);
  EXPECT_EQ(nested->returnSize, 16u);
  EXPECT_FALSE(nested->returnsInMemory);
  EXPECT_EQ(nested->arguments[2].size, 8u);
  EXPECT_EQ(nested->arguments[3].size, 8u);
  EXPECT_EQ(nested->arguments[4].size, 8u);
  EXPECT_EQ(nested->frameLength, 40u);

  uint32_t size = 0, alignment = 0;
  const char* end = obrt_sizeOfType("{?=cdi}16@", &size, &alignment);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(size, 24u);
  EXPECT_EQ(alignment, 8u);
  EXPECT_STREQ(end, "@");
}

TEST(Signature, UnreadableStringsAnswerNull) {
  EXPECT_EQ(obrt_signatureForTypes("v@:Z"), nullptr);         // unknown code
  EXPECT_EQ(obrt_signatureForTypes("v@:{Opaque}"), nullptr);  // opaque by value
  EXPECT_EQ(obrt_signatureForTypes("v@:{?=D}"), nullptr);     // long double in a small structure
  EXPECT_NE(obrt_signatureForTypes("v@:{?=Dc}"), nullptr);    // in a large one it travels in memory
  EXPECT_EQ(obrt_signatureForTypes("v@"), nullptr);           // no selector
  EXPECT_EQ(obrt_signatureForTypes("v@:{?=b3b5}"), nullptr);  // bit fields
  EXPECT_EQ(obrt_signatureForTypes(nullptr), nullptr);
}

// The compile-time type strings of compiled methods and the runtime's reading
// of them give the same frame.
TEST(Signature, AgreesWithCompiledMethods) {
  auto check = [](const char* types, size_t length, size_t lastOffset) {
    const obrt_signature* s = obrt_signatureForTypes(types);
    ASSERT_NE(s, nullptr) << types;
    EXPECT_EQ(s->frameLength, length) << types;
    EXPECT_EQ(s->arguments[s->argumentCount - 1].offset, lastOffset) << types;
  };
  check(ks::methodTypesOf<bigOf>.data, ks::detail::frameLength<FrameBig, id, SEL, double, FrameBig>(),
        ks::frameOffsets<FrameBig, double, FrameBig>()[3]);
  check(ks::methodTypesOf<pairOf>.data, ks::detail::frameLength<FramePair, id, SEL, double, double>(),
        ks::frameOffsets<FramePair, double, double>()[3]);
  check(ks::methodTypesOf<negate>.data, ks::detail::frameLength<char, id, SEL, char>(),
        ks::frameOffsets<char, char>()[2]);
  check(ks::methodTypesOf<third>.data, ks::detail::frameLength<long double, id, SEL, long double>(),
        ks::frameOffsets<long double, long double>()[2]);
}

TEST(FrameCall, ScalarsLikeTypedSends) {
  FrameSubject* s = makeSubject(100);
  SEL add = ks::sel<"add:to:">();
  ks::Frame<int, int, int> f(s, add, 2, 3);
  EXPECT_EQ(ks::sendv<int>(s, add, f), 105);
  EXPECT_EQ(ks::sendv<int>(s, add, f), ks::send<int>(s, add, 2, 3));

  SEL scale = ks::sel<"scale:by:">();
  ks::Frame<double, double, float> g(s, scale, 1.5, 0.5f);
  EXPECT_EQ(ks::sendv<double>(s, scale, g), 0.75);

  SEL neg = ks::sel<"negate:">();
  ks::Frame<char, char> h(s, neg, char(5));
  EXPECT_EQ(ks::sendv<char>(s, neg, h), char(-5));

  SEL halfSel = ks::sel<"half:">();
  ks::Frame<unsigned short, unsigned short> k(s, halfSel, static_cast<unsigned short>(60000));
  EXPECT_EQ(ks::sendv<unsigned short>(s, halfSel, k), 30000);

  SEL flo = ks::sel<"floatOf:">();
  ks::Frame<float, float> m(s, flo, 1.5f);
  EXPECT_EQ(ks::sendv<float>(s, flo, m), 1.75f);

  SEL thirdSel = ks::sel<"third:">();
  ks::Frame<long double, long double> n(s, thirdSel, 1.0L);
  EXPECT_EQ(ks::sendv<long double>(s, thirdSel, n), 1.0L / 3);

  SEL selfSel = ks::sel<"selfOf">();
  ks::Frame<id> o(s, selfSel);
  EXPECT_EQ(ks::sendv<id>(s, selfSel, o), s);
  free(s);
}

TEST(FrameCall, StructuresInRegistersAndThroughMemory) {
  FrameSubject* s = makeSubject(7);
  SEL pairSel = ks::sel<"pairOf:and:">();
  ks::Frame<FramePair, double, double> p(s, pairSel, 1.25, -2.5);
  FramePair pair = ks::sendv<FramePair>(s, pairSel, p);
  EXPECT_EQ(pair.a, 1.25);
  EXPECT_EQ(pair.b, -2.5);

  SEL mixedSel = ks::sel<"mixedOf:and:">();
  ks::Frame<FrameMixed, double, long> q(s, mixedSel, 0.5, -(1L << 40));
  FrameMixed mixed = ks::sendv<FrameMixed>(s, mixedSel, q);
  EXPECT_EQ(mixed.d, 1.0);
  EXPECT_EQ(mixed.l, -(1L << 41));

  SEL floatsSel = ks::sel<"floatsOf:">();
  ks::Frame<FrameFloats, float> r(s, floatsSel, 1.5f);
  FrameFloats fl = ks::sendv<FrameFloats>(s, floatsSel, r);
  EXPECT_EQ(fl.x, 1.5f);
  EXPECT_EQ(fl.y, 3.0f);
  EXPECT_EQ(fl.z, 4.5f);

  // Through memory, with a structure argument that travels in memory too.
  SEL bigSel = ks::sel<"bigOf:plus:">();
  ks::Frame<FrameBig, double, FrameBig> b(s, bigSel, 1.0, FrameBig{1, 2, 3});
  FrameBig big{};
  obrt_msgSendv_stret(&big, s, bigSel, b.size(), b.data());
  EXPECT_EQ(big.a, 2.0);
  EXPECT_EQ(big.b, 3.0);
  EXPECT_EQ(big.c, 11.0);
  void* hidden = ks::frameArgument<void*>(b.data(), 0);
  EXPECT_EQ(hidden, &big);  // the hidden slot holds the result's address
  FrameBig typed = ks::send<FrameBig>(s, bigSel, 1.0, FrameBig{1, 2, 3});
  EXPECT_EQ(typed.c, big.c);

  // A register structure asked for with _stret is stored all the same.
  FramePair viaStret{};
  obrt_msgSendv_stret(&viaStret, s, pairSel, p.size(), p.data());
  EXPECT_EQ(viaStret.b, -2.5);
  free(s);
}

TEST(FrameCall, StackArguments) {
  FrameSubject* s = makeSubject(0);
  SEL sel = ks::sel<"many:::::::::::::::::">();
  FramePair p{0.5, 0.25};
  double expected =
      ks::send<double>(s, sel, 1, 2, 3, 4, 5, 6, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, p, 3L, char(2));
  ks::Frame<double, int, int, int, int, int, int, double, double, double, double, double, double, double, double,
            double, FramePair, long, char>
      f(s, sel, 1, 2, 3, 4, 5, 6, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, p, 3L, char(2));
  EXPECT_EQ(ks::sendv<double>(s, sel, f), expected);
  EXPECT_EQ(expected, 654321 + 285.0 + 5.5 + 3.25 + 51 + 38);
  free(s);
}

TEST(FrameCall, ClassReceiversAndNil) {
  SEL twice = ks::sel<"twice:">();
  ks::Frame<int, int> f(FrameSubject::class_(), twice, 21);
  EXPECT_EQ(ks::sendv<int>(FrameSubject::class_(), twice, f), 42);
  FrameSubject* none = nullptr;
  EXPECT_EQ(ks::sendv<int>(none, twice, f), 0);
}

TEST(FrameCall, CallWithFrameOfAnImplementation) {
  FrameSubject* s = makeSubject(1);
  SEL add = ks::sel<"add:to:">();
  ks::Frame<int, int, int> f(s, add, 20, 21);
  obrt_retval r{};
  obrt_callWithFrame(class_lookupMethod(FrameSubject::class_(), add), decltype(f)::types.data, f.data(), f.size(), &r);
  EXPECT_EQ(ks::resultAs<int>(r), 42);
  free(s);
}

TEST(FrameCall, ExceptionsPassThroughLibffi) {
  FrameSubject* s = makeSubject(0);
  SEL sel = ks::sel<"throw:">();
  ks::Frame<void, int> f(s, sel, 9);
  try {
    obrt_msgSendv(s, sel, f.size(), f.data());
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "thrown 9");
  }
  // And again: the per-thread call cache is intact after unwinding.
  EXPECT_THROW(obrt_msgSendv(s, sel, f.size(), f.data()), std::runtime_error);
  free(s);
}

TEST(FrameCallDeathTest, ShortFrameIsReported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  FrameSubject* s = makeSubject(0);
  SEL add = ks::sel<"add:to:">();
  ks::Frame<int, int, int> f(s, add, 2, 3);
  EXPECT_DEATH(obrt_msgSendv(s, add, 16, f.data()), "too short");
  free(s);
}
