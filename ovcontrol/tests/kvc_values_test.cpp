// Tests of the values key-value coding moves: every type code through an
// instance variable and through accessor methods, conversions from other
// value objects, nil written to scalar and object properties, and which
// writes announce willChange.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSAutoreleasePool.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "kvc_test_classes.h"
#include "ovcontrol_fixtures.h"

namespace kvc_values_test {

struct KVCScalars : KVCProbe {
  KS_CLASS_FACE(KVCScalars)
  char c;
  unsigned char C;
  short s;
  unsigned short S;
  int i;
  unsigned int I;
  int32_t l;  // the 32-bit l and L, which only run-time classes declare
  uint32_t L;
  long long q;
  unsigned long long Q;
  float f;
  double d;
  id o;
};

struct Deallocs : KSObject {
  KS_CLASS_FACE(Deallocs)
};

namespace {

int deallocs = 0;
void countDealloc(Deallocs* self, SEL _cmd) {
  deallocs++;
  ks::sendSuper<void>(&Deallocs::_obrt_class, self, _cmd);
}

template <auto Member>
auto get(KVCScalars* self, SEL) {
  return self->*Member;
}
template <class M>
M memberType(M KVCScalars::*);
template <auto Member>
void set(KVCScalars* self, SEL, decltype(memberType(Member)) value) {
  if constexpr (std::is_same_v<decltype(value), id>) {
    KSRetain(value);
    KSRelease(self->*Member);
  }
  self->*Member = value;
}

void dealloc(KVCScalars* self, SEL _cmd) {
  KSRelease(self->o);
  ks::sendSuper<void>(&KVCScalars::_obrt_class, self, _cmd);
}

KVCScalars* newScalars() { return KVCScalars::class_()->new_()->autorelease(); }

KSString* key(const std::string& text) { return KSString::class_()->stringWithCString(text.c_str()); }

// A value written under a key of one code, and what reads back.
struct ScalarCase {
  const char* code;   // the variable's name and type code; "m" + code names the methods
  KSNumber* (*in)();  // the value written
  long long integer;  // what reads back (integers)
  double real;        // what reads back (f and d)
};

KSNumber* n300() { return KSNumber::class_()->numberWithInt(300); }
KSNumber* n70000() { return KSNumber::class_()->numberWithInt(70000); }
KSNumber* minusOne() { return KSNumber::class_()->numberWithInt(-1); }
KSNumber* n2to32plus1() { return KSNumber::class_()->numberWithLongLong(4294967297LL); }
KSNumber* bigNegative() { return KSNumber::class_()->numberWithLongLong(-9000000000000LL); }
KSNumber* bigUnsigned() { return KSNumber::class_()->numberWithUnsignedLongLong(18000000000000000000ULL); }
KSNumber* oneAndHalf() { return KSNumber::class_()->numberWithDouble(1.5); }
KSNumber* twoAndQuarter() { return KSNumber::class_()->numberWithDouble(2.25); }

const ScalarCase scalarCases[] = {
    {"c", n300, 44, 0},           {"C", n300, 44, 0},
    {"s", n70000, 4464, 0},       {"S", minusOne, 65535, 0},
    {"i", n2to32plus1, 1, 0},     {"I", minusOne, 4294967295LL, 0},
    {"l", n2to32plus1, 1, 0},     {"L", minusOne, 4294967295LL, 0},
    {"q", bigNegative, -9000000000000LL, 0},
    {"f", oneAndHalf, 0, 1.5},    {"d", twoAndQuarter, 0, 2.25},
};

TEST(KeyValueScalars, EachCodeThroughVariablesAndMethods) {
  ks::AutoreleasePool pool;
  for (const ScalarCase& c : scalarCases) {
    for (std::string k : {std::string(c.code), "m" + std::string(c.code)}) {
      KVCScalars* object = newScalars();
      object->takeValue_forKey(c.in(), key(k));
      KSNumber* back = ks::as<KSNumber>(object->valueForKey(key(k)));
      ASSERT_NE(back, nullptr) << k;
      if (c.code[0] == 'f' || c.code[0] == 'd')
        EXPECT_EQ(back->doubleValue(), c.real) << k;
      else
        EXPECT_EQ(back->longLongValue(), c.integer) << k;
    }
  }
}

// Q needs the unsigned reader: its value does not fit a long long.
TEST(KeyValueScalars, UnsignedLongLongKeepsAllBits) {
  ks::AutoreleasePool pool;
  for (const char* k : {"Q", "mQ"}) {
    KVCScalars* object = newScalars();
    object->takeValue_forKey(bigUnsigned(), key(k));
    EXPECT_EQ(object->Q, 18000000000000000000ULL) << k;
    EXPECT_EQ(ks::as<KSNumber>(object->valueForKey(key(k)))->unsignedLongLongValue(), 18000000000000000000ULL) << k;
  }
}

TEST(KeyValueScalars, ObjectsGoInAndOutAsThemselves) {
  ks::AutoreleasePool pool;
  for (const char* k : {"o", "mo"}) {
    KVCScalars* object = newScalars();
    KSString* value = KSString::class_()->stringWithCString("held");
    object->takeValue_forKey(value, key(k));
    EXPECT_EQ(object->o, static_cast<id>(value)) << k;
    EXPECT_EQ(object->valueForKey(key(k)), static_cast<id>(value)) << k;
  }
}

TEST(KeyValueScalars, AStringAnsweringIntValueWritesAnInt) {
  ks::AutoreleasePool pool;
  for (const char* k : {"i", "mi"}) {
    KVCScalars* object = newScalars();
    object->takeValue_forKey(ks::str<"42">(), key(k));
    EXPECT_EQ(object->i, 42) << k;
  }
}

TEST(KeyValueScalars, NilIntoAScalarRaisesAndKeepsTheValue) {
  ks::AutoreleasePool pool;
  for (const char* k : {"i", "mi"}) {
    KVCScalars* object = newScalars();
    object->i = 7;
    Raised r = raisedBy([&] { object->takeValue_forKey(nil, key(k)); });
    EXPECT_EQ(r.name, "KSInvalidArgumentException");
    EXPECT_EQ(r.reason, std::string("KeyValueCoding: Failed to assign nil to key '") + k +
                            "' in object of class 'KVCScalars'.  If you want to handle assignments of nil to "
                            "properties of C scalar types, implement 'unableToSetNilForKey:' on your OV class.");
    EXPECT_EQ(object->i, 7) << k;
  }
}

TEST(KeyValueScalars, NilIntoAnObjectVariableReleasesTheOldObject) {
  KVCScalars* object = KVCScalars::class_()->new_();
  deallocs = 0;
  {
    ks::AutoreleasePool pool;
    Deallocs* old = Deallocs::class_()->new_();
    object->takeValue_forKey(old, ks::str<"o">());
    old->release();
    object->takeValue_forKey(nil, ks::str<"o">());
    EXPECT_EQ(object->o, nil);
  }
  EXPECT_EQ(deallocs, 1) << "released by autorelease once the pool went";
  object->release();
}

TEST(KeyValueScalars, VariableWritesAnnounceTheChangeSetterWritesDoNot) {
  ks::AutoreleasePool pool;
  KVCScalars* object = newScalars();
  object->takeValue_forKey(ks::str<"1">(), ks::str<"i">());
  EXPECT_EQ(object->willChanges, 1);
  object->takeStoredValue_forKey(ks::str<"2">(), ks::str<"i">());
  EXPECT_EQ(object->willChanges, 2);
  object->takeValue_forKey(ks::str<"3">(), ks::str<"mi">());
  object->takeStoredValue_forKey(ks::str<"4">(), ks::str<"mi">());
  EXPECT_EQ(object->willChanges, 2);
  EXPECT_EQ(object->i, 4);
}

// The 32-bit l and L come only from run-time records: an int32 member
// described with the code a compiled C++ type never has.
template <auto Member>
obrt_ivar handIvar(const char* name, const char* type) {
  obrt_ivar ivar = ks::ivar<Member>(name);
  ivar.ivar_type = type;
  return ivar;
}
template <auto Member>
obrt_method handGetter(const char* name, const char* types) {
  obrt_method method = ks::method<get<Member>>(name);
  method.method_types = types;
  return method;
}
template <auto Member>
obrt_method handSetter(const char* name, const char* types) {
  obrt_method method = ks::method<set<Member>>(name);
  method.method_types = types;
  return method;
}

}  // namespace

KS_CLASS_DEFINITION(Deallocs, KSObject);
KS_REGISTER_CLASS(Deallocs, {ks::method<countDealloc>("dealloc")});

#define KVC_SCALAR_METHODS(M)                                                         \
  ks::method<get<&KVCScalars::M>>("m" #M), ks::method<set<&KVCScalars::M>>("setM" #M ":")
KS_CLASS_DEFINITION(KVCScalars, KVCProbe);
KS_REGISTER_CLASS(KVCScalars,
                  {KVC_SCALAR_METHODS(c), KVC_SCALAR_METHODS(C), KVC_SCALAR_METHODS(s), KVC_SCALAR_METHODS(S),
                   KVC_SCALAR_METHODS(i), KVC_SCALAR_METHODS(I), KVC_SCALAR_METHODS(q), KVC_SCALAR_METHODS(Q),
                   KVC_SCALAR_METHODS(f), KVC_SCALAR_METHODS(d), KVC_SCALAR_METHODS(o),
                   handGetter<&KVCScalars::l>("ml", "l16@0:8"), handSetter<&KVCScalars::l>("setMl:", "v20@0:8l16"),
                   handGetter<&KVCScalars::L>("mL", "L16@0:8"), handSetter<&KVCScalars::L>("setML:", "v20@0:8L16"),
                   ks::method<dealloc>("dealloc")},
                  {},
                  {ks::ivar<&KVCScalars::c>("c"), ks::ivar<&KVCScalars::C>("C"), ks::ivar<&KVCScalars::s>("s"),
                   ks::ivar<&KVCScalars::S>("S"), ks::ivar<&KVCScalars::i>("i"), ks::ivar<&KVCScalars::I>("I"),
                   handIvar<&KVCScalars::l>("l", "l"), handIvar<&KVCScalars::L>("L", "L"),
                   ks::ivar<&KVCScalars::q>("q"), ks::ivar<&KVCScalars::Q>("Q"), ks::ivar<&KVCScalars::f>("f"),
                   ks::ivar<&KVCScalars::d>("d"), ks::ivar<&KVCScalars::o>("o")});

}  // namespace kvc_values_test
