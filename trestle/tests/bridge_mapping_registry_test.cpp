// The class and selector registries: the bridge's own mappings, the
// conflicts each registration refuses or reports, selectors and Java
// method names both ways, constructors by signature, and signatures as
// runtime type strings. Each case registers names of its own: the
// registries live as long as the process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "keelson/objects/tests/objects_test_support.h"
#include "platform/javavm/JavaMachine.h"
#include "runtime/obrt.h"
#include "trestle/TrestleCalls.h"
#include "trestle/TrestleClassRegistry.h"
#include "trestle/TrestleMappingRecords.h"
#include "trestle/TrestleSelectorRegistry.h"
#include "trestle/tests/TrestleFixture.h"

namespace {

SEL sel(const char* name) { return sel_registerName(name); }
std::string nameOf(SEL s) { return s ? sel_getName(s) : "(null)"; }

using BridgeMappingRegistries = trestletest::BridgeTest;

TEST_F(BridgeMappingRegistries, TheBridgeRegistersItsOwnMappingsAtStart) {
  struct Case {
    const char* javaName;
    const char* selector;
  };
  for (const Case& c : std::vector<Case>{{"equals", "isEqual:"},
                                         {"hashCode", "hash"},
                                         {"clone", "copyWithZone:"},
                                         {"respondsToMethod", "respondsToSelector:"},
                                         {"performMethod", "performSelector:"},
                                         {"performMethodWithObject", "performSelector:withObject:"},
                                         {"performMethodWithObjects", "performSelector:withObject:withObject:"}}) {
    EXPECT_EQ(nameOf(KSLookupJavaMethodName(c.javaName, nullptr)), c.selector) << c.javaName;
    const char* name = nullptr;
    const char* signature = "unset";
    ASSERT_TRUE(KSGetJavaMethodForSelector(sel(c.selector), &name, &signature)) << c.selector;
    EXPECT_STREQ(name, c.javaName);
    EXPECT_EQ(signature, nullptr);
  }
  // Strings: the last registration (KSString) converts from Java, each
  // string class to Java by its own record.
  JavaInfo* fromJava = _BRIDGEJavaInfoForJavaClassName("java/lang/String", YES);
  ASSERT_NE(fromJava, nullptr);
  EXPECT_EQ(fromJava->obrtClass, obrt_lookUpClass("KSString"));
  JavaInfo* mutableOwn = _BRIDGEJavaInfoForObrtClass(obrt_lookUpClass("KSMutableString"), YES);
  ASSERT_NE(mutableOwn, nullptr);
  EXPECT_NE(mutableOwn, fromJava);
  EXPECT_STREQ(mutableOwn->javaClassName, "java/lang/String");
  EXPECT_NE(mutableOwn->toJava, nullptr);

  JavaInfo* root = _BRIDGEJavaInfoForObrtClass(obrt_lookUpClass("KSObject"), YES);
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->javaClassName, "brisen/amberlin/keelson/KSObject");
  // A class without a record of its own inherits its superclass's.
  EXPECT_EQ(_BRIDGEJavaInfoForObrtClass(obrt_lookUpClass("KSSet"), NO), root);
  EXPECT_EQ(_BRIDGEJavaInfoForObrtClass(obrt_lookUpClass("KSSet"), YES), nullptr);
  EXPECT_EQ(_BRIDGEJavaInfoForObrtClass(nullptr, NO), nullptr);

  // A Java class without a record of its own finds its nearest Java
  // superclass's: the bridge's exception class is a Throwable.
  JavaInfo* throwable = _BRIDGEJavaInfoForJavaClassName("java/lang/Throwable", YES);
  ASSERT_NE(throwable, nullptr);
  EXPECT_EQ(throwable->obrtClass, obrt_lookUpClass("KSException"));
  EXPECT_EQ(_BRIDGEJavaInfoForJavaClassName("brisen/amberlin/keelson/KSException", NO), throwable);
  EXPECT_EQ(_BRIDGEJavaInfoForJavaClassName("brisen/amberlin/keelson/KSException", YES), nullptr);
  EXPECT_EQ(_BRIDGEJavaInfoForJavaClassName("no/such/JavaClass", NO), nullptr);
  EXPECT_EQ(_BRIDGEJavaInfoForJavaClass(nullptr, NO), nullptr);
  EXPECT_EQ(_BRIDGEJavaInfoForJavaClassName(nullptr, NO), nullptr);

