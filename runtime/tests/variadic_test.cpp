// Variadic methods receive their variable arguments as one KSArgList (typed
// slots). A C++ caller builds it from a parameter pack through the class's
// face; a frame-based caller, knowing only the method's type string, builds
// it value by value and calls obrt_msgSendv; both give the same answer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/Object.h"
#include "runtime/ks_arglist.h"
#include "runtime/ks_arglist_builder.h"
#include "runtime/ks_frame.h"
#include "runtime/ks_runtime.h"

struct VarTriple {
  double a, b, c;
};
KS_ENCODE_STRUCT(VarTriple, "{VarTriple=ddd}");

struct VarNumber : Object {
  struct Meta : Object::Meta {
    VarNumber* numberWith(double d) { return ks::send<VarNumber*>(this, ks::sel<"numberWith:">(), d); }
  };
  KS_CLASS_FACE(VarNumber)
  double number;
  double doubleValue() { return ks::send<double>(this, ks::sel<"doubleValue">()); }
};

struct VarSummer : Object {
  struct Meta : Object::Meta {
    // + (double)sumWithBase:(double)base, ...   (a counted list of numbers,
    // objects answering doubleValue and VarTriples)
    template <class... T>
    double sumWithBase(double base, T... rest) {
      return ks::send<double>(this, ks::sel<"sumWithBase:">(), base, ks::ArgPack<T...>(rest...).list());
    }
    // + (double)sumObjects:(id)first, ...   (objects up to nil, as
    // arrayWithObjects: takes them; the face adds the nil)
    template <class... T>
    double sumObjects(id first, T... rest) {
      return ks::send<double>(this, ks::sel<"sumObjects:">(), first, ks::ArgPack<T..., id>(rest..., id(nil)).list());
    }
  };
  KS_CLASS_FACE(VarSummer)
};

namespace {

double numberValue(VarNumber* self, SEL) { return self->number; }
VarNumber* numberWith(Class self, SEL, double d) {
  auto* n = ks::as<VarNumber>(class_createInstanceFromZone(self, 0, nullptr));
  n->number = d;
  return n;
}

double sumWithBase(Class, SEL, double base, KSArgList rest) {
  double sum = base;
  for (uint32_t i = 0; i < rest.count; i++) {
    ks::ArgReader a = ks::argAt(rest, i);
    if (a.isObject()) {
      sum += ks::send<double>(a.object(), ks::sel<"doubleValue">());
    } else if (a.code() == '{') {
      EXPECT_STREQ(a.arg.type, "{VarTriple=ddd}");
      auto t = a.as<VarTriple>();
      sum += t.a + t.b + t.c;
    } else {
      sum += a.real();
    }
  }
  return sum;
}

double sumObjects(Class, SEL, id first, KSArgList rest) {
  double sum = ks::send<double>(first, ks::sel<"doubleValue">());
  for (uint32_t i = 0; i < rest.count; i++) {
    id o = ks::argAt(rest, i).object();
    if (!o) break;
    sum += ks::send<double>(o, ks::sel<"doubleValue">());
  }
  return sum;
}

VarNumber* number(double d) { return VarNumber::class_()->numberWith(d); }

}  // namespace

KS_CLASS_DEFINITION(VarNumber, Object);
KS_REGISTER_CLASS(VarNumber, {ks::method<numberValue>("doubleValue")}, {ks::method<numberWith>("numberWith:")});
KS_CLASS_DEFINITION(VarSummer, Object);
KS_REGISTER_CLASS(VarSummer, {}, {ks::method<sumWithBase>("sumWithBase:"), ks::method<sumObjects>("sumObjects:")});

TEST(Variadic, MethodTypeStringMarksTheList) {
  obrt_method* m = class_getClassMethod(VarSummer::class_(), ks::sel<"sumWithBase:">());
  ASSERT_NE(m, nullptr);
  const obrt_signature* sig = obrt_signatureForTypes(m->method_types);
  ASSERT_NE(sig, nullptr);
  ASSERT_EQ(sig->argumentCount, 4u);
  EXPECT_EQ(strncmp(sig->arguments[3].type, "{KSArgList=", 11), 0);
  EXPECT_EQ(sig->arguments[3].size, sizeof(KSArgList));
}

