// Values across the bridge as one table: Java numbers to runtime numbers
// and runtime numbers by type code to Java, classes and selectors both
// ways, an unmapped class through its mapped superclass, strings by the
// overloaded mappings, a frame of three kinds through a call, a user info
// dictionary through an exception, and the raises of bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "keelson/collections/KSData.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSSet.h"
#include "keelson/collections/KSNumber.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSLogText.h"
#include "keelson/objects/tests/objects_test_support.h"
#include "keelson/text/KSString.h"
#include "platform/javavm/JavaMachine.h"
#include "runtime/obrt.h"
#include "trestle/TrestleAssociations.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleClassRegistry.h"
#include "trestle/TrestleConversions.h"
#include "trestle/TrestleExceptions.h"
#include "trestle/TrestleNumbers.h"
#include "trestle/TrestleObjects.h"
#include "trestle/TrestleSelectorRegistry.h"
#include "trestle/tests/TrestleFixture.h"

namespace {

using trestletest::raised;

class BridgeMappingConversions : public trestletest::BridgeTest {
 protected:
  jobject boxed(const char* cls, const char* signature, jvalue value) {
    jclass c = JAVAFindClass(env, cls);
    return env->NewObjectA(c, env->GetMethodID(c, "<init>", signature), &value);
  }
  std::string javaClassName(jobject handle) {
    jclass cls = env->GetObjectClass(handle);
    jmethodID getName = env->GetMethodID(JAVAFindClass(env, "java/lang/Class"), "getName", "()Ljava/lang/String;");
    auto name = static_cast<jstring>(env->CallObjectMethod(cls, getName));
    EXPECT_FALSE(env->ExceptionCheck());
    const char* text = env->GetStringUTFChars(name, nullptr);
    std::string copy = text;
    env->ReleaseStringUTFChars(name, text);
    return copy;
  }
  // Ends the association a wrapper made (its retain and its pin).
  void unwrap(jobject handle, id object) {
    KSReleaseJavaObject(handle);
    KSJavaRemoveMapping(handle, object, YES);
  }
};

TEST_F(BridgeMappingConversions, NumbersCrossBothWaysBitForBit) {
  struct FromJava {
    const char* cls;
    const char* signature;
    jvalue value;
    const char* type;  // the runtime number's type code
    std::function<bool(KSNumber*)> check;
  };
  auto jv = [](auto set) {
    jvalue v{};
    set(v);
    return v;
  };
  const double third = 1.0 / 3.0;
  const float tenth = 0.1f;
  std::vector<FromJava> fromJava = {
      {"java/lang/Short", "(S)V", jv([](jvalue& v) { v.s = -2; }), "s", [](KSNumber* n) { return n->shortValue() == -2; }},
      {"java/lang/Byte", "(B)V", jv([](jvalue& v) { v.b = -1; }), nullptr, [](KSNumber* n) { return n->intValue() == 255; }},
      {"java/lang/Integer", "(I)V", jv([](jvalue& v) { v.i = -70000; }), "i", [](KSNumber* n) { return n->intValue() == -70000; }},
      {"java/lang/Long", "(J)V", jv([](jvalue& v) { v.j = jlong{1} << 40; }), "q",
       [](KSNumber* n) { return n->longLongValue() == (1LL << 40); }},
      {"java/lang/Float", "(F)V", jv([&](jvalue& v) { v.f = tenth; }), "f",
       [&](KSNumber* n) { float f = n->floatValue(); return std::memcmp(&f, &tenth, 4) == 0; }},
      {"java/lang/Double", "(D)V", jv([&](jvalue& v) { v.d = third; }), "d",
       [&](KSNumber* n) { double d = n->doubleValue(); return std::memcmp(&d, &third, 8) == 0; }},
  };
  for (const FromJava& c : fromJava) {
    jobject handle = boxed(c.cls, c.signature, c.value);
    id object = KSJavaHandleToId(handle);
    ASSERT_NE(object, nil) << c.cls;
    auto* number = reinterpret_cast<KSNumber*>(object);
    EXPECT_TRUE(c.check(number)) << c.cls << " gave " << number->doubleValue();
    if (c.type) {
      EXPECT_EQ(number->obrtType()[0], c.type[0]) << c.cls;
    }
  }

  struct ToJava {
    KSNumber* number;
    const char* javaClass;
    const char* getter;
    const char* getterSignature;
    jlong expected;  // integer getters
  };
  std::vector<ToJava> toJava = {
      {KSNumber::class_()->numberWithUnsignedInt(1u << 31), "java.lang.Long", "longValue", "()J", jlong{1} << 31},
      {KSNumber::class_()->numberWithUnsignedInt(7), "java.lang.Integer", "longValue", "()J", 7},
      {KSNumber::class_()->numberWithUnsignedLongLong(1ULL << 40), "java.lang.Long", "longValue", "()J", jlong{1} << 40},
      {KSNumber::class_()->numberWithLongLong(-(1LL << 40)), "java.lang.Long", "longValue", "()J", -(1LL << 40)},
      // -1 as a long long is a small number here ('s'): an Integer.
      {KSNumber::class_()->numberWithLongLong(-1), "java.lang.Integer", "longValue", "()J", -1},
      {KSNumber::class_()->numberWithInt(-5), "java.lang.Integer", "longValue", "()J", -5},
      {KSNumber::class_()->numberWithShort(-2), "java.lang.Integer", "longValue", "()J", -2},
  };
  for (const ToJava& c : toJava) {
    const char* type = c.number->obrtType();
    jobject handle = KSIdToJavaHandle(c.number);
    ASSERT_NE(handle, nullptr) << type;
    EXPECT_EQ(javaClassName(handle), c.javaClass) << "type " << type << " value " << c.expected;
    jlong value = env->CallLongMethod(handle, env->GetMethodID(env->GetObjectClass(handle), c.getter, c.getterSignature));
    EXPECT_FALSE(env->ExceptionCheck());
    EXPECT_EQ(value, c.expected) << type;
  }
  // Floating point keeps its bits.
  jobject f = KSIdToJavaHandle(KSNumber::class_()->numberWithFloat(tenth));
  EXPECT_EQ(javaClassName(f), "java.lang.Float");
  float fBack = env->CallFloatMethod(f, env->GetMethodID(env->GetObjectClass(f), "floatValue", "()F"));
  EXPECT_FALSE(env->ExceptionCheck());
  EXPECT_EQ(std::memcmp(&fBack, &tenth, 4), 0);
  jobject d = KSIdToJavaHandle(KSNumber::class_()->numberWithDouble(third));
  EXPECT_EQ(javaClassName(d), "java.lang.Double");
  double dBack = env->CallDoubleMethod(d, env->GetMethodID(env->GetObjectClass(d), "doubleValue", "()D"));
  EXPECT_FALSE(env->ExceptionCheck());
  EXPECT_EQ(std::memcmp(&dBack, &third, 8), 0);

  // Above the largest long: a complaint, and the Long keeps the 64 bits.
  LogCapture log;
  jobject huge = KSIdToJavaHandle(KSNumber::class_()->numberWithUnsignedLongLong(~0ULL));
  EXPECT_EQ(log.count("is larger than a java.lang.Long can hold"), 1u);
  EXPECT_EQ(env->CallLongMethod(huge, env->GetMethodID(env->GetObjectClass(huge), "longValue", "()J")), -1);
  EXPECT_FALSE(env->ExceptionCheck());
  EXPECT_EQ(_KSNumberToJavaNumber(nullptr), nullptr);
  EXPECT_EQ(_JavaNumberToKSNumber(nullptr), nil);
}

TEST_F(BridgeMappingConversions, ClassesSelectorsAndStringsCross) {
  // A class object becomes its Java class, never a wrapper, and back.
  struct Case {
    const char* runtimeClass;
    const char* javaClass;
    const char* back;  // the runtime class the Java class gives
  };
  for (const Case& c : std::vector<Case>{{"KSObject", "brisen.amberlin.keelson.KSObject", "KSObject"},
                                         {"KSString", "java.lang.String", "KSString"},
                                         {"KSMutableString", "java.lang.String", "KSString"},
                                         {"KSException", "java.lang.Throwable", "KSException"},
                                         {"KSSet", "brisen.amberlin.keelson.KSObject", "KSObject"}}) {
    Class cls = obrt_lookUpClass(c.runtimeClass);
    jobject handle = KSIdToJavaHandle(ks::classAsObject(cls));
    ASSERT_NE(handle, nullptr) << c.runtimeClass;
    EXPECT_TRUE(env->IsInstanceOf(handle, JavaLangClassClass)) << c.runtimeClass;
    std::string slashed = c.javaClass;
    for (char& ch : slashed)
      if (ch == '.') ch = '/';
    EXPECT_TRUE(env->IsSameObject(handle, JAVAFindClass(env, slashed.c_str()))) << c.runtimeClass;
    EXPECT_EQ(KSJavaHandleToId(handle), ks::classAsObject(obrt_lookUpClass(c.back))) << c.runtimeClass;
  }
  // A plain Java class nobody mapped gets a proxy class of its name, made once.
  Class generated = KSJavaClassToObrtClass(JAVAFindClass(env, "trestletest/Calls"), YES);
  ASSERT_NE(generated, nullptr);
  EXPECT_STREQ(generated->name, "trestletest/Calls");
  EXPECT_EQ(KSJavaClassToObrtClass(JAVAFindClass(env, "trestletest/Calls"), YES), generated);
  EXPECT_EQ(KSJavaLookupClassName("no/such/Class"), nullptr);
  EXPECT_EQ(_BRIDGELookupObrtClassForJavaClassName("brisen/amberlin/keelson/KSException"),
            obrt_lookUpClass("KSException"));

  // Selectors, through the type mapping of their Java class.
  jobject selector = _KSConvertSelToJava(sel_registerName("moveBy:to:"));
  EXPECT_EQ(_KSConvertSelFromJava(selector), sel_registerName("moveBy:to:"));

  // Strings: each string class to Java by its own record, Java strings back
  // through the last registration.
  KSString* text = ks::stringFromText("héllo");
  jobject javaText = KSIdToJavaHandle(text);
  EXPECT_EQ(javaClassName(javaText), "java.lang.String");
  id back = KSJavaHandleToId(javaText);
  ASSERT_NE(back, nil);
  EXPECT_TRUE(ks::rootFace(back)->isKindOfClass(obrt_lookUpClass("KSString")));
  EXPECT_STREQ(reinterpret_cast<KSString*>(back)->UTF8String(), "héllo");
  EXPECT_EQ(KSJavaLookupId(text), nullptr);  // converted, not associated
}

TEST_F(BridgeMappingConversions, AnUnmappedClassConvertsThroughItsMappedSuperclass) {
  KSSet* set = KSSet::class_()->set();
  jobject wrapper = KSIdToJavaHandle(set);
  ASSERT_NE(wrapper, nullptr);
  EXPECT_EQ(javaClassName(wrapper), "brisen.amberlin.keelson.KSObject");
  EXPECT_EQ(_BRIDGEObjectInSlot(wrapper), ks::toId(set));
  EXPECT_TRUE(KSJavaObjectIsRetained(wrapper));
  // The same wrapper each time, and back to the very object.
  EXPECT_TRUE(env->IsSameObject(KSIdToJavaHandle(set), wrapper));
  EXPECT_EQ(KSJavaHandleToId(wrapper), ks::toId(set));
  unwrap(wrapper, ks::toId(set));
}

TEST_F(BridgeMappingConversions, AFrameOfObjectIntAndSelectorBecomesThreeJavaWords) {
  jobject calls = JAVANewObject(env, callsClass(), "()V", YES, nullptr);
  KSSet* set = KSSet::class_()->set();
  alignas(16) uint64_t frame[4] = {};
  id object = ks::toId(set);
  SEL selector = sel_registerName("moveBy:to:");
  std::memcpy(&frame[0], &object, sizeof object);
  frame[1] = 42;
  std::memcpy(&frame[2], &selector, sizeof selector);
  KSSetOverloadedJavaMethodForObrtSelector("describe", "(Ljava/lang/Object;ILbrisen/amberlin/keelson/KSSelector;)",
                                           sel_registerName("describe:number:selector:"));
  uint64_t result = 0;
  EXPECT_EQ(raised([&] {
              result = _KSInvokeJavaMethod(calls, sel_registerName("describe:number:selector:"), frame, nullptr, NO);
            }),
            "");
  id answer;
  std::memcpy(&answer, &result, sizeof answer);
  ASSERT_NE(answer, nil);
  EXPECT_STREQ(reinterpret_cast<KSString*>(answer)->UTF8String(),
               "brisen.amberlin.keelson.KSObject,42,moveBy:to:");
  jobject wrapper = KSJavaLookupId(object);
  ASSERT_NE(wrapper, nullptr);
  unwrap(wrapper, object);
}

TEST_F(BridgeMappingConversions, AUserInfoDictionaryCrossesThroughAnException) {
  KSDictionary* info = KSDictionary::class_()->dictionaryWithObject_forKey(ks::stringFromText("v"),
                                                                           ks::stringFromText("k"));
  KSException* exception = KSException::class_()->exceptionWithName_reason_userInfo(
      ks::stringFromText("Carried"), ks::stringFromText("with a user info"), info);
  jthrowable thrown = _KSExceptionToJavaException(exception);
  ASSERT_NE(thrown, nullptr);
  jmethodID userInfo = env->GetMethodID(JAVAFindClass(env, "brisen/amberlin/keelson/KSException"), "userInfo",
                                        "()Ljava/lang/Object;");
  jobject javaInfo = env->CallObjectMethod(thrown, userInfo);
  ASSERT_FALSE(env->ExceptionCheck());
  ASSERT_NE(javaInfo, nullptr);
  EXPECT_EQ(KSJavaHandleToId(javaInfo), ks::toId(info));
  KSException* back = _JavaExceptionToKSException(thrown);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->userInfo(), ks::toId(info));
  unwrap(javaInfo, ks::toId(info));
}