  JavaInfo* selectors = _BRIDGEJavaInfoForJavaClassName("brisen/amberlin/keelson/KSSelector", YES);
  ASSERT_NE(selectors, nullptr);
  EXPECT_EQ(selectors->obrtClass, nullptr);
  EXPECT_EQ(selectors->fromJava, reinterpret_cast<BRIDGEConversionFunction>(_KSConvertSelFromJava));
}

TEST_F(BridgeMappingRegistries, ClassRegistrationsRefuseConflictsWithTheirComplaint) {
  // Two runtime classes no one maps: the first for a fresh Java name.
  Class set = obrt_lookUpClass("KSSet"), date = obrt_lookUpClass("KSCalendarDate");
  ASSERT_NE(set, nullptr);
  ASSERT_NE(date, nullptr);
  {
    LogCapture log;
    EXPECT_NE(KSSetJavaClassForObrtClass("trestletest/RegistrySet", set), nullptr);
    EXPECT_TRUE(log.captured.empty());
  }
  struct Case {
    const char* what;
    void (*registration)();
    std::string complaint;
  };
  std::vector<Case> cases = {
      {"a class with a record",
       [] { EXPECT_EQ(KSSetJavaClassForObrtClass("trestletest/Other", obrt_lookUpClass("KSSet")), nullptr); },
       "Trestle: a mapping for KSSet to trestletest/RegistrySet already exists; cannot create overloaded "
       "mapping to trestletest/Other"},
      {"a Java name with a record",
       [] {
         EXPECT_EQ(KSSetJavaClassForObrtClass("trestletest/RegistrySet", obrt_lookUpClass("KSCalendarDate")), nullptr);
       },
       "Trestle: a mapping for trestletest/RegistrySet to KSSet already exists; cannot create overloaded "
       "mapping to KSCalendarDate"},
      {"a nil class", [] { EXPECT_EQ(KSSetJavaClassForObrtClass("trestletest/Nil", nullptr), nullptr); },
       "Trestle: can't map Java class trestletest/Nil to Obrt class <nil>"},
      {"an unloaded class with constructors",
       [] { KSSetJavaClassAndConstructorsForObrtClass("trestletest/Unloaded", "NoSuchRuntimeClass", 0, nullptr); },
       "Trestle: can't find Obrt class `NoSuchRuntimeClass' for mapping to java class `trestletest/Unloaded'"},
      {"an unloaded class with functions",
       [] { KSSetJavaClassMappings("trestletest/Unloaded", "NoSuchRuntimeClass", nullptr, nullptr); },
       "Trestle: can't map trestletest/Unloaded to NoSuchRuntimeClass - unknown Obrt class"},
      {"an unloaded class overloaded",
       [] { KSSetOverloadedJavaClassMappings("trestletest/Unloaded", "NoSuchRuntimeClass", nullptr, nullptr); },
       "Trestle: can't map trestletest/Unloaded to NoSuchRuntimeClass - unknown Obrt class"},
      {"overloading a type mapping",
       [] {
         KSSetOverloadedJavaClassMappings("brisen/amberlin/keelson/KSSelector", "KSCalendarDate", nullptr, nullptr);
       },
       "Trestle: cannot overload brisen/amberlin/keelson/KSSelector to KSCalendarDate mapping since a type mapping "
       "to that Java class has already been specified."},
      {"a type mapping over a class mapping",
       [] { EXPECT_EQ(BRIDGESetJavaTypeMapping("trestletest/RegistrySet", nullptr, nullptr, 8), nullptr); },
       "Trestle: a mapping for trestletest/RegistrySet to KSSet already exists; cannot create an overloaded "
       "type mapping."},
      {"a type string without a mapping",
       [] { BRIDGESetObrtTypeStringForJavaClass("trestletest/NeverMapped", "{P=ii}"); },
       "Trestle: no mapping for the Java class trestletest/NeverMapped to an Obrt type has been specified."},
      {"a type string for a class mapping",
       [] { BRIDGESetObrtTypeStringForJavaClass("trestletest/RegistrySet", "{P=ii}"); },
       "Trestle: BRIDGESetObrtTypeStringForJavaClass() called for the Java class trestletest/RegistrySet that is "
       "not actually a type morphing -- it is a mapping to the Obrt class KSSet!"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    c.registration();
    ASSERT_EQ(log.captured.size(), 1u) << c.what;
    EXPECT_EQ(log.captured[0].rfind(c.complaint, 0), 0u) << c.what << ": " << log.captured[0];
  }
  // Nothing of the refused registrations stuck.
  EXPECT_EQ(_BRIDGEJavaInfoForObrtClass(date, YES), nullptr);
  EXPECT_EQ(_BRIDGEJavaInfoForJavaClassName("trestletest/Unloaded", YES), nullptr);
  EXPECT_EQ(_BRIDGEJavaInfoForJavaClassName("trestletest/NeverMapped", YES), nullptr);
  EXPECT_EQ(_BRIDGEJavaInfoForJavaClassName("trestletest/RegistrySet", YES)->table, nullptr);
}

TEST_F(BridgeMappingRegistries, ConstructorsAreFoundBySignatureWithOrWithoutTheirResult) {
  // The longer signature first: a prefix must not find it for the shorter.
  static const BRIDGEConstructorEntry constructors[] = {
      {sel_registerName("initWithString:capacity:"), "(Ljava/lang/String;I)"},
      {sel_registerName("initWithString:"), "(Ljava/lang/String;)"},
      {sel_registerName("initWithCapacity:"), "(I)"},
  };
  KSSetJavaClassAndConstructorsForObrtClass("trestletest/RegistryMutableSet", "KSMutableSet", 3,
                                            constructors);
  Class cls = obrt_lookUpClass("KSMutableSet");
  JavaInfo* own = _BRIDGEJavaInfoForObrtClass(cls, YES);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->count, 3);
  struct Case {
    const char* signature;
    const char* selector;
  };
  for (const Case& c : std::vector<Case>{{"(Ljava/lang/String;)V", "initWithString:"},
                                         {"(Ljava/lang/String;)", "initWithString:"},
                                         {"(Ljava/lang/String;I)V", "initWithString:capacity:"},
                                         {"(I)V", "initWithCapacity:"},
                                         {"()V", "init"},
                                         {"(J)V", "(null)"},
                                         {"", "(null)"}})
    EXPECT_EQ(nameOf(KSSelectorForJavaConstructor(cls, c.signature)), c.selector) << c.signature;
  EXPECT_EQ(KSSelectorForJavaConstructor(cls, nullptr), nullptr);
  EXPECT_STREQ(KSGetJavaConstructorSignature(cls, sel("initWithCapacity:")), "(I)");
  EXPECT_STREQ(KSGetJavaConstructorSignature(cls, sel("init")), "()");
  EXPECT_EQ(KSGetJavaConstructorSignature(cls, sel("initWithData:")), nullptr);
  // A class without constructors of its own answers only init.
  EXPECT_EQ(nameOf(KSSelectorForJavaConstructor(obrt_lookUpClass("KSSet"), "(Ljava/lang/String;)V")), "(null)");
}