TEST(Variadic, CppFaceAndFrameCallAgree) {
  VarNumber* three = number(3);
  VarNumber* half = number(0.5);
  const long big = 1L << 40;  // a 64-bit long, read with its real type
  double fromCpp = VarSummer::class_()->sumWithBase(0.25, 1, 2.5, three, big, static_cast<short>(-2), 1.5f,
                                                    VarTriple{1, 2, 3}, half);
  const double expected = 0.25 + 1 + 2.5 + 3 + static_cast<double>(big) - 2 + 1.5 + 6 + 0.5;
  EXPECT_EQ(fromCpp, expected);

  // A frame-based caller: the method's type string gives the frame; the
  // list is built from values of types known only at run time.
  Class cls = VarSummer::class_();
  SEL sel = ks::sel<"sumWithBase:">();
  const obrt_signature* sig = obrt_signatureForTypes(class_getClassMethod(cls, sel)->method_types);
  ASSERT_NE(sig, nullptr);
  ks::ArgListBuilder list;
  int one = 1;
  double twoAndHalf = 2.5;
  id threeId = three;
  short minusTwo = -2;
  float oneAndHalf = 1.5f;
  VarTriple triple{1, 2, 3};
  list.add("i", &one, sizeof one);
  list.add("d", &twoAndHalf, sizeof twoAndHalf);
  list.add("@", &threeId, sizeof threeId);
  list.add("q", &big, sizeof big);
  list.add("s", &minusTwo, sizeof minusTwo);
  list.add("f", &oneAndHalf, sizeof oneAndHalf);
  list.add("{VarTriple=ddd}", &triple, sizeof triple);  // over 16 bytes: held by address
  list.add(half);
  KSArgList args = list.list();
  EXPECT_TRUE(args.args[6].flags & KSArgIndirect);

  std::vector<char> frame(sig->frameLength);
  ks::setFrameArgument(frame.data(), sig, 0, cls);
  ks::setFrameArgument(frame.data(), sig, 1, sel);
  ks::setFrameArgument(frame.data(), sig, 2, 0.25);
  ks::setFrameArgument(frame.data(), sig, 3, args);
  double fromFrame =
      ks::resultAs<double>(obrt_msgSendv(ks::classAsObject(cls), sel, sig->frameLength, frame.data()));
  EXPECT_EQ(fromFrame, expected);
  free(three);
  free(half);
}

TEST(Variadic, NilTerminatedListsStopAtNil) {
  VarNumber* a = number(1);
  VarNumber* b = number(2);
  VarNumber* c = number(4);
  EXPECT_EQ(VarSummer::class_()->sumObjects(a, b, c), 7.0);
  EXPECT_EQ(VarSummer::class_()->sumObjects(a), 1.0);

  // Built by a frame-based caller, with values after the nil that must not count.
  ks::ArgListBuilder list;
  list.add(b);
  list.add(id(nil));
  list.add(c);
  Class cls = VarSummer::class_();
  SEL sel = ks::sel<"sumObjects:">();
  ks::Frame<double, id, KSArgList> f(cls, sel, a, list.list());
  EXPECT_EQ(ks::sendv<double>(cls, sel, f), 3.0);
  free(a);
  free(b);
  free(c);
}

TEST(Variadic, ReadersConvert) {
  ks::ArgPack<signed char, unsigned int, double, long double, id> pack(static_cast<signed char>(-5), 4000000000u, -2.75,
                                                                       0.5L, id(nil));
  KSArgList l = pack.list();
  ASSERT_EQ(l.count, 5u);
  EXPECT_EQ(ks::argAt(l, 0).integer(), -5);
  EXPECT_EQ(ks::argAt(l, 1).integer(), 4000000000);
  EXPECT_EQ(ks::argAt(l, 2).integer(), -2);
  EXPECT_EQ(ks::argAt(l, 2).real(), -2.75);
  EXPECT_EQ(ks::argAt(l, 3).real(), 0.5);
  EXPECT_TRUE(ks::argAt(l, 4).isObject());
  EXPECT_EQ(ks::argAt(l, 4).object(), nil);
  EXPECT_FALSE(ks::argAt(l, 0).isObject());
  EXPECT_EQ(ks::argAt(l, 2).object(), nil);
  EXPECT_EQ(ks::ArgPack<>().list().count, 0u);
}

TEST(Variadic, LiteralNilIsANilObject) {
  ks::ArgPack<int, std::nullptr_t> pack(3, nullptr);
  KSArgList list = pack.list();
  ASSERT_EQ(list.count, 2u);
  EXPECT_STREQ(list.args[1].type, "@");
  id value;
  std::memcpy(&value, list.args[1].value, sizeof value);
  EXPECT_EQ(value, nil);
}