TEST_F(BridgeMappingConversions, BadInputAnswersNilOrRaisesItsText) {
  EXPECT_EQ(KSIdToJavaHandle(nil), nullptr);
  EXPECT_EQ(KSJavaHandleToId(nullptr), nil);
  EXPECT_EQ(KSObrtClassToJavaClass(nullptr), nullptr);
  EXPECT_EQ(KSJavaClassToObrtClass(nullptr, YES), nullptr);
  EXPECT_EQ(_BRIDGELookupJavaClassNameForObrtClass(nullptr), nullptr);
  // A class mapped to a Java class the machine lacks cannot be wrapped.
  KSData* data = KSData::class_()->dataWithBytes_length("odd", 3);
  Class dataClass = ks::rootFace(data)->isa;
  if (!_BRIDGEJavaInfoForObrtClass(dataClass, YES)) KSSetJavaClassForObrtClass("trestletest/NotOnTheClassPath", dataClass);
  std::string name = dataClass->name;
  EXPECT_EQ(raised([&] { KSIdToJavaHandle(data); }),
            "KSInternalInconsistencyException: KSObrtClassToJavaClass returned a NULL Java class for the Obrt class '" +
                name + "'.  I was expecting to get the 'trestletest/NotOnTheClassPath' Java class.  This means that "
                "an association has been set up between the two classes, but the VM can't find the "
                "'trestletest/NotOnTheClassPath' Java class.  Perhaps the class files have been improperly installed?");
  // A Java object of a class nobody mapped comes as a proxy of it.
  jobject calls = JAVANewObject(env, callsClass(), "()V", YES, nullptr);
  id proxy = nil;
  EXPECT_EQ(raised([&] { proxy = KSJavaHandleToId(calls); }), "");
  ASSERT_NE(proxy, nullptr);
  EXPECT_STREQ(ks::rootFace(proxy)->isa->name, "trestletest/Calls");
  EXPECT_TRUE(env->IsSameObject(KSIdToJavaHandle(proxy), calls));
  EXPECT_EQ(raised([&] { KSCreateJavaObject("no/such/Class", "()"); }),
            "KSInvalidArgumentException: unknown Java class no/such/Class");
  id made = nil;
  EXPECT_EQ(raised([&] { made = KSCreateJavaObject("java/lang/Integer", "(I)", 12); }), "");
  ASSERT_NE(made, nil);
  EXPECT_EQ(reinterpret_cast<KSNumber*>(made)->intValue(), 12);
}

}  // namespace