TEST_F(BridgeMappingRegistries, TheSameNameForOneSelectorTwiceWarnsOnceAndLeavesOneMapping) {
  LogCapture log;
  KSSetJavaMethodForObrtSelector("registryTwice", sel("registryTwice:"));
  KSSetJavaMethodForObrtSelector("registryTwice", sel("registryTwice:"));
  std::vector<std::string> expected = {"warning: duplicate selector mapping registryTwice for registryTwice:"};
  EXPECT_EQ(log.captured, expected);
  EXPECT_EQ(nameOf(KSLookupJavaMethodName("registryTwice", nullptr)), "registryTwice:");
  const char* name = nullptr;
  ASSERT_TRUE(KSGetJavaMethodForSelector(sel("registryTwice:"), &name, nullptr));
  EXPECT_STREQ(name, "registryTwice");
}

TEST_F(BridgeMappingRegistries, TwoSelectorsOfOneJavaNameComplainAndTheNewestWinsFromJava) {
  LogCapture log;
  const char* first = nullptr;
  const char* second = nullptr;
  ASSERT_TRUE(KSGetJavaMethodForSelector(sel("takeValue:forKey:"), &first, nullptr));
  EXPECT_TRUE(log.captured.empty());
  ASSERT_TRUE(KSGetJavaMethodForSelector(sel("takeValue:forKeyPath:"), &second, nullptr));
  EXPECT_STREQ(first, "takeValue");
  EXPECT_STREQ(second, "takeValue");
  std::vector<std::string> expected = {
      "error: attempt to map takeValue to takeValue:forKeyPath:; a mapping from takeValue to takeValue:forKey: "
      "already exists.",
      "       this will throw an exception soon!"};
  EXPECT_EQ(log.captured, expected);
  EXPECT_EQ(nameOf(KSLookupJavaMethodName("takeValue", nullptr)), "takeValue:forKeyPath:");
  // Each selector still gives its name, and asking again complains no more.
  log.captured.clear();
  ASSERT_TRUE(KSGetJavaMethodForSelector(sel("takeValue:forKey:"), &first, nullptr));
  EXPECT_STREQ(first, "takeValue");
  EXPECT_TRUE(log.captured.empty());
}

TEST_F(BridgeMappingRegistries, OverloadedNamesAndNamesNoOneRegisteredBecomeSelectors) {
  {
    LogCapture log;
    KSSetJavaMethodForObrtSelector("registryShift", sel("shiftBy:"));
    KSSetOverloadedJavaMethodForObrtSelector("registryShift", "(II)", sel("shiftByX:y:"));
    EXPECT_TRUE(log.captured.empty());
    KSSetOverloadedJavaMethodForObrtSelector("registryShift", "(JJ)", sel("shiftByX:y:"));
    std::vector<std::string> expected = {
        "error: attempt to map registryShift(JJ) to shiftByX:y:; a mapping from registryShift(II) to shiftByX:y: "
        "already exists.",
        "       this will throw an exception soon!"};
    EXPECT_EQ(log.captured, expected);
  }
  const char* name = nullptr;
  const char* signature = nullptr;
  ASSERT_TRUE(KSGetJavaMethodForSelector(sel("shiftByX:y:"), &name, &signature));
  EXPECT_STREQ(name, "registryShift");
  EXPECT_STREQ(signature, "(JJ)");

  Class object = obrt_lookUpClass("KSObject");
  struct Case {
    const char* javaName;
    const char* signature;
    const char* selector;
  };
  for (const Case& c : std::vector<Case>{
           {"registryShift", "(II)", "shiftByX:y:"},
           {"registryShift", "(Ljava/lang/Object;)", "shiftBy:"},  // never registered: the plain mapping
           {"registryShift", nullptr, "shiftBy:"},
           {"moveBy", "(II)V", "moveBy::"},                   // no one knows it: one ':' a parameter
           {"moveTo", "([[ILjava/lang/String;J)V", "moveTo:::"},
           {"moveNowhere", "()V", "moveNowhere"},
           {"isKindOfClass", "(II)Z", "isKindOfClass:"},  // the class has a method of that name
           {"moveBy", "II)V", "(null)"},
           {"moveBy", "(Ljava/lang/String", "(null)"},
       })
    EXPECT_EQ(nameOf(KSJavaMethodNameToSelector(c.javaName, c.signature, object)), c.selector)
        << c.javaName << (c.signature ? c.signature : "");
  EXPECT_EQ(KSJavaMethodNameToSelector(nullptr, "()V", object), nullptr);
  EXPECT_FALSE(KSGetJavaMethodForSelector(nullptr, &name, &signature));
}

TEST_F(BridgeMappingRegistries, SignaturesBecomeRuntimeTypeStrings) {
  ASSERT_NE(BRIDGESetJavaTypeMapping("trestletest/RegistryPoint", nullptr, nullptr, 8), nullptr);
  BRIDGESetObrtTypeStringForJavaClass("trestletest/RegistryPoint", "{Point=ii}");
  struct Case {
    const char* signature;
    const char* types;  // null: refused
  };
  for (const Case& c : std::vector<Case>{
           {"(Ljava/lang/String;I)Z", "c0@0:0@0i0"},
           {"()V", "v0@0:0"},
           {"(BCZSIJFD)D", "d0@0:0c0S0c0s0i0q0f0d0"},  // a Java char is a 16-bit unsigned code
           {"([[I[Ljava/lang/Object;)[J", "@0@0:0@0@0"},
           {"(Ltrestletest/RegistryPoint;)Ltrestletest/RegistryPoint;", "{Point=ii}0@0:0{Point=ii}0"},
           {"(Lbrisen/amberlin/keelson/KSSelector;)V", "v0@0:0@0"},  // a type mapping without a type string
           {"(I", nullptr},
           {"I)V", nullptr},
           {"(Ljava/lang/String)V", nullptr},
           {"(Q)V", nullptr},
           {"(I)", nullptr},
       }) {
    char* types = KSJavaSignatureToObrt(c.signature);
    if (c.types)
      EXPECT_STREQ(types, c.types) << c.signature;
    else
      EXPECT_EQ(types, nullptr) << c.signature;
    std::free(types);
  }
  EXPECT_EQ(KSJavaSignatureToObrt(nullptr), nullptr);
}

TEST_F(BridgeMappingRegistries, AClassNameInASignatureFitsTheBufferOrComesOnTheHeap) {
  const char* signature = "Ljava/lang/String;I";
  char buffer[32];
  char* name = nullptr;
  const char* after = _BRIDGEClassNameInSignature(signature + 1, buffer, sizeof buffer, &name);
  EXPECT_EQ(name, buffer);
  EXPECT_STREQ(name, "java/lang/String");
  EXPECT_STREQ(after, "I");
  char small[8];
  after = _BRIDGEClassNameInSignature(signature + 1, small, sizeof small, &name);
  EXPECT_NE(name, small);
  EXPECT_STREQ(name, "java/lang/String");
  EXPECT_STREQ(after, "I");
  std::free(name);
  char exact[17];  // the name and its terminating zero
  _BRIDGEClassNameInSignature(signature + 1, exact, sizeof exact, &name);
  EXPECT_EQ(name, exact);

  char methodName[16];
  EXPECT_STREQ(ObrtSelectorToJavaMethodName(sel("moveBy:to:"), methodName, sizeof methodName), "moveBy");
  char* longer = ObrtSelectorToJavaMethodName(sel("moveBy:to:"), methodName, 4);
  EXPECT_NE(longer, methodName);
  EXPECT_STREQ(longer, "moveBy");
  std::free(longer);
}

TEST_F(BridgeMappingRegistries, SelectorsCrossBothWays) {
  jobject made = _KSConvertSelToJava(sel("moveBy:to:"));
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(env->IsInstanceOf(made, JAVAFindClass(env, "brisen/amberlin/keelson/_private/KSObrtSelector")));
  EXPECT_EQ(nameOf(_KSConvertSelFromJava(made)), "moveBy:to:");
  SEL onStack = sel("hash");
  uint32_t bytes = 0;
  jobject fromStack = _KSConvertSelToJavaFromStack(&onStack, &bytes);
  EXPECT_EQ(bytes, 4u);
  EXPECT_EQ(nameOf(_KSConvertSelFromJava(fromStack)), "hash");
  SEL none = nullptr;
  EXPECT_EQ(_KSConvertSelToJavaFromStack(&none, &bytes), nullptr);
  EXPECT_EQ(_KSConvertSelToJava(nullptr), nullptr);
  EXPECT_EQ(_KSConvertSelFromJava(nullptr), nullptr);

  // A public selector names a Java method and its parameter classes.
  jclass selectorClass = JAVAFindClass(env, "brisen/amberlin/keelson/KSSelector");
  jmethodID constructor = env->GetMethodID(selectorClass, "<init>", "(Ljava/lang/String;[Ljava/lang/Class;)V");
  jclass classClass = env->FindClass("java/lang/Class");
  jclass objectClass = env->FindClass("java/lang/Object");
  struct Case {
    const char* javaName;
    int parameters;
    const char* selector;
  };
  for (const Case& c : std::vector<Case>{{"equals", 1, "isEqual:"},
                                         {"registryUnmapped", 2, "registryUnmapped::"},
                                         {"registryNoArguments", 0, "registryNoArguments"},
                                         {"", 1, "(null)"}}) {
    jobjectArray parameters = env->NewObjectArray(c.parameters, classClass, nullptr);
    for (int i = 0; i < c.parameters; ++i) env->SetObjectArrayElement(parameters, i, objectClass);
    jstring name = env->NewStringUTF(c.javaName);
    jobject selector = env->NewObject(selectorClass, constructor, name, parameters);
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(nameOf(_KSConvertSelFromJava(selector)), c.selector) << c.javaName;
  }
}

}  // namespace
